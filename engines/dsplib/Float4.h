#pragma once

// Four floats worked on side by side: SSE2 on x86-64, NEON on arm64, plain
// arrays elsewhere. Only lane-wise IEEE add, subtract and multiply, so every
// lane gives the same bits as the scalar code it stands for (no fused
// multiply-add: the build never contracts). Transpose turns four rows of
// four into four columns, moving bits only.
//
// DSPLIB_SCALAR_KERNELS (the QUORVEX_SCALAR_KERNELS build option) takes the
// plain arrays everywhere and leaves out every SSE, NEON and AVX path, so
// CI can check that the renders keep their bits without them.

#if defined(DSPLIB_SCALAR_KERNELS)
// plain arrays
#elif defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define DSPLIB_FLOAT4_SSE2 1
#elif defined(__ARM_NEON) || defined(__ARM_NEON__)
#include <arm_neon.h>
#define DSPLIB_FLOAT4_NEON 1
#endif

namespace dsplib {

struct Float4 {
  static constexpr int kLanes = 4;
#if defined(DSPLIB_FLOAT4_SSE2)
  __m128 v;
  static Float4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
  static Float4 Fill(float x) { return {_mm_set1_ps(x)}; }
  void Store(float* p) const { _mm_storeu_ps(p, v); }
  friend Float4 operator+(Float4 a, Float4 b) { return {_mm_add_ps(a.v, b.v)}; }
  friend Float4 operator-(Float4 a, Float4 b) { return {_mm_sub_ps(a.v, b.v)}; }
  friend Float4 operator*(Float4 a, Float4 b) { return {_mm_mul_ps(a.v, b.v)}; }
  static void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
#elif defined(DSPLIB_FLOAT4_NEON)
  float32x4_t v;
  static Float4 Load(const float* p) { return {vld1q_f32(p)}; }
  static Float4 Fill(float x) { return {vdupq_n_f32(x)}; }
  void Store(float* p) const { vst1q_f32(p, v); }
  friend Float4 operator+(Float4 a, Float4 b) { return {vaddq_f32(a.v, b.v)}; }
  friend Float4 operator-(Float4 a, Float4 b) { return {vsubq_f32(a.v, b.v)}; }
  friend Float4 operator*(Float4 a, Float4 b) { return {vmulq_f32(a.v, b.v)}; }
  static void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const float32x4x2_t ab = vtrnq_f32(a.v, b.v);
    const float32x4x2_t cd = vtrnq_f32(c.v, d.v);
    a.v = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
    b.v = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
    c.v = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
    d.v = vcombine_f32(vget_high_f32(ab.val[1]), vget_high_f32(cd.val[1]));
  }
#else
  float v[4];
  static Float4 Load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static Float4 Fill(float x) { return {{x, x, x, x}}; }
  void Store(float* p) const {
    for (int k = 0; k < 4; ++k) p[k] = v[k];
  }
  friend Float4 operator+(Float4 a, Float4 b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
  }
  friend Float4 operator-(Float4 a, Float4 b) {
    return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
  }
  friend Float4 operator*(Float4 a, Float4 b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
  }
  static void Transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    Float4* rows[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i)
      for (int j = i + 1; j < 4; ++j) {
        const float t = rows[i]->v[j];
        rows[i]->v[j] = rows[j]->v[i];
        rows[j]->v[i] = t;
      }
  }
#endif
};

}  // namespace dsplib
