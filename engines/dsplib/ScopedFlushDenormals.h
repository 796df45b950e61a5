#pragma once

#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace dsplib {

// Sets (by default) or clears flushing of denormal results and inputs to zero
// while in scope: flush-to-zero and denormals-are-zero on x86-64, FZ on arm64.
// The voice renders with them set; tests and benchmarks use this to render
// the way it does, or to show that an engine does not depend on it.
class ScopedFlushDenormals {
 public:
#if defined(__SSE__) || defined(__x86_64__) || defined(__aarch64__)
  static constexpr bool kSupported = true;
#else
  static constexpr bool kSupported = false;
#endif

  explicit ScopedFlushDenormals(bool on = true) {
#if defined(__SSE__) || defined(__x86_64__)
    constexpr unsigned kFtzDaz = 0x8040u;
    const unsigned csr = _mm_getcsr();
    saved_ = csr;
    _mm_setcsr(on ? (csr | kFtzDaz) : (csr & ~kFtzDaz));
#elif defined(__aarch64__)
    constexpr uint64_t kFz = uint64_t{1} << 24;
    uint64_t fpcr;
    asm volatile("mrs %0, fpcr" : "=r"(fpcr));
    saved_ = fpcr;
    fpcr = on ? (fpcr | kFz) : (fpcr & ~kFz);
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
#else
    (void)on;
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(static_cast<unsigned>(saved_));
#elif defined(__aarch64__)
    const uint64_t fpcr = saved_;
    asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  uint64_t saved_ = 0;
};

}  // namespace dsplib
