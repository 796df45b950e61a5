#pragma once

#include <cstddef>

#include "Oscillator.h"

namespace osc {

// Three band-limited square waves, each multiplied by a sawtooth: a
// clangorous cluster of sum and difference tones.
class RingModNoise {
 public:
  static constexpr int kNumOscillators = 6;

  void Init();
  // f0 in cycles per sample; temporary_1 and temporary_2 hold size floats.
  void Render(float f0, float* temporary_1, float* temporary_2, float* out, size_t size);

  // Renders oscillators[0] as a square into temporary_1 and oscillators[1]
  // as a sawtooth into temporary_2 and adds their product to out.
  static void RenderPair(Oscillator* oscillators, const float* frequencies, float* temporary_1,
                         float* temporary_2, float* out, size_t size);

 private:
  Oscillator oscillators_[kNumOscillators];
  // The pair frequencies are fixed in Hz at this rate.
  float rate_ = 48000.0f;
  // The pair frequencies of the last f0.
  bool tuned_ = false;
  float tuned_f0_ = 0.0f;
  float frequencies_[kNumOscillators] = {};
};

}  // namespace osc
