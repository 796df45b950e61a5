#pragma once

#include "Lanes.h"

namespace dsplib {

inline float SoftSaturate(float x) {
  if (x < -3.0f) return -1.0f;
  if (x > 3.0f) return 1.0f;
  const float x2 = x * x;
  return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// Reads entries i and i + 1: tables read up to their last entry are padded
// with one extra copy of it.
inline float TableLerp(const float* table, float index) {
  const int i = static_cast<int>(index);
  const float a = table[i];
  return a + (table[i + 1] - a) * (index - static_cast<float>(i));
}

// Value between x1 and x2, 0 <= t < 1; in every lane for a lane type.
template <class V>
inline V HermiteFourPoint(V x0, V x1, V x2, V x3, V t) {
  const V half = Splat<V>(0.5f);
  const V c = (x2 - x0) * half;
  const V d = x1 - x2;
  const V e = c + d;
  const V a = e + d + (x3 - x1) * half;
  const V b = e + a;
  return ((a * t - b) * t + c) * t + x1;
}

}  // namespace dsplib
