#pragma once

#include <cstdint>
#include <cstring>

#include "dsplib/Float4.h"
#include "dsplib/Sine.h"

namespace osc {

#if defined(DSPLIB_FLOAT4_SSE2)
// dsplib::SineLookupWrapped for four phases.
inline __m128 FourSineLookups(__m128 phase) {
  return dsplib::SineLookupWrapped(dsplib::Float4{phase}).v;
}
#endif

// Whether any of four flags is set, in one compare.
inline bool AnyOfFour(const bool* flags) {
  static_assert(sizeof(bool) == 1, "four flags in four bytes");
  uint32_t bits;
  std::memcpy(&bits, flags, sizeof(bits));
  return bits != 0;
}

// The step-corrected outputs of a group of four with no restart in it: each
// sample is the one before's 0 + x, the first is carry; returns the last
// 0 + x as the next group's carry. Scalar per lane, as the restart loop does.
inline float OneLate(float carry, const float* x, float* samples) {
#if defined(DSPLIB_FLOAT4_SSE2)
  const __m128 next = _mm_add_ps(_mm_setzero_ps(), _mm_loadu_ps(x));
  const __m128 shifted = _mm_shuffle_ps(next, next, _MM_SHUFFLE(2, 1, 0, 0));
  _mm_storeu_ps(samples, _mm_move_ss(shifted, _mm_set_ss(carry)));
  return _mm_cvtss_f32(_mm_shuffle_ps(next, next, _MM_SHUFFLE(3, 3, 3, 3)));
#else
  for (int k = 0; k < 4; ++k) {
    samples[k] = carry;
    carry = 0.0f + x[k];
  }
  return carry;
#endif
}

}  // namespace osc
