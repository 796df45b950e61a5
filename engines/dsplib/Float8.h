#pragma once

// Eight floats side by side in one AVX register: dsplib::Float4's interface
// at twice the width, for the kernels GCC builds on x86-64 besides their
// four-lane form (DSPLIB_AVX_KERNELS). The same lane-wise IEEE operations, so
// a kernel written once over the lane type gives the same bits per lane at
// either width.
//
// Only functions compiled for AVX may use it: an eight-lane entry point is
// marked DSPLIB_EIGHT_LANES, which compiles it and everything it calls (the
// shared kernel templates included) into one AVX function, and runs only
// where dsplib::kHasAvx says so.

#include "AvxSupport.h"

#if defined(DSPLIB_AVX_KERNELS)

#define DSPLIB_AVX_FUNCTION __attribute__((target("avx"))) inline
#define DSPLIB_EIGHT_LANES __attribute__((target("avx"), flatten))

namespace dsplib {

struct Float8 {
  static constexpr int kLanes = 8;
  __m256 v;
  DSPLIB_AVX_FUNCTION static Float8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
  DSPLIB_AVX_FUNCTION static Float8 Fill(float x) { return {_mm256_set1_ps(x)}; }
  DSPLIB_AVX_FUNCTION void Store(float* p) const { _mm256_storeu_ps(p, v); }
  DSPLIB_AVX_FUNCTION friend Float8 operator+(Float8 a, Float8 b) {
    return {_mm256_add_ps(a.v, b.v)};
  }
  DSPLIB_AVX_FUNCTION friend Float8 operator-(Float8 a, Float8 b) {
    return {_mm256_sub_ps(a.v, b.v)};
  }
  DSPLIB_AVX_FUNCTION friend Float8 operator*(Float8 a, Float8 b) {
    return {_mm256_mul_ps(a.v, b.v)};
  }
};

}  // namespace dsplib

#endif
