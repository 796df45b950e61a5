#pragma once

// Comparisons, selects, division and square roots for Float4, each
// lane giving the bits of the scalar expression named beside it (IEEE divide
// and square root are exact in every lane). The same names on plain floats
// and bools (a kernel's one-lane form) close the file, so a kernel written
// once over its lane type reads the same at one lane and at four.

#include <algorithm>
#include <cmath>

#include "Float4.h"

namespace dsplib {

// Whole numbers, one per lane of a Float4.
struct Int4 {
#if defined(DSPLIB_FLOAT4_SSE2)
  __m128i v;
#elif defined(DSPLIB_FLOAT4_NEON)
  int32x4_t v;
#else
  int v[4];
#endif
};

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
inline Mask4 GreaterEqual(Float4 a, Float4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
// a < b, a > b
inline Mask4 Less(Float4 a, Float4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline Mask4 Greater(Float4 a, Float4 b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline bool Any(Mask4 m) { return _mm_movemask_ps(m.v) != 0; }
// a != b, a && b, a && !b, a || b
inline Mask4 Differ(Mask4 a, Mask4 b) { return {_mm_xor_ps(a.v, b.v)}; }
inline Mask4 And(Mask4 a, Mask4 b) { return {_mm_and_ps(a.v, b.v)}; }
inline Mask4 AndNot(Mask4 a, Mask4 b) { return {_mm_andnot_ps(b.v, a.v)}; }
inline Mask4 Or(Mask4 a, Mask4 b) { return {_mm_or_ps(a.v, b.v)}; }
inline Mask4 NotEqual(Float4 a, Float4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
// static_cast<int>(a), static_cast<float>(i)
inline Int4 TruncateToInt(Float4 a) { return {_mm_cvttps_epi32(a.v)}; }
inline Float4 ToFloat(Int4 i) { return {_mm_cvtepi32_ps(i.v)}; }
// m ? i - 1 : i (a set mask is all ones, minus one)
inline Int4 MinusOneWhere(Int4 i, Mask4 m) { return {_mm_add_epi32(i.v, _mm_castps_si128(m.v))}; }
// m ? a : b
inline Float4 Select(Mask4 m, Float4 a, Float4 b) {
  return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))};
}
inline Float4 Divide(Float4 a, Float4 b) { return {_mm_div_ps(a.v, b.v)}; }
inline Float4 Sqrt(Float4 a) { return {_mm_sqrt_ps(a.v)}; }
// std::fabs(a)
inline Float4 Abs(Float4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
// std::max(a, b) and std::min(a, b): on NaN and equal operands maxps and
// minps return their second operand, std::max and std::min their first.
inline Float4 Max(Float4 a, Float4 b) { return {_mm_max_ps(b.v, a.v)}; }
inline Float4 Min(Float4 a, Float4 b) { return {_mm_min_ps(b.v, a.v)}; }
#elif defined(DSPLIB_FLOAT4_NEON)
inline Mask4 GreaterEqual(Float4 a, Float4 b) { return {vcgeq_f32(a.v, b.v)}; }
inline Mask4 Less(Float4 a, Float4 b) { return {vcltq_f32(a.v, b.v)}; }
inline Mask4 Greater(Float4 a, Float4 b) { return {vcgtq_f32(a.v, b.v)}; }
inline bool Any(Mask4 m) {
  const uint32x2_t halves = vorr_u32(vget_low_u32(m.v), vget_high_u32(m.v));
  return (vget_lane_u32(halves, 0) | vget_lane_u32(halves, 1)) != 0;
}
inline Mask4 Differ(Mask4 a, Mask4 b) { return {veorq_u32(a.v, b.v)}; }
inline Mask4 And(Mask4 a, Mask4 b) { return {vandq_u32(a.v, b.v)}; }
inline Mask4 AndNot(Mask4 a, Mask4 b) { return {vbicq_u32(a.v, b.v)}; }
inline Mask4 Or(Mask4 a, Mask4 b) { return {vorrq_u32(a.v, b.v)}; }
inline Mask4 NotEqual(Float4 a, Float4 b) { return {vmvnq_u32(vceqq_f32(a.v, b.v))}; }
inline Int4 TruncateToInt(Float4 a) { return {vcvtq_s32_f32(a.v)}; }
inline Float4 ToFloat(Int4 i) { return {vcvtq_f32_s32(i.v)}; }
inline Int4 MinusOneWhere(Int4 i, Mask4 m) { return {vaddq_s32(i.v, vreinterpretq_s32_u32(m.v))}; }
inline Float4 Select(Mask4 m, Float4 a, Float4 b) { return {vbslq_f32(m.v, a.v, b.v)}; }
inline Float4 Divide(Float4 a, Float4 b) { return {vdivq_f32(a.v, b.v)}; }
inline Float4 Sqrt(Float4 a) { return {vsqrtq_f32(a.v)}; }
inline Float4 Abs(Float4 a) { return {vabsq_f32(a.v)}; }
// NEON's min and max propagate NaN, so compare and pick as std::max does.
inline Float4 Max(Float4 a, Float4 b) { return {vbslq_f32(vcltq_f32(a.v, b.v), b.v, a.v)}; }
inline Float4 Min(Float4 a, Float4 b) { return {vbslq_f32(vcltq_f32(b.v, a.v), b.v, a.v)}; }
#else
inline Mask4 GreaterEqual(Float4 a, Float4 b) {
  return {{a.v[0] >= b.v[0], a.v[1] >= b.v[1], a.v[2] >= b.v[2], a.v[3] >= b.v[3]}};
}
inline Mask4 Less(Float4 a, Float4 b) {
  return {{a.v[0] < b.v[0], a.v[1] < b.v[1], a.v[2] < b.v[2], a.v[3] < b.v[3]}};
}
inline Mask4 Greater(Float4 a, Float4 b) {
  return {{a.v[0] > b.v[0], a.v[1] > b.v[1], a.v[2] > b.v[2], a.v[3] > b.v[3]}};
}
inline bool Any(Mask4 m) { return m.v[0] || m.v[1] || m.v[2] || m.v[3]; }
inline Mask4 Differ(Mask4 a, Mask4 b) {
  return {{a.v[0] != b.v[0], a.v[1] != b.v[1], a.v[2] != b.v[2], a.v[3] != b.v[3]}};
}
inline Mask4 And(Mask4 a, Mask4 b) {
  return {{a.v[0] && b.v[0], a.v[1] && b.v[1], a.v[2] && b.v[2], a.v[3] && b.v[3]}};
}
inline Mask4 AndNot(Mask4 a, Mask4 b) {
  return {{a.v[0] && !b.v[0], a.v[1] && !b.v[1], a.v[2] && !b.v[2], a.v[3] && !b.v[3]}};
}
inline Mask4 Or(Mask4 a, Mask4 b) {
  return {{a.v[0] || b.v[0], a.v[1] || b.v[1], a.v[2] || b.v[2], a.v[3] || b.v[3]}};
}
inline Mask4 NotEqual(Float4 a, Float4 b) {
  return {{a.v[0] != b.v[0], a.v[1] != b.v[1], a.v[2] != b.v[2], a.v[3] != b.v[3]}};
}
inline Int4 TruncateToInt(Float4 a) {
  Int4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = static_cast<int>(a.v[k]);
  return r;
}
inline Float4 ToFloat(Int4 i) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = static_cast<float>(i.v[k]);
  return r;
}
inline Int4 MinusOneWhere(Int4 i, Mask4 m) {
  for (int k = 0; k < 4; ++k) i.v[k] -= m.v[k] ? 1 : 0;
  return i;
}
inline Float4 Select(Mask4 m, Float4 a, Float4 b) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = m.v[k] ? a.v[k] : b.v[k];
  return r;
}
inline Float4 Divide(Float4 a, Float4 b) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = a.v[k] / b.v[k];
  return r;
}
inline Float4 Sqrt(Float4 a) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::sqrt(a.v[k]);
  return r;
}
inline Float4 Abs(Float4 a) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::fabs(a.v[k]);
  return r;
}
inline Float4 Max(Float4 a, Float4 b) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::max(a.v[k], b.v[k]);
  return r;
}
inline Float4 Min(Float4 a, Float4 b) {
  Float4 r;
  for (int k = 0; k < 4; ++k) r.v[k] = std::min(a.v[k], b.v[k]);
  return r;
}
#endif

// One lane.
inline bool GreaterEqual(float a, float b) { return a >= b; }
inline bool Less(float a, float b) { return a < b; }
inline bool Greater(float a, float b) { return a > b; }
inline bool Any(bool m) { return m; }
inline bool Differ(bool a, bool b) { return a != b; }
inline bool And(bool a, bool b) { return a && b; }
inline bool AndNot(bool a, bool b) { return a && !b; }
inline bool Or(bool a, bool b) { return a || b; }
inline bool NotEqual(float a, float b) { return a != b; }
inline int TruncateToInt(float a) { return static_cast<int>(a); }
inline float ToFloat(int i) { return static_cast<float>(i); }
inline int MinusOneWhere(int i, bool m) { return m ? i - 1 : i; }
inline float Select(bool m, float a, float b) { return m ? a : b; }
inline float Divide(float a, float b) { return a / b; }
inline float Abs(float a) { return std::fabs(a); }

}  // namespace dsplib
