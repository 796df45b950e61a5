#pragma once

namespace osc {

// Shared oscillator record; each user renders its own waveforms from it.
struct Oscillator {
  float phase = 0.5f;
  float next_sample = 0.0f;
  float lp_state = 1.0f;
  float previous_sample = 0.0f;
  bool high = true;
  float frequency = 0.001f;
  float pulse_width = 0.5f;

  void Init() { *this = Oscillator(); }
};

}  // namespace osc
