#pragma once

#include <cstdint>

#include "dsplib/Tables.h"

namespace dsplib {

// 0 <= phase < 1.
inline float SineLookup(float phase) {
  const float x = phase * 512.0f;
  const int i = static_cast<int>(x);
  const float a = osc::lut_sine[i];
  return a + (osc::lut_sine[i + 1] - a) * (x - static_cast<float>(i));
}

// Truncation alone would leave a negative phase negative and read before the
// table, so negative phases wrap by floor; non-negative phases are unchanged.
inline float SineLookupWrapped(float phase) {
  int i = static_cast<int>(phase);
  if (phase < 0.0f && static_cast<float>(i) != phase) --i;
  float p = phase - static_cast<float>(i);
  if (p >= 1.0f) p = 0.0f;
  return SineLookup(p);
}

inline float CosineLookup(float phase) { return SineLookupWrapped(phase + 0.25f); }

// 2^32 is one cycle.
inline float SineLookupFixedPoint(uint32_t phase) {
  const uint32_t i = phase >> 23;
  const float fraction = static_cast<float>(phase << 9) * (1.0f / 4294967296.0f);
  const float a = osc::lut_sine[i];
  return a + (osc::lut_sine[i + 1] - a) * fraction;
}

}  // namespace dsplib
