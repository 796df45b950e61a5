#pragma once

#include <cstddef>

#include "dsplib/StateVariableFilter.h"

namespace tevra {

// Applies an engine output's gain (through a peak limiter when the gain is
// negative) and, for engines that do not envelope themselves, the low-pass
// gate's filter: a two-pole state-variable low-pass with some of the dry
// signal bled back in.
class ChannelPostProcessor {
 public:
  void Process(float gain, bool bypassLpg, float frequency, float hfBleed, float* inOut,
               size_t size);

  // A channel whose gain stage has run and whose gate filter is still due.
  struct GateLane {
    ChannelPostProcessor* post;
    float* samples;
    float gain;  // what the gate gain ramps to over the block
    float hfBleed;
  };

  // The gain stage alone: the limiter, and for a bypassed gate the gain and
  // clip. Returns true when the gate filter is still due; `lane` then holds
  // it, with the filter set to `frequency`.
  bool processGain(float gain, bool bypassLpg, float frequency, float hfBleed, float* inOut,
                   size_t size, GateLane& lane);

  // The gate filters of independent channels, four side by side: the
  // recurrences are serial in time but not across channels. Every channel
  // gets exactly the samples it would get alone.
  static void ProcessGates(const GateLane* lanes, int count, size_t size);

  float limiterPeak = 0.5f;
  float previousGateGain = 0.0f;
  // Starts at cutoff 0.01 and damping 0.01, set fresh for every gated block.
  dsplib::StateVariableFilter filter;
};

}  // namespace tevra
