#pragma once

#include <cmath>

namespace dsplib {

// A decaying state this small is far below anything audible. Zeroing it once
// per block keeps long tails out of the subnormal range, where arithmetic is
// very slow whenever the FPU is not flushing subnormals to zero; the voice
// normally flushes, the engines must not rely on it.
constexpr float kSilentState = 1e-20f;

inline void FlushSilent(float& x) {
  if (std::fabs(x) < kSilentState) x = 0.0f;
}

template <typename... T>
inline void FlushSilent(float& x, T&... rest) {
  FlushSilent(x);
  FlushSilent(rest...);
}

}  // namespace dsplib
