/*
 * Renders divide-down oscillators. A master phase runs from 0 to 8 at the master frequency and
 * feeds four sawtooth waves with periods of 8, 4, 2 and 1 of its units, weighted by per-saw
 * amplitudes. Targets turns a voice frequency and a registration into those amplitudes and the
 * master frequency, moving the registration up an octave for each halving of the master.
 * RenderRamped ramps both across the block and spreads each saw's drop over two samples, so the
 * output lags by one sample. RenderFour and RenderFourRamped do the same for four oscillators in
 * SSE2 lanes, and SettleAmplitudes follows each render.
 */
#include "DivideDownOscillator.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Denormals.h"
#include "dsplib/Float4.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

// Row i = floor(x) is capped at num_rows - 2 so that i + 1 stays in the table, and x must not be
// below 0. Example: x = 3.99 gives 0.01 of row 3 plus 0.99 of row 4.
void DivideDownOscillator::InterpolateRegistration(const float (*rows)[6], int num_rows, float x,
                                                   float* registration) {
  const int i = std::min(static_cast<int>(x), num_rows - 2);
  const float u = x - static_cast<float>(i);
  for (int j = 0; j < 6; ++j) registration[j] = rows[i][j] + (rows[i + 1][j] - rows[i][j]) * u;
  // The saw at 8x is always silent in an interpolated registration.
  registration[6] = 0.0f;
}

bool DivideDownOscillator::Targets(float frequency, float gain, const float* registration,
                                   float* targets, float* fm) {
  // The master starts at 8 times the voice, so its period-1 saw sounds at 8x. Each halving needed
  // to stay at or under 0.5 cycle per sample moves the registration two columns up, which is one
  // octave. Example: f = 0.1 gives 0.8, halved once to 0.4, shift 2.
  float master = 8.0f * frequency;
  int shift = 0;
  while (master > 0.5f) {
    master *= 0.5f;
    shift += 2;
  }
  // Shift 8 comes only for f above 0.5 cycle per sample.
  if (shift > 6) return false;

  float g[kNumRegistrations];
  // With shift 2, the note's saw lands on the 1/4 divider, which now sounds the note, and
  // registration[5] and [6] fall off the top.
  for (int j = 0; j < kNumRegistrations; ++j) g[j] = j >= shift ? registration[j - shift] : 0.0f;
  // Each square becomes twice its octave's saw minus the next saw up. A pure square at the note, g
  // = {0, 1, 0, ...}, gives {2G, -G, 0, 0}.
  targets[0] = (g[0] + 2.0f * g[1]) * gain;
  targets[1] = (g[2] - g[1] + 2.0f * g[3]) * gain;
  targets[2] = (g[4] - g[3] + 2.0f * g[5]) * gain;
  targets[3] = (g[6] - g[5]) * gain;
  *fm = master;
  return true;
}

// A ramp to 0 ends within rounding of 0 and, block after block, would linger
// in denormals; settle it on 0.
void DivideDownOscillator::SettleAmplitudes(const float* targets) {
  for (int k = 0; k < 4; ++k)
    if (targets[k] == 0.0f) dsplib::FlushQuietInPlace(amplitude_[k]);
}

void DivideDownOscillator::Render(float frequency, float gain, const float* registration,
                                  float* out, size_t size) {
  float targets[4];
  float fm;
  // A note that fails Targets adds nothing and leaves phase, ramps and the pending sample as they
  // were.
  if (!Targets(frequency, gain, registration, targets, &fm)) return;
  RenderRamped(targets, fm, out, size);
  SettleAmplitudes(targets);
}

void DivideDownOscillator::RenderFour(DivideDownOscillator* oscillators, const float* frequencies,
                                      const float* gains, const float* registration,
                                      float* const* outs, size_t size) {
  DivideDownOscillator* const four[4] = {&oscillators[0], &oscillators[1], &oscillators[2],
                                         &oscillators[3]};
  RenderFour(four, frequencies, gains, registration, outs, size);
}

