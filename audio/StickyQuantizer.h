#pragma once

#include <cstdint>

namespace tevra {

// Rounds a continuous control to one of a few steps, with a little hysteresis
// so that a value resting near a midpoint does not flip back and forth.
struct StickyQuantizer {
  int32_t steps;
  float hysteresis;
  float scale;
  float offset;
  int32_t last = 0;

  int32_t Process(float base, float value) {
    const float v = value * scale + offset + base;
    const float h = v > static_cast<float>(last) ? -hysteresis : hysteresis;
    const float q = v + h + 0.5f;
    // Clamp before converting: the value may come from any modulation source,
    // and a float outside the int range (or NaN) must never reach a table.
    int32_t out;
    if (!(q >= 0.0f))
      out = 0;
    else if (q >= static_cast<float>(steps))
      out = steps - 1;
    else
      out = static_cast<int32_t>(q);
    last = out;
    return out;
  }
};

}  // namespace tevra
