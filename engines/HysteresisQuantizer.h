#pragma once

#include <cstdint>

namespace osc {

// Rounds a control to one of a few steps, with hysteresis so that a value
// resting near a midpoint does not flip between two steps. Moving up from
// step q needs value * scale + offset to pass q + 0.5 + hysteresis.
struct HysteresisQuantizer {
  int32_t steps = 1;
  float hysteresis = 0.0f;
  float scale = 1.0f;
  float offset = 0.0f;
  int32_t index = 0;

  void Init(int32_t num_steps, float hysteresis_amount, float value_scale, float value_offset) {
    steps = num_steps;
    hysteresis = hysteresis_amount;
    scale = value_scale;
    offset = value_offset;
    index = 0;
  }

  int32_t Process(float value) {
    float v = value * scale + offset;
    v += v > static_cast<float>(index) ? -hysteresis : hysteresis;
    const float q = v + 0.5f;
    // Clamped before the conversion: NaN and huge values never reach a table.
    if (!(q >= 1.0f))
      index = 0;
    else if (q >= static_cast<float>(steps))
      index = steps - 1;
    else
      index = static_cast<int32_t>(q);
    return index;
  }
};

}  // namespace osc
