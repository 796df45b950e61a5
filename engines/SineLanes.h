#pragma once

#include <cstdint>
#include <cstring>

#include "dsplib/Float4.h"
#include "dsplib/Sine.h"

namespace osc {

#if defined(DSPLIB_FLOAT4_SSE2)
// The sine table's neighbours side by side, copied from it bit for bit, so a
// lane's two reads are one 8-byte load.
struct SinePairTable {
  alignas(16) float pairs[512][2];
  SinePairTable() {
    for (int i = 0; i < 512; ++i) {
      pairs[i][0] = lut_sine[i];
      pairs[i][1] = lut_sine[i + 1];
    }
  }
};
inline const SinePairTable kSinePairs;

// dsplib::SineLookupWrapped, lane by lane: the same floor, wrap and linear
// read, so each lane gives the scalar's bits.
inline __m128 FourSineLookups(__m128 phase) {
  __m128i i = _mm_cvttps_epi32(phase);
  const __m128 below = _mm_and_ps(_mm_cmplt_ps(phase, _mm_setzero_ps()),
                                  _mm_cmpneq_ps(_mm_cvtepi32_ps(i), phase));
  i = _mm_add_epi32(i, _mm_castps_si128(below));
  __m128 p = _mm_sub_ps(phase, _mm_cvtepi32_ps(i));
  p = _mm_andnot_ps(_mm_cmpge_ps(p, _mm_set1_ps(1.0f)), p);
  const __m128 x = _mm_mul_ps(p, _mm_set1_ps(512.0f));
  const __m128i j = _mm_cvttps_epi32(x);
  const auto pair = [](uint32_t k) {
    return _mm_castsi128_ps(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kSinePairs.pairs[k])));
  };
#if defined(__x86_64__) || defined(_M_X64)
  // The indices (0..511) come out two at a time in general registers rather
  // than through memory.
  const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(j));
  const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(j, j)));
  const __m128 low = _mm_unpacklo_ps(pair(static_cast<uint32_t>(first)),
                                     pair(static_cast<uint32_t>(first >> 32)));  // a0 a1 b0 b1
  const __m128 high = _mm_unpacklo_ps(pair(static_cast<uint32_t>(second)),
                                      pair(static_cast<uint32_t>(second >> 32)));  // a2 a3 b2 b3
#else
  alignas(16) uint32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), j);
  const __m128 low = _mm_unpacklo_ps(pair(index[0]), pair(index[1]));    // a0 a1 b0 b1
  const __m128 high = _mm_unpacklo_ps(pair(index[2]), pair(index[3]));   // a2 a3 b2 b3
#endif
  const __m128 a = _mm_movelh_ps(low, high);
  const __m128 b = _mm_movehl_ps(high, low);
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_sub_ps(x, _mm_cvtepi32_ps(j))));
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
