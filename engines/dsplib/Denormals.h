#pragma once

#include <cmath>

namespace dsplib {

// Long decays (feedback loops, high-Q resonators, envelopes) would otherwise
// creep through the subnormal range, where every operation costs many times
// more unless the thread flushes to zero; the voice does, but the engines
// must not rely on it. Values this small are ~400 dB below full scale, so
// setting them to exactly 0 is inaudible and keeps the result the same with
// and without flush-to-zero.
constexpr float kQuietThreshold = 1e-20f;

inline float FlushQuiet(float x) { return std::fabs(x) < kQuietThreshold ? 0.0f : x; }

// Any number of states in place.
template <typename... T>
inline void FlushQuietInPlace(float& x, T&... rest) {
  x = FlushQuiet(x);
  ((rest = FlushQuiet(rest)), ...);
}

}  // namespace dsplib
