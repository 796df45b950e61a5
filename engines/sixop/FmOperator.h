#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SIXOP_SSE2 1
#endif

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

#if defined(SIXOP_SSE2)
// PhaseOffset of four values. The integer part is split at 2^26 so that it
// fits the 32-bit conversion: v = q 2^26 + r with both steps exact, and
// q 2^26 shifted by 6 vanishes modulo 2^32. Out-of-range values and NaN give
// 0, as the 64-bit conversion does.
inline __m128i PhaseOffset4(__m128 scaled) {
  const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(scaled, _mm_set1_ps(1.0f / kTwoPow26)));
  const __m128 r = _mm_sub_ps(scaled, _mm_mul_ps(_mm_cvtepi32_ps(q), _mm_set1_ps(kTwoPow26)));
  return _mm_slli_epi32(_mm_cvttps_epi32(r), 6);
}

// Sine of four phases, each lane as Sine.
inline __m128 Sine4(__m128i phase) {
  alignas(16) uint32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srli_epi32(phase, 23));
  const auto pair = [](uint32_t i) {
    return reinterpret_cast<const __m64*>(lut_sine_pairs + 2 * i);
  };
  const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[0])), pair(index[1]));
  const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(index[2])), pair(index[3]));
  const __m128 value = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
  const __m128 slope = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  const __m128i bits = _mm_or_si128(_mm_and_si128(phase, _mm_set1_epi32(0x007fffff)),
                                    _mm_set1_epi32(0x3f800000));
  const __m128 fraction = _mm_sub_ps(_mm_castsi128_ps(bits), _mm_set1_ps(1.0f));
  return _mm_add_ps(value, _mm_mul_ps(slope, fraction));
}
#endif

}  // namespace detail

// One operator alone, modulated by a bus or unmodulated: Begin with the
// block's size, Run over the block (or consecutive ranges of it), End to
// store the state.
struct SingleOperator {
  uint32_t phase = 0;
  uint32_t increment = 0;
  float amplitude = 0.0f;
  float step = 0.0f;

  void Begin(const Operator& op, float f, float a, size_t size) {
    const float one_over_size = 1.0f / static_cast<float>(size);
    const float frequency = f > 0.5f ? 0.5f : f;
    increment = static_cast<uint32_t>(static_cast<int64_t>(frequency * 4294967296.0f));
    phase = op.phase;
    amplitude = op.amplitude;
    const float target = a > 4.0f ? 4.0f : a;
    step = (target - amplitude) * one_over_size;
  }

  void End(Operator& op) const {
    op.phase = phase;
    op.amplitude = amplitude;
  }

  template <bool modulated, bool additive>
  void Run(const float* modulation, float* out, size_t from, size_t to) {
    size_t s = from;
#if defined(SIXOP_SSE2)
    // Four samples side by side: the phases are integer sums, the offsets
    // and the sine exact in every lane, so each lane gives the scalar bits.
    const __m128i lane_steps = _mm_setr_epi32(
        static_cast<int32_t>(increment), static_cast<int32_t>(2u * increment),
        static_cast<int32_t>(3u * increment), static_cast<int32_t>(4u * increment));
    for (; s + 4 <= to; s += 4) {
      __m128i total = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(phase)), lane_steps);
      phase += 4u * increment;
      if (modulated) {
        const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(modulation + s), _mm_set1_ps(32.0f)),
                                    _mm_set1_ps(detail::kTwoPow26));
        total = _mm_add_epi32(total, detail::PhaseOffset4(v));
      }
      const float a0 = amplitude;
      const float a1 = a0 + step;
      const float a2 = a1 + step;
      const float a3 = a2 + step;
      amplitude = a3 + step;
      __m128 x = _mm_mul_ps(detail::Sine4(total), _mm_setr_ps(a0, a1, a2, a3));
      if (additive) x = _mm_add_ps(_mm_loadu_ps(out + s), x);
      _mm_storeu_ps(out + s, x);
    }
