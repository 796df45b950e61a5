#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sixop/FmTables.h"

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

namespace detail {

constexpr float kTwoPow26 = 67108864.0f;
constexpr float kTwoPow31 = 2147483648.0f;

// Offset from a modulation already in the form (m + 32) * 2^26.
inline uint32_t PhaseOffset(float scaled) {
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) << 6);
}

// The same offset read straight from the float's bits, for modulations known
// to lie within +-31 cycles (operator outputs and feedback, |m| <= 4): the
// value is then at least 2^26, an integer, and its low 32 bits after the
// shift by 6 are the mantissa bits moved up by (exponent - 17).
inline uint32_t PhaseOffsetBounded(float scaled) {
  uint32_t bits;
  std::memcpy(&bits, &scaled, sizeof(bits));
  const uint32_t shift = (bits >> 23) - (127 + 26);
  return (bits << 9) << (shift & 31);
}

// The same value as dsplib::SineLookupFixedPoint, with a shorter dependency
// chain: the slope comes precomputed, and the fraction (23 significant bits,
// so exact in a float) is built from its bits instead of converted.
inline float Sine(uint32_t phase) {
  const float* entry = lut_sine_pairs + 2 * (phase >> 23);
  const uint32_t bits = 0x3f800000u | (phase & 0x007fffffu);
  float one_plus_fraction;
  std::memcpy(&one_plus_fraction, &bits, sizeof(one_plus_fraction));
  return entry[0] + entry[1] * (one_plus_fraction - 1.0f);
}

}  // namespace detail

// n chained operators, each modulating the next. modulator: -2 the first one
// reads the modulation bus, -1 it is unmodulated, k >= 0 it is modulated by
// the feedback loop fed from operator k of the chain (always the last one).
//
// Signals that only modulate are carried pre-scaled by 2^26 (and the feedback
// history by its gain as well): scaling by powers of two is exact, so this
// gives the same numbers as scaling each modulation at its use, with fewer
// steps on the serial path through a feedback chain.
template <int n, int modulator, bool additive>
void RenderOperators(Operator* ops, const float* f, const float* a,
                     float* fb_state, int fb_amount, const float* modulation,
                     float* out, size_t size) {
  using detail::kTwoPow26;
  using detail::kTwoPow31;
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
  // Operators inside the chain only modulate: carry them scaled by 2^26.
  for (int i = 0; i + 1 < n; ++i) {
    amplitude[i] *= kTwoPow26;
    amplitude_step[i] *= kTwoPow26;
  }

  // Feedback: the history kept as y * g * 2^26, g = 2^amount / 512.
  constexpr bool kFeedback = modulator >= 0;
  const int amount = fb_amount & 7;
  const float history_scale = amount > 0 ? static_cast<float>(1 << (amount + 17)) : 0.0f;
  float y1 = 0.0f, y2 = 0.0f;     // plain history, stored back at the end
  float y1s = 0.0f, y2s = 0.0f;   // scaled history
  float fb_amplitude = 0.0f, fb_step = 0.0f;
  if (kFeedback) {
    y1 = fb_state[0];
    y2 = fb_state[1];
    y1s = y1 * history_scale;
    y2s = y2 * history_scale;
    fb_amplitude = amplitude[n - 1] * history_scale;
    fb_step = amplitude_step[n - 1] * history_scale;
  }

  for (size_t s = 0; s < size; ++s) {
    float v = kTwoPow31;  // (m + 32) * 2^26
    if (modulator == -2) {
      v = (modulation[s] + 32.0f) * kTwoPow26;
    } else if (kFeedback) {
      v = (y1s + y2s) + kTwoPow31;
    }
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
      phase[i] += increment[i];
      uint32_t total = phase[i];
      if (i > 0 || modulator >= 0) {
        total += detail::PhaseOffsetBounded(v);
      } else if (modulator == -2) {
        total += detail::PhaseOffset(v);
      }
      const float sine = detail::Sine(total);
      if (i + 1 < n) {
        v = sine * amplitude[i] + kTwoPow31;
      } else {
        x = sine * amplitude[i];
        if (kFeedback) {
          y2s = y1s;
          y1s = sine * fb_amplitude;
          fb_amplitude += fb_step;
        }
      }
      amplitude[i] += amplitude_step[i];
    }
    if (kFeedback) {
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
    ops[i].amplitude = i + 1 < n ? amplitude[i] * (1.0f / kTwoPow26) : amplitude[i];
  }
  if (kFeedback) {
    fb_state[0] = y1;
    fb_state[1] = y2;
  }
}

}  // namespace fm
}  // namespace osc
