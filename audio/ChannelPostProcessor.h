#pragma once

#include <cstddef>

namespace tevra {

// Applies an engine output's gain (through a peak limiter when the gain is
// negative) and, for engines that do not envelope themselves, the low-pass
// gate's filter: a two-pole state-variable low-pass with some of the dry
// signal bled back in.
class ChannelPostProcessor {
 public:
  ChannelPostProcessor();

  void Process(float gain, bool bypassLpg, float frequency, float hfBleed, float* inOut,
               size_t size);

  float limiterPeak = 0.5f;
  float previousGateGain = 0.0f;
  float g;
  float r = 0.01f;
  float h;
  float state1 = 0.0f;
  float state2 = 0.0f;
};

}  // namespace tevra
