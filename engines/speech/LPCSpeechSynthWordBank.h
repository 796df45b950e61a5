#pragma once

#include <cstdint>

#include "speech/LPCSpeechSynth.h"

namespace dsplib { class BufferAllocator; }

namespace osc {

// One built-in bank: packed frame bit streams of its words, back to back.
struct WordBankData {
  const uint8_t* data;
  uint64_t size;
};

// Decodes one word bank at a time into a frame store in the engine's arena.
class LPCSpeechSynthWordBank {
 public:
  static constexpr int kMaxFrames = 1024;
  static constexpr int kMaxWords = 31;
  static constexpr int kNumBoundaries = kMaxWords + 1;

  // Takes the frame store, then the word boundaries, from the arena.
  void Init(dsplib::BufferAllocator* allocator, const WordBankData* banks, int num_banks);

  // Decodes bank unless it is already loaded or does not exist; true when the
  // frame store was rebuilt (the player then drops its sequence).
  bool Load(int bank);
  void Reset();

  bool ready() const { return frames_ != nullptr && word_boundaries_ != nullptr; }
  int loaded_bank() const { return loaded_bank_; }
  int num_frames() const { return num_frames_; }
  int num_words() const { return num_words_; }
  const int32_t* word_boundaries() const { return word_boundaries_; }
  const LPCSpeechSynth::Frame* frames() const { return frames_; }

  static const uint8_t energy_lut_[16];
  static const uint8_t period_lut_[64];
  static const int16_t k0_lut_[32];
  static const int16_t k1_lut_[32];
  static const int8_t k2_lut_[16];
  static const int8_t k3_lut_[16];
  static const int8_t k4_lut_[16];
  static const int8_t k5_lut_[16];
  static const int8_t k6_lut_[16];
  static const int8_t k7_lut_[8];
  static const int8_t k8_lut_[8];
  static const int8_t k9_lut_[8];

  static constexpr int kSilentEnergy = 0;
  static constexpr int kStopCode = 15;

 private:
  const WordBankData* banks_ = nullptr;
  int32_t num_banks_ = 0;
  int32_t loaded_bank_ = -1;
  int32_t num_frames_ = 0;
  int32_t num_words_ = 0;
  int32_t* word_boundaries_ = nullptr;
  LPCSpeechSynth::Frame* frames_ = nullptr;
};

}  // namespace osc
