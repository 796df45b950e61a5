#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// A sine-to-triangle oscillator with a pitch envelope, bent into a body by a
// soft clipper, plus a click from the end of the envelope hold and a burst of
// low-passed noise; a free-running mode plays the body steadily.
class OscillatorBassDrum {
 public:
  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; tone is the output one-pole's coefficient.
  void Render(const EngineParameters& p, float f0, float tone, float* out, size_t size);

  float phase() const { return phase_; }
  float body_envelope() const { return body_envelope_; }
  const dsplib::StateVariableFilter& click_filter() const { return click_filter_; }

 private:
  float frequency_ = 0.0f;
  float phase_ = 0.0f;
  float phase_noise_ = 0.0f;
  float fm_envelope_ = 0.0f;
  float fm_envelope_smoothed_ = 0.0f;
  float body_envelope_ = 0.0f;
  float body_envelope_smoothed_ = 0.0f;
  float transient_envelope_ = 0.0f;
  float transient_envelope_smoothed_ = 0.0f;
  float free_running_level_ = 0.0f;
  float tone_lp_ = 0.0f;
  float sample_rate_ = 48000.0f;
  float click_follower_ = 0.0f;
  float click_smoother_ = 0.0f;
  // The click filter is tuned once, against this rate, and keeps its
  // cutoff in cycles per sample at every rate.
  float click_reference_rate_ = 48000.0f;
  dsplib::StateVariableFilter click_filter_;
  float noise_lp1_ = 0.0f;
  float noise_lp2_ = 0.0f;
  int32_t hold_remaining_ = 0;
  int32_t phase_hold_remaining_ = 0;
};

}  // namespace osc