void DivideDownOscillator::RenderFour(DivideDownOscillator* const* oscillators,
                                      const float* frequencies, const float* gains,
                                      const float* registration, float* const* outs,
                                      size_t size) {
  float targets[4][4];
  float fm[4];
  bool all = true;
  for (int k = 0; k < 4; ++k)
    all = Targets(frequencies[k], gains[k], registration, targets[k], &fm[k]) && all;
  if (all) {
    RenderFourRamped(oscillators, targets, fm, outs, size);
    for (int k = 0; k < 4; ++k) oscillators[k]->SettleAmplitudes(targets[k]);
    return;
  }
  // A note too high to render leaves its oscillator standing still.
  for (int k = 0; k < 4; ++k)
    oscillators[k]->Render(frequencies[k], gains[k], registration, outs[k], size);
}

void DivideDownOscillator::RenderRamped(const float* targets, float fm, float* out, size_t size) {
  dsplib::BlockRamp a0(&amplitude_[0], targets[0], size);
  dsplib::BlockRamp a1(&amplitude_[1], targets[1], size);
  dsplib::BlockRamp a2(&amplitude_[2], targets[2], size);
  dsplib::BlockRamp a3(&amplitude_[3], targets[3], size);
  dsplib::BlockRamp master(&master_frequency_, fm, size);

  float phase = master_phase_;
  float next = next_sample_;
  int32_t last = last_integer_;
  for (size_t i = 0; i < size; ++i) {
    const float v0 = a0.Next();
    const float v1 = a1.Next();
    const float v2 = a2.Next();
    const float v3 = a3.Next();
    const float f = master.Next();
    // The sample going out now was finished in the last iteration. next collects this sample's
    // saws and the after-edge half of any correction.
    float current = next;
    next = 0.0f;
    phase += f;
    // The master stays at or under 0.5, so the phase crosses at most one integer per sample and n
    // != last catches every edge.
    int32_t n = static_cast<int32_t>(phase);
    if (n != last) {
      // n reaches 8 only as the phase passes 8, so last is never 8. Example: 7.9 + 0.3 = 8.2 wraps
      // to 0.2, giving n = 0, and all four saws drop.
      const bool wrapped = n == 8;
      if (wrapped) {
        phase -= 8.0f;
        n = 0;
      }
      // Every divider whose output falls at this edge drops by its height.
      float d = v3;
      // The period-2 saw drops at even n, the period-4 saw at multiples of 4, and the period-8 saw
      // only at the wrap.
      if ((n & 1) == 0) d += v2;
      if ((n & 3) == 0) d += v1;
      if (wrapped) d += v0;
      d = -d;
      if (d != 0.0f) {
        // This is the fraction of a sample since the edge: the wrap above gives 0.2 / 0.3 ≈ 0.67.
        // The four-lane path writes the two halves as 0.5 t² and -0.5 (1 - t)².
        const float t = (phase - static_cast<float>(n)) / f;
        current += d * dsplib::StepCorrectionCurrent(t);
        next += d * dsplib::StepCorrectionFollowing(t);
      }
      last = n;
    }
    // Doubled, each saw spans -1..1 times its amplitude.
    out[i] += 2.0f * current;
    // Sawtooth waves of 1/8, 1/4, 1/2 and 1 times the master, each -0.5..0.5.
    next = next + v0 * (phase - 4.0f) / 8.0f + v1 * (phase - static_cast<float>(n & 4) - 2.0f) / 4.0f +
           v2 * (phase - static_cast<float>(n & 6) - 1.0f) / 2.0f +
           v3 * (phase - static_cast<float>(n) - 0.5f);
  }
  master_phase_ = phase;
  next_sample_ = next;
  last_integer_ = last;
}

