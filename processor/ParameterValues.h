#pragma once

#include <cmath>

namespace quorvex {

// A parameter value as a table index: truncated toward zero and kept inside
// lo..hi whatever arrives (lanes and hand-edited states can hold anything,
// NaN included).
inline int toIndex(float value, int lo, int hi) noexcept {
  if (std::isnan(value)) return lo;
  if (value <= (float)lo) return lo;
  if (value >= (float)hi) return hi;
  return (int)value;
}

inline float clampFloat(float value, float lo, float hi) noexcept {
  if (std::isnan(value)) return lo;
  return value < lo ? lo : (value > hi ? hi : value);
}

}  // namespace quorvex
