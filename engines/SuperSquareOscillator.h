#pragma once

#include <cstddef>

namespace osc {

// A band-limited square whose phase a master oscillator resets (hard sync).
// Shape 0.5 plays a plain square; towards 0 the slave slows to a narrow
// pulse, towards 1 it speeds up to a synced formant. Outputs one sample late.
class SuperSquareOscillator {
 public:
  void Init() { *this = SuperSquareOscillator(); }
  // Writes (does not add) one block.
  void Render(float frequency, float shape, float* out, size_t size);
  // Four oscillators at once (same shape), each writing exactly what its
  // Render would into outs[k], four outputs of their own.
  static void RenderFour(SuperSquareOscillator* oscillators, const float* frequencies,
                         float shape, float* const* outs, size_t size);

  static float SlaveRatio(float shape) {
    return shape < 0.5f ? 0.51f + 0.98f * shape
                        : 1.0f + 16.0f * (shape - 0.5f) * (shape - 0.5f);
  }

  float master_frequency() const { return master_frequency_; }
  float slave_frequency() const { return slave_frequency_; }

 private:
  float master_phase_ = 0.0f;
  float slave_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  bool high_ = false;
  float master_frequency_ = 0.0f;
  float slave_frequency_ = 0.01f;
};

}  // namespace osc