#if defined(DSPLIB_FLOAT4_SSE2)
// RenderRamped with one oscillator per lane: the edge branch becomes lane
// masks, and every lane takes the same operations in the same order as the
// scalar loop (division by 8, 4 and 2 as exact products).
void DivideDownOscillator::RenderFourRamped(DivideDownOscillator* const* o,
                                            const float (*targets)[4],
                                            const float* fm, float* const* outs, size_t size) {
  // The staging arrays are unaligned, hence the unaligned loads and stores; only last_in is
  // aligned, for its integer load.
  float value[5][4], step[5][4];
  float phase_in[4], next_in[4];
  alignas(16) int32_t last_in[4];
  for (int k = 0; k < 4; ++k) {
    DivideDownOscillator& v = *o[k];
    for (int j = 0; j < 5; ++j) {
      float* state = j < 4 ? &v.amplitude_[j] : &v.master_frequency_;
      const float target = j < 4 ? targets[k][j] : fm[k];
      value[j][k] = *state;
      step[j][k] = size == 0 ? 0.0f : (target - *state) / static_cast<float>(size);
    }
    phase_in[k] = v.master_phase_;
    next_in[k] = v.next_sample_;
    last_in[k] = v.last_integer_;
  }
  __m128 a0 = _mm_loadu_ps(value[0]), a1 = _mm_loadu_ps(value[1]);
  __m128 a2 = _mm_loadu_ps(value[2]), a3 = _mm_loadu_ps(value[3]);
  __m128 master = _mm_loadu_ps(value[4]);
  const __m128 s0 = _mm_loadu_ps(step[0]), s1 = _mm_loadu_ps(step[1]);
  const __m128 s2 = _mm_loadu_ps(step[2]), s3 = _mm_loadu_ps(step[3]);
  const __m128 s4 = _mm_loadu_ps(step[4]);
  __m128 phase = _mm_loadu_ps(phase_in);
  __m128 next = _mm_loadu_ps(next_in);
  __m128i last = _mm_load_si128(reinterpret_cast<const __m128i*>(last_in));

  const __m128 zero = _mm_setzero_ps();
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128i one = _mm_set1_epi32(1), three = _mm_set1_epi32(3);
  const __m128i four = _mm_set1_epi32(4), six = _mm_set1_epi32(6), eight = _mm_set1_epi32(8);
  const auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  const auto is_zero = [](__m128i x) {
    return _mm_castsi128_ps(_mm_cmpeq_epi32(x, _mm_setzero_si128()));
  };

  const auto step_once = [&]() {
    a0 = _mm_add_ps(a0, s0);
    a1 = _mm_add_ps(a1, s1);
    a2 = _mm_add_ps(a2, s2);
    a3 = _mm_add_ps(a3, s3);
    master = _mm_add_ps(master, s4);
    __m128 current = next;
    phase = _mm_add_ps(phase, master);
    __m128i n = _mm_cvttps_epi32(phase);
    const __m128 no_edge = _mm_castsi128_ps(_mm_cmpeq_epi32(n, last));
    // Most samples have no edge in any lane: the correction below would
    // leave current as it is and next at +0, so skip it.
    if (_mm_movemask_ps(no_edge) == 0xF) {
      next = zero;
    } else {
      // Only an edge lane can show n = 8, so the wrap touches no other lane.
      const __m128i wrapped_i = _mm_cmpeq_epi32(n, eight);
      const __m128 wrapped = _mm_castsi128_ps(wrapped_i);
      phase = select(wrapped, _mm_sub_ps(phase, _mm_set1_ps(8.0f)), phase);
      n = _mm_andnot_si128(wrapped_i, n);
      __m128 d = a3;
      // These are the same sums in the same order as the scalar ifs; where a saw does not drop, d
      // stays as it was.
      d = select(is_zero(_mm_and_si128(n, one)), _mm_add_ps(d, a2), d);
      d = select(is_zero(_mm_and_si128(n, three)), _mm_add_ps(d, a1), d);
      d = select(wrapped, _mm_add_ps(d, a0), d);
      d = _mm_xor_ps(d, sign);
      // Selects edge lanes with a nonzero drop, as the scalar d != 0 test does. t is computed in
      // every lane but kept only in these.
      const __m128 corrected = _mm_andnot_ps(no_edge, _mm_cmpneq_ps(d, zero));
      const __m128 t = _mm_div_ps(_mm_sub_ps(phase, _mm_cvtepi32_ps(n)), master);
      const __m128 u = _mm_sub_ps(_mm_set1_ps(1.0f), t);
      const __m128 scc = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), t), t);
      const __m128 scf = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(-0.5f), u), u);
      current = select(corrected, _mm_add_ps(current, _mm_mul_ps(d, scc)), current);
      // Other lanes get +0, like the scalar's next = 0. Adding d × scf to 0 repeats the scalar's
      // += so that the bits match.
      next = _mm_and_ps(corrected, _mm_add_ps(zero, _mm_mul_ps(d, scf)));
      // Lanes without an edge already hold n == last.
      last = n;
    }
    const __m128 nf = _mm_cvtepi32_ps(n);

    const __m128 saw0 = _mm_mul_ps(_mm_mul_ps(a0, _mm_sub_ps(phase, _mm_set1_ps(4.0f))),
                                   _mm_set1_ps(0.125f));
    const __m128 saw1 = _mm_mul_ps(
        _mm_mul_ps(a1, _mm_sub_ps(_mm_sub_ps(phase, _mm_cvtepi32_ps(_mm_and_si128(n, four))),
                                  _mm_set1_ps(2.0f))),
        _mm_set1_ps(0.25f));
    const __m128 saw2 = _mm_mul_ps(
        _mm_mul_ps(a2, _mm_sub_ps(_mm_sub_ps(phase, _mm_cvtepi32_ps(_mm_and_si128(n, six))),
                                  _mm_set1_ps(1.0f))),
        _mm_set1_ps(0.5f));
    const __m128 saw3 = _mm_mul_ps(a3, _mm_sub_ps(_mm_sub_ps(phase, nf), _mm_set1_ps(0.5f)));
    next = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(next, saw0), saw1), saw2), saw3);
    return _mm_mul_ps(_mm_set1_ps(2.0f), current);
  };
  // Four samples of the four lanes turned into four samples per output, one
  // four-wide add each; outputs are added in lane order, so they may be
  // shared.
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    __m128 r0 = step_once(), r1 = step_once(), r2 = step_once(), r3 = step_once();
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    const __m128 rows[4] = {r0, r1, r2, r3};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_ps(outs[k] + i, _mm_add_ps(_mm_loadu_ps(outs[k] + i), rows[k]));
  }
  for (; i < size; ++i) {
    alignas(16) float twice[4];
    _mm_store_ps(twice, step_once());
    for (int k = 0; k < 4; ++k) outs[k][i] += twice[k];
  }

  float out_value[5][4];
  _mm_storeu_ps(out_value[0], a0);
  _mm_storeu_ps(out_value[1], a1);
  _mm_storeu_ps(out_value[2], a2);
  _mm_storeu_ps(out_value[3], a3);
  _mm_storeu_ps(out_value[4], master);
  _mm_storeu_ps(phase_in, phase);
  _mm_storeu_ps(next_in, next);
  _mm_store_si128(reinterpret_cast<__m128i*>(last_in), last);
  for (int k = 0; k < 4; ++k) {
    DivideDownOscillator& v = *o[k];
    for (int j = 0; j < 4; ++j) v.amplitude_[j] = out_value[j][k];
    v.master_frequency_ = out_value[4][k];
    v.master_phase_ = phase_in[k];
    v.next_sample_ = next_in[k];
    v.last_integer_ = last_in[k];
  }
}
#else
// Without four-lane arithmetic the oscillators take turns, block by block.
void DivideDownOscillator::RenderFourRamped(DivideDownOscillator* const* o,
                                            const float (*targets)[4],
                                            const float* fm, float* const* outs, size_t size) {
  for (int k = 0; k < 4; ++k) o[k]->RenderRamped(targets[k], fm[k], outs[k], size);
}
#endif

}  // namespace osc
