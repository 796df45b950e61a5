#pragma once

#include <cstdint>

namespace osc {

// Ten-stage lattice filter excited by a band-limited glottal pulse or by
// two-level noise; one Tick is one step at the synthesis rate (about 8 kHz).
class LPCSpeechSynth {
 public:
  // 14 bytes, the layout of the phoneme table and of the decoded frame store.
  struct Frame {
    uint8_t energy;  // 0 = silent
    uint8_t period;  // synthesis ticks; 0 = unvoiced
    int16_t k0;      // x 32768
    int16_t k1;      // x 32768
    int8_t k2, k3, k4, k5, k6, k7, k8, k9;  // x 128
  };

  static constexpr int kOrder = 10;
  static constexpr int kPulseLength = 640;
  static constexpr int kPulseOversampling = 32;
  void Init();

  // Frame parameters interpolated between f1 (blend 0) and f2; phase, pulse
  // and lattice state carry on.
  void PlayFrame(const Frame& f1, const Frame& f2, float blend);

  // pitch_factor scales the prosody-weighted frequency into cycles per tick.
  void Tick(float pitch_factor, float prosody_amount, float* excitation, float* output);

  // A silent frame leaves the lattice ringing down; below any audible level
  // its state is set to zero so it never runs through subnormal numbers.
  void FlushTinyState();

  float frequency() const { return frequency_; }
  float noise_energy() const { return noise_energy_; }
  float pulse_energy() const { return pulse_energy_; }
  const float* k() const { return k_; }
  const float* s() const { return s_; }

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0125f;
  float noise_energy_ = 0.0f;
  float pulse_energy_ = 0.0f;
  float next_sample_ = 0.0f;
  int32_t excitation_pulse_sample_index_ = 0;
  float k_[kOrder] = {};
  float s_[kOrder] = {};
};

static_assert(sizeof(LPCSpeechSynth::Frame) == 14, "frames are stored packed");

}  // namespace osc
