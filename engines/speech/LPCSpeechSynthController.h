#pragma once

#include <cstddef>
#include <cstdint>

#include "speech/LPCSpeechSynth.h"

namespace osc {

class LPCSpeechSynthWordBank;

// Chooses what the LPC synthesiser plays (a blend of two neighbouring frames
// picked by the address, a consonant, or the frames of a word in turn), runs
// the synthesis clock and brings its output to the engine's sample rate.
class LPCSpeechSynthController {
 public:
  static constexpr int kNumPhonemes = 16;

  void Init(LPCSpeechSynthWordBank* word_bank);
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // bank -1 plays the built-in phonemes, 0..4 a word bank. excitation and
  // output are written, not added to.
  void Render(bool free_running, bool trigger, int bank, float frequency,
              float prosody_amount, float speed, float address, float formant_shift,
              float gain, float* excitation, float* output, size_t size);

  int playback_frame() const { return playback_frame_; }
  int last_playback_frame() const { return last_playback_frame_; }
  uint64_t remaining_frame_samples() const { return remaining_frame_samples_; }
  float gain() const { return gain_; }
  const LPCSpeechSynth& synth() const { return synth_; }

  static const LPCSpeechSynth::Frame phonemes_[kNumPhonemes];

 private:
  void EndSequence() {
    playback_frame_ = -1;
    last_playback_frame_ = -1;
  }

  float clock_phase_ = 0.0f;
  float sample_[2] = {};
  float next_sample_[2] = {};
  float gain_ = 0.0f;
  float sample_rate_ = 48000.0f;
  LPCSpeechSynth synth_;
  int32_t playback_frame_ = -1;
  int32_t last_playback_frame_ = -1;
  uint64_t remaining_frame_samples_ = 0;
  LPCSpeechSynthWordBank* word_bank_ = nullptr;
  // Whether the current sequence indexes the word bank's frames (else the
  // phonemes): a sequence only ever plays from the set that started it.
  bool sequence_in_bank_ = false;
};

}  // namespace osc
