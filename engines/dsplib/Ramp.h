#pragma once

#include <cstddef>

#include "Float4.h"

namespace dsplib {

// Moves a stored control value linearly to its target over one block; each
// Next() is the value for the next sample. The value is written back when the
// ramp goes out of scope. A block of size 0 leaves the stored value as it was.
class BlockRamp {
 public:
  BlockRamp(float* state, float target, size_t size)
      : state_(state),
        value_(*state),
        step_(size == 0 ? 0.0f : (target - *state) / static_cast<float>(size)) {}
  ~BlockRamp() { *state_ = value_; }
  BlockRamp(const BlockRamp&) = delete;
  BlockRamp& operator=(const BlockRamp&) = delete;

  float Next() {
    value_ += step_;
    return value_;
  }
  float value() const { return value_; }
  float step() const { return step_; }

 private:
  float* state_;
  float value_;
  float step_;
};

#if defined(DSPLIB_FLOAT4_SSE2)
// Four steps put together in registers: four scalar stores reread as one
// vector would stall on store forwarding.
inline __m128 NextFour(BlockRamp& r) {
  const float a = r.Next();
  const float b = r.Next();
  const float c = r.Next();
  return _mm_setr_ps(a, b, c, r.Next());
}
#endif

inline void OnePoleSmooth(float& y, float x, float k) { y += k * (x - y); }

}  // namespace dsplib
