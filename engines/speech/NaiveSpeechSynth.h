#pragma once

#include <cstddef>
#include <cstdint>

#include "Oscillator.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Formant-filter speech: a coloured impulse train through five band-pass
// formants interpolated from a table of five vowels in five registers.
class NaiveSpeechSynth {
 public:
  static constexpr int kNumFormants = 5;

  void Init();
  void SetSampleRate(float rate);

  // click starts a 50 ms click (pitch and first formant an octave down). aux
  // receives the coloured impulse train, out the formants.
  void Render(bool click, float frequency, float vowel, float formant_shift, float* out,
              float* aux, size_t size);

  const dsplib::StateVariableFilter& pulse_coloration_filter() const { return pulse_coloration_; }
  uint64_t click_samples() const { return click_samples_; }

  // [vowel][register][formant] -> note, amplitude x 256.
  static const uint8_t phonemes_[5][5][kNumFormants][2];

 private:
  Oscillator pulse_;
  float sample_rate_ = 48000.0f;
  uint64_t click_samples_ = 0;
  dsplib::StateVariableFilter formant_filter_[kNumFormants];
  dsplib::StateVariableFilter pulse_coloration_;
};

}  // namespace osc
