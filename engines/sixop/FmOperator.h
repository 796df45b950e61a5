#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsplib/Float4.h"

#if defined(DSPLIB_FLOAT4_SSE2)
#define SIXOP_SSE2 1
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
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

// Phase increment of a frequency in cycles per sample (at most half a cycle).
inline uint32_t PhaseIncrement(float f) {
  const float frequency = f > 0.5f ? 0.5f : f;
  return static_cast<uint32_t>(static_cast<int64_t>(frequency * 4294967296.0f));
}

// Per-sample amplitude step of a turn of size samples towards a (at most 4).
inline float AmplitudeStep(float from, float a, size_t size) {
  const float target = a > 4.0f ? 4.0f : a;
  return (target - from) * (1.0f / static_cast<float>(size));
}

// An operator's amplitudes over a turn: ramp[s] at sample s, ramp[size] where
// the turn leaves it. Each value is the previous one plus the step, so one
// ramp is serial; the voice builds those of all its operators side by side.
constexpr size_t kMaxRampSize = 32;
constexpr size_t kRampStride = kMaxRampSize + 4;

inline void AmplitudeRamp(float from, float step, float* ramp, size_t size) {
  float amplitude = from;
  for (size_t s = 0; s <= size; ++s) {
    ramp[s] = amplitude;
    amplitude += step;
  }
}

// Eight ramps at once (size at most kMaxRampSize), each lane AmplitudeRamp's
// additions in its order. Rows of ramps may be written up to kRampStride.
inline void AmplitudeRamps8(const float* from, const float* step, float (*ramps)[kRampStride],
                            size_t size) {
#if defined(SIXOP_SSE2)
  for (int g = 0; g < 2; ++g) {
    __m128 a = _mm_loadu_ps(from + 4 * g);
    const __m128 d = _mm_loadu_ps(step + 4 * g);
    for (size_t s = 0; s <= size; s += 4) {
      __m128 r0 = a;
      __m128 r1 = _mm_add_ps(r0, d);
      __m128 r2 = _mm_add_ps(r1, d);
      __m128 r3 = _mm_add_ps(r2, d);
      a = _mm_add_ps(r3, d);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(ramps[4 * g] + s, r0);
      _mm_storeu_ps(ramps[4 * g + 1] + s, r1);
      _mm_storeu_ps(ramps[4 * g + 2] + s, r2);
      _mm_storeu_ps(ramps[4 * g + 3] + s, r3);
    }
  }
#else
  for (int k = 0; k < 8; ++k) AmplitudeRamp(from[k], step[k], ramps[k], size);
#endif
}

namespace detail {

// One operator alone over size samples, its amplitudes from a ramp; returns
// the phase where it ends. Four samples side by side: the phases are integer
// sums, the offsets and the sine exact in every lane, so each lane gives the
// scalar bits.
template <bool modulated, bool additive>
uint32_t RunSingleSse2(uint32_t phase, uint32_t increment, const float* ramp,
                       const float* modulation, float* out, size_t size) {
  size_t s = 0;
#if defined(SIXOP_SSE2)
  const __m128i lane_steps = _mm_setr_epi32(
      static_cast<int32_t>(increment), static_cast<int32_t>(2u * increment),
      static_cast<int32_t>(3u * increment), static_cast<int32_t>(4u * increment));
  for (; s + 4 <= size; s += 4) {
    __m128i total = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(phase)), lane_steps);
    phase += 4u * increment;
    if (modulated) {
      const __m128 v = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(modulation + s), _mm_set1_ps(32.0f)),
                                  _mm_set1_ps(kTwoPow26));
      total = _mm_add_epi32(total, PhaseOffset4(v));
    }
    __m128 x = _mm_mul_ps(Sine4(total), _mm_loadu_ps(ramp + s));
    if (additive) x = _mm_add_ps(_mm_loadu_ps(out + s), x);
    _mm_storeu_ps(out + s, x);
  }
#endif
  for (; s < size; ++s) {
    phase += increment;
    uint32_t total = phase;
    if (modulated) total += PhaseOffset((modulation[s] + 32.0f) * kTwoPow26);
    const float x = Sine(total) * ramp[s];
    out[s] = additive ? out[s] + x : x;
  }
  return phase;
}

#if defined(SIXOP_SSE2) && defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// GCC on x86-64 also builds eight-sample operators; they run where the
// processor reports AVX2, checked once at start-up.
#define SIXOP_AVX2 1
#define SIXOP_TARGET_AVX2 __attribute__((target("avx2")))

inline const bool kHasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// PhaseOffset4 of eight values, the same operations in every lane.
SIXOP_TARGET_AVX2 inline __m256i PhaseOffset8(__m256 scaled) {
  const __m256i q =
      _mm256_cvttps_epi32(_mm256_mul_ps(scaled, _mm256_set1_ps(1.0f / kTwoPow26)));
  const __m256 r =
      _mm256_sub_ps(scaled, _mm256_mul_ps(_mm256_cvtepi32_ps(q), _mm256_set1_ps(kTwoPow26)));
  return _mm256_slli_epi32(_mm256_cvttps_epi32(r), 6);
}

