#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {

// The 15 built-in waves the chord engine scans, mellow to bright.
extern const int16_t* const wavetable[15];

// A small wavetable oscillator scanning osc::wavetable: linear reads of two
// neighbouring running-sum waves, differentiated and smoothed.
class ChordWavetableOscillator {
 public:
  void Init();
  // Adds one block at frequency f, amplitude A and scan position 0..1 to out.
  void Render(float frequency, float amplitude, float scan, float* out, size_t size);

  // Four oscillators at once, each rendering exactly what its Render would;
  // oscillator k adds into outs[k], four outputs of their own.
  static void RenderFour(ChordWavetableOscillator* const* oscillators, const float* frequencies,
                         const float* amplitudes, float scan, float* const* outs, size_t size);

  float phase() const { return phase_; }

 private:
  // The block's targets: frequency, amplitude and wave index.
  static void Targets(float frequency, float amplitude, float scan, float* targets);

  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitude_ = 0.0f;
  float wave_index_ = 0.0f;
  float lowpass_ = 0.0f;
  float differentiator_ = 0.0f;
  float previous_value_ = 0.0f;
};

}  // namespace osc
