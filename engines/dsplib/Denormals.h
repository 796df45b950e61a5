#pragma once

#include <cmath>

namespace dsplib {

// Long decays (feedback loops, high-Q resonators) would otherwise creep
// through the subnormal range, where every operation costs many times more
// unless the thread flushes to zero. Values this small are ~400 dB below full
// scale, so setting them to exactly 0 is inaudible and keeps the result the
// same with and without flush-to-zero.
constexpr float kQuietThreshold = 1e-20f;

inline float FlushQuiet(float x) { return std::fabs(x) < kQuietThreshold ? 0.0f : x; }

inline void FlushQuietInPlace(float& x) { x = FlushQuiet(x); }

}  // namespace dsplib
