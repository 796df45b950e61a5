#pragma once

#include <cstdint>

#include "LaneSelect.h"
#include "Lanes.h"
#include "Tables.h"

namespace dsplib {

// lut_sine[j] + (lut_sine[j + 1] - lut_sine[j]) * fraction, per lane.
inline float SineTableLerp(int j, float fraction) {
  const float a = osc::lut_sine[j];
  return a + (osc::lut_sine[j + 1] - a) * fraction;
}

#if defined(DSPLIB_FLOAT4_SSE2)
// The sine table's neighbours side by side, copied from it bit for bit, so a
// lane's two reads are one 8-byte load.
struct SinePairTable {
  alignas(16) float pairs[512][2];
  SinePairTable() {
    for (int i = 0; i < 512; ++i) {
      pairs[i][0] = osc::lut_sine[i];
      pairs[i][1] = osc::lut_sine[i + 1];
    }
  }
};
inline const SinePairTable kSinePairs;

inline Float4 SineTableLerp(Int4 j, Float4 fraction) {
  const auto pair = [](uint32_t k) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kSinePairs.pairs[k])));
  };
#if defined(__x86_64__) || defined(_M_X64)
  // The indices (0..511) come out two at a time in general registers rather
  // than through memory.
  const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(j.v));
  const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(j.v, j.v)));
  const __m128 low = _mm_unpacklo_ps(pair(static_cast<uint32_t>(first)),
                                     pair(static_cast<uint32_t>(first >> 32)));  // a0 a1 b0 b1
  const __m128 high = _mm_unpacklo_ps(pair(static_cast<uint32_t>(second)),
                                      pair(static_cast<uint32_t>(second >> 32)));  // a2 a3 b2 b3
#else
  alignas(16) uint32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), j.v);
  const __m128 low = _mm_unpacklo_ps(pair(index[0]), pair(index[1]));   // a0 a1 b0 b1
  const __m128 high = _mm_unpacklo_ps(pair(index[2]), pair(index[3]));  // a2 a3 b2 b3
#endif
  const Float4 a{_mm_movelh_ps(low, high)};
  const Float4 b{_mm_movehl_ps(high, low)};
  return a + (b - a) * fraction;
}
#else
inline Float4 SineTableLerp(Int4 j, Float4 fraction) {
  alignas(16) int32_t index[4];
  alignas(16) float a[4], b[4];
#if defined(DSPLIB_FLOAT4_NEON)
  vst1q_s32(index, j.v);
#else
  for (int k = 0; k < 4; ++k) index[k] = j.v[k];
#endif
  for (int k = 0; k < 4; ++k) {
    a[k] = osc::lut_sine[index[k]];
    b[k] = osc::lut_sine[index[k] + 1];
  }
  const Float4 va = Float4::Load(a);
  return va + (Float4::Load(b) - va) * fraction;
}
#endif

// 0 <= phase < 1. For one phase (V = float) or several side by side
// (V = Float4), the same steps in every lane.
template <class V>
inline V SineLookup(V phase) {
  const V x = phase * Splat<V>(512.0f);
  const auto i = TruncateToInt(x);
  return SineTableLerp(i, x - ToFloat(i));
}

// Truncation alone would leave a negative phase negative and read before the
// table, so negative phases wrap by floor; non-negative phases are unchanged.
template <class V>
inline V SineLookupWrapped(V phase) {
  auto i = TruncateToInt(phase);
  i = MinusOneWhere(i, And(Less(phase, Splat<V>(0.0f)), NotEqual(ToFloat(i), phase)));
  const V p = phase - ToFloat(i);
  return SineLookup(Select(GreaterEqual(p, Splat<V>(1.0f)), Splat<V>(0.0f), p));
}

template <class V>
inline V CosineLookup(V phase) {
  return SineLookupWrapped(phase + Splat<V>(0.25f));
}

// 2^32 is one cycle.
inline float SineLookupFixedPoint(uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float fraction = static_cast<float>(phase << 9) * (1.0f / 4294967296.0f);
  const float a = osc::lut_sine[i];
  return a + (osc::lut_sine[i + 1] - a) * fraction;
}

}  // namespace dsplib
