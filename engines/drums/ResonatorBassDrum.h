#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// A resonant band-pass struck by a short pulse. Its pitch is swept up by a
// second, longer pulse and bent by its own low-pass output; a free-running
// mode replaces the filter by a steady sine.
class ResonatorBassDrum {
 public:
  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; tone is the output one-pole's coefficient.
  void Render(const EngineParameters& p, float f0, float tone, float* out, size_t size);

  float pulse() const { return pulse_; }
  float retrigger_pulse() const { return retrigger_pulse_; }
  const dsplib::StateVariableFilter& resonator() const { return resonator_; }

 private:
  int32_t pulse_remaining_ = 0;
  int32_t fm_pulse_remaining_ = 0;
  float pulse_ = 0.0f;
  float pulse_height_ = 0.0f;
  float pulse_lp_ = 0.0f;
  float fm_pulse_lp_ = 0.0f;
  float retrigger_pulse_ = 0.0f;
  float resonator_lp_output_ = 0.0f;
  float tone_lp_ = 0.0f;
  float free_running_level_ = 0.0f;
  float sample_rate_ = 48000.0f;
  dsplib::StateVariableFilter resonator_;
  float phase_ = 0.0f;
};

}  // namespace osc
