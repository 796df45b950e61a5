#pragma once

// Comparisons, selects, division and square roots for dsplib::Float4, each
// lane giving the bits of the scalar expression named beside it (IEEE divide
// and square root are exact in every lane).

#include "dsplib/Float4.h"

#if !defined(DSPLIB_FLOAT4_SSE2) && !defined(DSPLIB_FLOAT4_NEON)
#include <algorithm>
#include <cmath>
#endif

namespace osc {

struct Mask4 {
#if defined(DSPLIB_FLOAT4_SSE2)
  __m128 v;
#elif defined(DSPLIB_FLOAT4_NEON)
  uint32x4_t v;
#else
  bool v[4];
#endif
};

#if defined(DSPLIB_FLOAT4_SSE2)
// a >= b
inline Mask4 GreaterEqual(dsplib::Float4 a, dsplib::Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
// m ? a : b
inline dsplib::Float4 Select(Mask4 m, dsplib::Float4 a, dsplib::Float4 b) {
  return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline dsplib::Float4 Divide(dsplib::Float4 a, dsplib::Float4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline dsplib::Float4 Sqrt(dsplib::Float4 a) { return {_mm_sqrt_ps(a.v)}; }
// std::fabs(a)
inline dsplib::Float4 Abs(dsplib::Float4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// std::max(a, b) and std::min(a, b): on NaN and equal operands maxps and
// minps return their second operand, std::max and std::min their first.
inline dsplib::Float4 Max(dsplib::Float4 a, dsplib::Float4 b) { return {_mm_max_ps(b.v, a.v)}; }
inline dsplib::Float4 Min(dsplib::Float4 a, dsplib::Float4 b) { return {_mm_min_ps(b.v, a.v)}; }
#elif defined(DSPLIB_FLOAT4_NEON)
inline Mask4 GreaterEqual(dsplib::Float4 a, dsplib::Float4 b) { return {vcgeq_f32(a.v, b.v)}; }
inline dsplib::Float4 Select(Mask4 m, dsplib::Float4 a, dsplib::Float4 b) {
  return {vbslq_f32(m.v, a.v, b.v)};
}
inline dsplib::Float4 Divide(dsplib::Float4 a, dsplib::Float4 b) { return {vdivq_f32(a.v, b.v)}; }
inline dsplib::Float4 Sqrt(dsplib::Float4 a) { return {vsqrtq_f32(a.v)}; }
inline dsplib::Float4 Abs(dsplib::Float4 a) { return {vabsq_f32(a.v)}; }
// NEON's min and max propagate NaN, so compare and pick as std::max does.
inline dsplib::Float4 Max(dsplib::Float4 a, dsplib::Float4 b) {
  return {vbslq_f32(vcltq_f32(a.v, b.v), b.v, a.v)};
}
inline dsplib::Float4 Min(dsplib::Float4 a, dsplib::Float4 b) {
  return {vbslq_f32(vcltq_f32(b.v, a.v), b.v, a.v)};
}
#else
inline Mask4 GreaterEqual(dsplib::Float4 a, dsplib::Float4 b) {
  return {{a.v[0] >= b.v[0], a.v[1] >= b.v[1], a.v[2] >= b.v[2], a.v[3] >= b.v[3]}};
}
inline dsplib::Float4 Select(Mask4 m, dsplib::Float4 a, dsplib::Float4 b) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = m.v[k] ? a.v[k] : b.v[k];
  return r;
}
inline dsplib::Float4 Divide(dsplib::Float4 a, dsplib::Float4 b) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = a.v[k] / b.v[k];
  return r;
}
inline dsplib::Float4 Sqrt(dsplib::Float4 a) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::sqrt(a.v[k]);
  return r;
}
inline dsplib::Float4 Abs(dsplib::Float4 a) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::fabs(a.v[k]);
  return r;
}
inline dsplib::Float4 Max(dsplib::Float4 a, dsplib::Float4 b) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::max(a.v[k], b.v[k]);
  return r;
}
inline dsplib::Float4 Min(dsplib::Float4 a, dsplib::Float4 b) {
  dsplib::Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::min(a.v[k], b.v[k]);
  return r;
}
#endif

}  // namespace osc
