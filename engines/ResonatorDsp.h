#pragma once

#include <cstddef>

#include "dsplib/Random.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// The state-variable filter step of the resonator engines, with the damping
// and the cutoff folded into one coefficient r + g; low-pass output.
inline float FoldedLowPass(dsplib::StateVariableFilter& f, float r_plus_g, float x) {
  const float hp = (x - r_plus_g * f.s1 - f.s2) * f.h;
  const float bp = f.g * hp + f.s1;
  f.s1 = f.g * hp + bp;
  const float lp = f.g * bp + f.s2;
  f.s2 = f.g * bp + lp;
  return lp;
}

// Dust, the bowing excitation: one draw u per sample; an impulse of
// scale x u / density where u < density, else silence.
inline void RenderDust(float density, float scale, float* out, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    const float u = dsplib::DrawUnitFloat();
    out[i] = scale * (u < density ? u / density : 0.0f);
  }
}

}  // namespace osc
