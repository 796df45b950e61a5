#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Five resonant modes struck by a short pulse, plus a band of rectified
// noise for the snares; a free-running mode plays the modes as steady sines.
class ResonatorSnareDrum {
 public:
  static constexpr int kNumModes = 5;

  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; snappiness is the noise share, 0..1.
  void Render(const EngineParameters& p, float f0, float snappiness, float* out, size_t size);

  // Timbre moves the balance from the two lowest modes towards the upper
  // three, which stay silent below two thirds.
  static void ModeGains(float timbre, float gains[kNumModes]);

  float pulse() const { return pulse_; }

 private:
  bool ModesAtRest() const;

  int32_t pulse_remaining_ = 0;
  float pulse_ = 0.0f;
  float pulse_height_ = 0.0f;
  float pulse_lp_ = 0.0f;
  float noise_envelope_ = 0.0f;
  float free_running_level_ = 0.0f;
  float sample_rate_ = 48000.0f;
  dsplib::StateVariableFilter modes_[kNumModes];
  dsplib::StateVariableFilter noise_filter_;
  float phases_[kNumModes] = {};
};

}  // namespace osc
