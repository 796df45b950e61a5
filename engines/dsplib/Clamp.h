#pragma once

#include <algorithm>

namespace dsplib {

// Controls reach the engines as modulation left them. Clamp passes NaN
// through; Clamp01 turns it into 0 as well, for controls that index tables.
inline float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

inline float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace dsplib
