#pragma once

// GCC on x86-64 also builds eight-lane kernels; they run when the processor
// reports AVX, checked once at start-up. Other compilers and processors keep
// the four-lane kernels (SSE2, NEON or plain).

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && \
    !defined(DSPLIB_SCALAR_KERNELS)
#include <immintrin.h>
#define DSPLIB_AVX_KERNELS 1

namespace dsplib {

inline const bool kHasAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

}  // namespace dsplib
#endif
