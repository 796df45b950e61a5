#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Two folded triangle oscillators with a pitch envelope for the drum, plus
// filtered noise for the snares; a free-running mode plays both steadily.
class OscillatorSnareDrum {
 public:
  // Trapezoidal one-pole low-pass.
  struct OnePole {
    float g = 0.0314275101f;
    float normaliser = 1.0f / (1.0f + 0.0314275101f);
    float state = 0.0f;

    void Init() { *this = OnePole(); }
    void Set(float g_) {
      g = g_;
      normaliser = 1.0f / (1.0f + g);
    }
    float Process(float x) {
      const float y = (g * x + state) * normaliser;
      state = y + g * (x - y);
      return y;
    }
  };

  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; snappiness is the noise share, 0..1.
  void Render(const EngineParameters& p, float f0, float snappiness, float* out, size_t size);

  float drum_amplitude() const { return drum_amplitude_; }
  float snare_amplitude() const { return snare_amplitude_; }

 private:
  float phase_1_ = 0.0f;
  float phase_2_ = 0.0f;
  float drum_amplitude_ = 0.0f;
  float snare_amplitude_ = 0.0f;
  float fm_envelope_ = 0.0f;
  float free_running_level_ = 0.0f;
  int32_t hold_remaining_ = 0;
  float sample_rate_ = 48000.0f;
  OnePole drum_lp_;
  OnePole noise_hp_;
  dsplib::StateVariableFilter noise_filter_;
};

}  // namespace osc
