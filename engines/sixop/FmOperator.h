#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/Sine.h"

namespace osc {
namespace fm {

struct Operator {
  uint32_t phase = 0;     // 2^32 is one cycle
  float amplitude = 0.0f;  // reached at the end of the previous render

  void Reset() {
    phase = 0;
    amplitude = 0.0f;
  }
};

// Phase offset of a modulation given in cycles. The +32 keeps the product
// positive for any modulation a bus can carry; the offset wraps every cycle.
inline uint32_t PhaseModulation(float modulation) {
  const int64_t pm = static_cast<int64_t>((modulation + 32.0f) * 67108864.0f);
  return static_cast<uint32_t>(static_cast<uint64_t>(pm) << 6);
}

// n chained operators, each modulating the next. modulator: -2 the first one
// reads the modulation bus, -1 it is unmodulated, k >= 0 it is modulated by
// the feedback loop fed from operator k of the chain (always the last one).
template <int n, int modulator, bool additive>
void RenderOperators(Operator* ops, const float* f, const float* a,
                     float* fb_state, int fb_amount, const float* modulation,
                     float* out, size_t size) {
  // The note-on call renders zero samples: no steps to divide into.
  if (size == 0) return;

  uint32_t increment[n];
  uint32_t phase[n];
  float amplitude[n];
  float amplitude_step[n];
  const float one_over_size = 1.0f / static_cast<float>(size);
  for (int i = 0; i < n; ++i) {
    const float frequency = f[i] > 0.5f ? 0.5f : f[i];
    increment[i] = static_cast<uint32_t>(static_cast<int64_t>(frequency * 4294967296.0f));
    phase[i] = ops[i].phase;
    amplitude[i] = ops[i].amplitude;
    const float target = a[i] > 4.0f ? 4.0f : a[i];
    amplitude_step[i] = (target - amplitude[i]) * one_over_size;
  }

  float y1 = 0.0f;
  float y2 = 0.0f;
  float feedback_gain = 0.0f;
  if (modulator >= 0) {
    y1 = fb_state[0];
    y2 = fb_state[1];
    feedback_gain = fb_amount > 0
        ? static_cast<float>(1 << (fb_amount & 7)) / 512.0f : 0.0f;
  }

  for (size_t s = 0; s < size; ++s) {
    float m = 0.0f;
    if (modulator == -2) {
      m = modulation[s];
    } else if (modulator >= 0) {
      m = (y1 + y2) * feedback_gain;
    }
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
      phase[i] += increment[i];
      uint32_t total = phase[i];
      if (i > 0 || modulator != -1) total += PhaseModulation(m);
      x = dsplib::SineLookupFixedPoint(total) * amplitude[i];
      amplitude[i] += amplitude_step[i];
      m = x;
    }
    if (modulator >= 0) {
      y2 = y1;
      y1 = x;
    }
    if (additive) {
      out[s] += x;
    } else {
      out[s] = x;
    }
  }

  for (int i = 0; i < n; ++i) {
    ops[i].phase = phase[i];
    ops[i].amplitude = amplitude[i];
  }
  if (modulator >= 0) {
    fb_state[0] = y1;
    fb_state[1] = y2;
  }
}

}  // namespace fm
}  // namespace osc
