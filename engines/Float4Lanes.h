#pragma once

// Lane-wise helpers for the engines' SSE2 paths, each giving the same bits
// per lane as the scalar expression it names: IEEE division, sign-bit
// absolute value, truncating conversion and table reads one lane at a time.
// Only built where SSE2 is the baseline; other targets keep the scalar code.

#include "dsplib/Float4.h"

#if defined(DSPLIB_FLOAT4_SSE2)

#include <cstdint>

#include "dsplib/Sine.h"

namespace osc {
namespace lanes {

inline __m128 Abs(__m128 x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }

// Two floats from p as [p0, p0, p1, p1].
inline __m128 LoadPairsDoubled(const float* p) {
  const __m128 v = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
  return _mm_unpacklo_ps(v, v);
}

// dsplib::SineLookupWrapped for four phases.
inline __m128 SineLookupWrapped(__m128 phase) {
  return dsplib::SineLookupWrapped(dsplib::Float4{phase}).v;
}

// dsplib::SoftSaturate for four values.
inline __m128 SoftSaturate(__m128 x) {
  const __m128 x2 = _mm_mul_ps(x, x);
  const __m128 curve =
      _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(_mm_set1_ps(27.0f), x2)),
                 _mm_add_ps(_mm_set1_ps(27.0f), _mm_mul_ps(_mm_set1_ps(9.0f), x2)));
  const __m128 low = _mm_cmplt_ps(x, _mm_set1_ps(-3.0f));
  const __m128 high = _mm_cmpgt_ps(x, _mm_set1_ps(3.0f));
  const __m128 ends = _mm_or_ps(_mm_and_ps(low, _mm_set1_ps(-1.0f)), _mm_and_ps(high, _mm_set1_ps(1.0f)));
  return _mm_or_ps(_mm_andnot_ps(_mm_or_ps(low, high), curve), ends);
}

}  // namespace lanes
}  // namespace osc

#endif
