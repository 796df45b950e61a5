#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

// One user-data block (a DX7 bank or a wavetable) with its persistent copy: the
// Base64 text in the property "text" of the child `fieldName` under "USER_DATA"
// of the parameter tree's state. Message thread (or the restoring thread) only;
// the voices get copies through a UserDataHandover, never this buffer.
class UserDataField {
 public:
  static constexpr int kBlockSize = 4096;
  // Base64 of 4096 bytes: 1366 groups of four characters, the last one "==" padded.
  static constexpr int kBase64Length = 5464;
  using Block = std::array<uint8_t, kBlockSize>;

  static inline const juce::Identifier kUserDataType{"USER_DATA"};
  static inline const juce::Identifier kTextProperty{"text"};

  UserDataField(juce::AudioProcessorValueTreeState& parameters, const juce::String& name);

  // Stores a new block in the state (as Base64) and in `data`.
  void setData(Block block);

  // Re-reads the block from the state. Leaves `hasData` false unless the text holds
  // exactly 4096 bytes; `data` keeps its old bytes when nothing was read.
  void loadData();

  static juce::String encode(const Block& block);
  // True and `out` filled only for a text of exactly 4096 bytes. Texts of any other
  // length are refused before decoding.
  static bool decode(const juce::String& text, Block& out);

  juce::AudioProcessorValueTreeState& valueTreeState;
  juce::String fieldName;
  Block data{};
  bool hasData = false;

 private:
  JUCE_DECLARE_NON_COPYABLE(UserDataField)
};
