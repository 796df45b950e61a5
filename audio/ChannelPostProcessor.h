#pragma once

#include <cstddef>

#include "engines/dsplib/StateVariableFilter.h"

namespace tevra {

// Applies an engine output's gain (through a peak limiter when the gain is
// negative) and, for engines that do not envelope themselves, the low-pass
// gate's filter: a two-pole state-variable low-pass with some of the dry
// signal bled back in.
class ChannelPostProcessor {
 public:
  void Process(float gain, bool bypassLpg, float frequency, float hfBleed, float* inOut,
               size_t size);

  float limiterPeak = 0.5f;
  float previousGateGain = 0.0f;
  // Starts at cutoff 0.01 and damping 0.01, set fresh for every gated block.
  dsplib::StateVariableFilter filter;
};

}  // namespace tevra
