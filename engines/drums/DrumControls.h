#pragma once

#include <cstdint>

#include "Engine.h"
#include "dsplib/Clamp.h"

namespace osc::drums {

// Clamp01 makes NaN 0 as well: every control ends up inside the tables it
// indexes.
using dsplib::Clamp;
using dsplib::Clamp01;

// The voice clamps the controls already; the drums index pitch-ratio tables
// with them, so they hold them to 0..1 themselves.
inline EngineParameters ClampedControls(const EngineParameters& p) {
  EngineParameters c = p;
  c.timbre = Clamp01(p.timbre);
  c.morph = Clamp01(p.morph);
  c.harmonics = Clamp01(p.harmonics);
  c.accent_level = Clamp01(p.accent_level);
  return c;
}

// Lengths in samples, truncated: 0.001 s is 48 samples at 48 kHz, 44 at 44.1.
inline int32_t SamplesIn(float seconds, float sample_rate) {
  return static_cast<int32_t>(seconds * sample_rate);
}

// The strike pulse of the resonator drums, one sample on: flat at its height,
// a step of 1 down on its last sample, then an exponential fall.
inline void AdvanceStrikePulse(int32_t& remaining, float& pulse, float height, float decay) {
  if (remaining > 0) {
    --remaining;
    pulse = remaining == 0 ? height - 1.0f : height;
  } else {
    pulse *= decay;
  }
}

inline bool IsFreeRunning(const EngineParameters& p) {
  return (p.trigger_flags & TriggerFreeRunning) != 0;
}
inline bool IsTriggered(const EngineParameters& p) { return (p.trigger_flags & TriggerEdge) != 0; }

}  // namespace osc::drums