#endif
    for (; s < to; ++s) {
      phase += increment;
      uint32_t total = phase;
      if (modulated) total += detail::PhaseOffset((modulation[s] + 32.0f) * detail::kTwoPow26);
      const float x = detail::Sine(total) * amplitude;
      amplitude += step;
      out[s] = additive ? out[s] + x : x;
    }
  }
};

// n chained operators, the last one feeding the loop that modulates the
// first; carries its signals pre-scaled as RenderOperators below. Serial
// from sample to sample through the loop.
template <int n>
struct FeedbackChain {
  uint32_t increment[n];
  uint32_t phase[n];
  float amplitude[n];
  float amplitude_step[n];
  float y1 = 0.0f, y2 = 0.0f;    // plain history, stored back at the end
  float y1s = 0.0f, y2s = 0.0f;  // history as y * g * 2^26, g = 2^amount / 512
  float fb_amplitude = 0.0f, fb_step = 0.0f;

  void Begin(const Operator* ops, const float* f, const float* a, const float* fb_state,
             int fb_amount, size_t size) {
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
      amplitude[i] *= detail::kTwoPow26;
      amplitude_step[i] *= detail::kTwoPow26;
    }
    const int amount = fb_amount & 7;
    const float history_scale = amount > 0 ? static_cast<float>(1 << (amount + 17)) : 0.0f;
    y1 = fb_state[0];
    y2 = fb_state[1];
    y1s = y1 * history_scale;
    y2s = y2 * history_scale;
    fb_amplitude = amplitude[n - 1] * history_scale;
    fb_step = amplitude_step[n - 1] * history_scale;
  }

  template <bool additive>
  void Run(float* out, size_t from, size_t to) {
    size_t s = from;
#if defined(SIXOP_SSE2)
    // Stored four at a time, as the operators reading the bus load them: a
    // wide load of four fresh narrow stores would wait for them to retire.
    for (; s + 4 <= to; s += 4) {
      const float x0 = Step();
      const float x1 = Step();
      const float x2 = Step();
      const float x3 = Step();
      __m128 x = _mm_setr_ps(x0, x1, x2, x3);
      if (additive) x = _mm_add_ps(_mm_loadu_ps(out + s), x);
      _mm_storeu_ps(out + s, x);
    }
#endif
    for (; s < to; ++s) {
      const float x = Step();
      out[s] = additive ? out[s] + x : x;
    }
  }

  // One sample through the chain; returns the last operator's output.
  float Step() {
    float v = (y1s + y2s) + detail::kTwoPow31;  // (m + 32) * 2^26
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
      phase[i] += increment[i];
      const float sine = detail::Sine(phase[i] + detail::PhaseOffsetBounded(v));
      if (i + 1 < n) {
        v = sine * amplitude[i] + detail::kTwoPow31;
      } else {
        x = sine * amplitude[i];
        y2s = y1s;
        y1s = sine * fb_amplitude;
        fb_amplitude += fb_step;
      }
      amplitude[i] += amplitude_step[i];
    }
    y2 = y1;
    y1 = x;
    return x;
  }

  void End(Operator* ops, float* fb_state) const {
    for (int i = 0; i < n; ++i) {
      ops[i].phase = phase[i];
      ops[i].amplitude = i + 1 < n ? amplitude[i] * (1.0f / detail::kTwoPow26) : amplitude[i];
    }
    fb_state[0] = y1;
    fb_state[1] = y2;
  }
};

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
  static_assert((n == 1 && modulator < 0) || modulator == n - 1,
                "operators alone or a chain closed by its feedback loop");
  // The note-on call renders zero samples: no steps to divide into.
  if (size == 0) return;
  if constexpr (modulator < 0) {
    SingleOperator op;
    op.Begin(ops[0], f[0], a[0], size);
    op.Run<modulator == -2, additive>(modulation, out, 0, size);
    op.End(ops[0]);
  } else {
    FeedbackChain<n> chain;
    chain.Begin(ops, f, a, fb_state, fb_amount, size);
    chain.template Run<additive>(out, 0, size);
    chain.End(ops, fb_state);
  }
}

}  // namespace fm
}  // namespace osc
