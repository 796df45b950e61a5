#pragma once

// The lane types a kernel is written over once: float (one lane, the scalar
// form), Float4 and, where GCC builds eight-lane kernels, Float8. Arithmetic
// is the types' own operators; the helpers here fill the gaps between a plain
// float and a vector, so the same template reads alike at every width.

#include "Float4.h"
#include "Float8.h"

namespace dsplib {

// x in every lane.
template <class V>
inline V Splat(float x) {
  return V::Fill(x);
}
template <>
inline float Splat<float>(float x) {
  return x;
}

// The paths this build renders with, for logs and for CI's check that each
// build runs the paths it stands for.
inline const char* KernelPaths() {
#if defined(DSPLIB_AVX_KERNELS)
  if (kHasAvx) return "eight-lane AVX and four-lane SSE2";
#endif
#if defined(DSPLIB_FLOAT4_SSE2)
  return "four-lane SSE2";
#elif defined(DSPLIB_FLOAT4_NEON)
  return "four-lane NEON";
#elif defined(DSPLIB_SCALAR_KERNELS)
  return "scalar (forced)";
#else
  return "scalar";
#endif
}

}  // namespace dsplib