// Sine of eight phases, each lane as Sine.
SIXOP_TARGET_AVX2 inline __m256 Sine8(__m256i phase) {
  alignas(32) uint32_t index[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_srli_epi32(phase, 23));
  const auto pair = [](uint32_t i) {
    return reinterpret_cast<const __m64*>(lut_sine_pairs + 2 * i);
  };
  const __m128 zero = _mm_setzero_ps();
  const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(zero, pair(index[0])), pair(index[1]));
  const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(zero, pair(index[2])), pair(index[3]));
  const __m128 p45 = _mm_loadh_pi(_mm_loadl_pi(zero, pair(index[4])), pair(index[5]));
  const __m128 p67 = _mm_loadh_pi(_mm_loadl_pi(zero, pair(index[6])), pair(index[7]));
  const __m256 lo = _mm256_insertf128_ps(_mm256_castps128_ps256(p01), p45, 1);
  const __m256 hi = _mm256_insertf128_ps(_mm256_castps128_ps256(p23), p67, 1);
  const __m256 value = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
  const __m256 slope = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
  const __m256i bits = _mm256_or_si256(_mm256_and_si256(phase, _mm256_set1_epi32(0x007fffff)),
                                       _mm256_set1_epi32(0x3f800000));
  const __m256 fraction = _mm256_sub_ps(_mm256_castsi256_ps(bits), _mm256_set1_ps(1.0f));
  return _mm256_add_ps(value, _mm256_mul_ps(slope, fraction));
}

// RunSingleSse2 eight samples at a time; the rest of the turn as it does.
template <bool modulated, bool additive>
SIXOP_TARGET_AVX2 uint32_t RunSingleAvx2(uint32_t phase, uint32_t increment, const float* ramp,
                                         const float* modulation, float* out, size_t size) {
  size_t s = 0;
  const __m256i lane_steps = _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int32_t>(increment)),
                                                _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8));
  for (; s + 8 <= size; s += 8) {
    __m256i total =
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(phase)), lane_steps);
    phase += 8u * increment;
    if (modulated) {
      const __m256 v = _mm256_mul_ps(
          _mm256_add_ps(_mm256_loadu_ps(modulation + s), _mm256_set1_ps(32.0f)),
          _mm256_set1_ps(kTwoPow26));
      total = _mm256_add_epi32(total, PhaseOffset8(v));
    }
    __m256 x = _mm256_mul_ps(Sine8(total), _mm256_loadu_ps(ramp + s));
    if (additive) x = _mm256_add_ps(_mm256_loadu_ps(out + s), x);
    _mm256_storeu_ps(out + s, x);
  }
  // GCC leaves the upper halves dirty here (no vzeroupper before the SSE
  // code that follows), which slows every SSE instruction after it.
  _mm256_zeroupper();
  return RunSingleSse2<modulated, additive>(phase, increment, ramp + s,
                                            modulated ? modulation + s : modulation, out + s,
                                            size - s);
}
#endif

}  // namespace detail

// One operator alone, modulated by a bus or unmodulated: RunSingleSse2, or
// its eight-sample form where the processor has AVX2.
template <bool modulated, bool additive>
uint32_t RunSingle(uint32_t phase, uint32_t increment, const float* ramp,
                   const float* modulation, float* out, size_t size) {
#if defined(SIXOP_AVX2)
  if (detail::kHasAvx2) {
    return detail::RunSingleAvx2<modulated, additive>(phase, increment, ramp, modulation, out,
                                                      size);
  }
#endif
  return detail::RunSingleSse2<modulated, additive>(phase, increment, ramp, modulation, out,
                                                    size);
}

typedef uint32_t (*SingleFn)(uint32_t phase, uint32_t increment, const float* ramp,
                             const float* modulation, float* out, size_t size);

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
    for (int i = 0; i < n; ++i) {
      increment[i] = PhaseIncrement(f[i]);
      phase[i] = ops[i].phase;
      amplitude[i] = ops[i].amplitude;
      amplitude_step[i] = AmplitudeStep(amplitude[i], a[i], size);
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
    // In pieces of the ramp's length, each piece's ramp continuing the last.
    const uint32_t increment = PhaseIncrement(f[0]);
    const float step = AmplitudeStep(ops[0].amplitude, a[0], size);
    float ramp[kRampStride];
    for (size_t from = 0; from < size; from += kMaxRampSize) {
      const size_t length = size - from < kMaxRampSize ? size - from : kMaxRampSize;
      AmplitudeRamp(ops[0].amplitude, step, ramp, length);
      ops[0].phase = RunSingle<modulator == -2, additive>(
          ops[0].phase, increment, ramp, modulation + (modulator == -2 ? from : 0), out + from,
          length);
      ops[0].amplitude = ramp[length];
    }
  } else {
    FeedbackChain<n> chain;
    chain.Begin(ops, f, a, fb_state, fb_amount, size);
    chain.template Run<additive>(out, 0, size);
    chain.End(ops, fb_state);
  }
}

}  // namespace fm
}  // namespace osc
