#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {

// The triangle voice of an 8-bit game console: a 16-level staircase at low
// notes, blending into a plain triangle from 1/32 cycle per sample up, with
// band-limited steps and corners. Outputs one sample late.
class SteppedTriangleOscillator {
 public:
  void Init() { *this = SteppedTriangleOscillator(); }
  // Writes (does not add) one block.
  void Render(float frequency, float* out, size_t size);

  float frequency() const { return frequency_; }

 private:
  float phase_ = 0.0f;
  float next_sample_ = 0.0f;
  int32_t step_ = 0;
  bool ascending_ = true;
  float frequency_ = 0.001f;
};

}  // namespace osc
