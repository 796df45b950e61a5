#pragma once

#include "UserDataField.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>

// The four user-data fields and the patch names of the three six-operator banks.
class UserDataManager {
 public:
  static constexpr int kNumBanks = 3;
  static constexpr int kVoicesPerBank = 32;
  static constexpr int kNumFields = 4;
  enum FieldIndex { kFmBank0 = 0, kFmBank1 = 1, kFmBank2 = 2, kWavetable = 3 };

  // factoryBanks: the three built-in DX7 banks (4096 bytes each) that name banks 0..2
  // at construction; a null entry leaves that bank's names empty.
  UserDataManager(juce::AudioProcessorValueTreeState& parameters,
                  const std::array<const uint8_t*, kNumBanks>& factoryBanks);
  ~UserDataManager() = default;

  // Names bank 0..2 from the ten-character name field of each of the 32 voices.
  void setDX7PatchNames(int bank, const UserDataField::Block& dx7Bank);
  void setDX7PatchNames(int bank, const uint8_t* dx7Bank);

  // A copy of one name; empty for a bank or voice out of range.
  juce::String getPatchName(int bank, int voice) const;

  // The field that serves a user-facing engine number (the wavetable and the
  // six-operator engines), else null.
  UserDataField* fieldForEngine(int engine);
  // The DX7 bank of an engine, else -1.
  static int bankForEngine(int engine);
  // Where an engine's field stands in `fields` (and in the voices' hand-over), else -1.
  static int fieldIndexForEngine(int engine);
  static bool engineTakesUserData(int engine);

  // Re-reads all four fields from the state, in their order.
  void loadAllFields();

  // Name of one voice's name field, exactly as stored: up to ten Latin-1 characters,
  // ending at a zero byte, trimmed of white space.
  static juce::String readPatchName(const uint8_t* voice);

  juce::AudioProcessorValueTreeState& valueTreeState;
  UserDataField fmBank0;
  UserDataField fmBank1;
  UserDataField fmBank2;
  UserDataField wavetable;
  std::array<UserDataField*, kNumFields> fields;

 private:
  std::array<std::array<juce::String, kVoicesPerBank>, kNumBanks> patchNames;
  juce::CriticalSection patchNameLock;

  JUCE_DECLARE_NON_COPYABLE(UserDataManager)
};
