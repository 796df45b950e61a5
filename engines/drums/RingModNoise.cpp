/*
 * Renders a metallic noise as three square/sawtooth pairs at fixed frequencies. Each pair is
 * multiplied and the three products are summed. Each step in a waveform gets a correction split
 * between the current sample and the next; next_sample carries the second part, so the output lags
 * the phase by one sample. Frequencies and pulse widths ramp across the block from their stored
 * values. Render caches the tuning per f0, then uses the SSE2 side-by-side path when it is
 * compiled in and the block is not empty, and otherwise the scalar pairs with the two temporary
 * buffers.
 */
#include "drums/RingModNoise.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dsplib/Float4.h"

#include "dsplib/Polyblep.h"
#include "dsplib/SameBits.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

// Square and sawtooth partner of each pair, in Hz.
constexpr float kPairFrequencies[RingModNoise::kNumOscillators] = {200.0f,  7530.0f, 510.0f,
                                                                   8075.0f, 730.0f,  10500.0f};

inline float PairFrequency(float f) { return std::min(std::max(f, 0.000001f), 0.25f); }

// The pulse width stays two samples away from either end of the cycle.
inline float PairPulseWidth(float f) { return std::min(std::max(0.5f, 2.0f * f), 1.0f - 2.0f * f); }

// The phase advances by the ramped step. Crossing the width toggles high with a rising correction,
// and passing 1 wraps the phase with a falling correction, both weighted by t, the fraction of the
// step past the edge.
void RenderSquare(Oscillator& o, float frequency, float* out, size_t size) {
  dsplib::BlockRamp f(&o.frequency, frequency, size);
  dsplib::BlockRamp pw(&o.pulse_width, PairPulseWidth(frequency), size);
  float phase = o.phase;
  float next_sample = o.next_sample;
  bool high = o.high;
  for (size_t i = 0; i < size; ++i) {
    const float step = f.Next();
    const float width = pw.Next();
    phase += step;
    float this_sample = next_sample;
    next_sample = 0.0f;
    if ((phase >= width) != high) {
      // For example, phase 0.52, width 0.5 and step 0.04 give t = 0.5.
      const float t = (phase - width) / step;
      this_sample += dsplib::StepCorrectionCurrent(t);
      next_sample += dsplib::StepCorrectionFollowing(t);
      high = phase >= width;
    }
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / step;
      this_sample -= dsplib::StepCorrectionCurrent(t);
      next_sample -= dsplib::StepCorrectionFollowing(t);
      high = false;
    }
    // The level for the new phase goes into next_sample after the corrections, so it is heard one
    // sample later.
    next_sample += phase >= width ? 1.0f : 0.0f;
    // Maps the 0..1 level to -1..1.
    out[i] = 2.0f * this_sample - 1.0f;
  }
  o.phase = phase;
  o.next_sample = next_sample;
  o.high = high;
}

// Its pulse width stays at the 0.5 every allowed frequency gives it.
void RenderSawtooth(Oscillator& o, float frequency, float* out, size_t size) {
  dsplib::BlockRamp f(&o.frequency, frequency, size);
  float phase = o.phase;
  float next_sample = o.next_sample;
  for (size_t i = 0; i < size; ++i) {
    const float step = f.Next();
    phase += step;
    float this_sample = next_sample;
    float correction = 0.0f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / step;
      this_sample -= dsplib::StepCorrectionCurrent(t);
      correction = -dsplib::StepCorrectionFollowing(t);
    }
    // The naive ramp value plus any share of the wrap's correction that is left over.
    next_sample = phase + correction;
    out[i] = 2.0f * this_sample - 1.0f;
  }
  o.phase = phase;
  o.next_sample = next_sample;
}

#if defined(__SSE2__) && defined(DSPLIB_FLOAT4_SSE2)

// The three pairs side by side, one pair per lane (the fourth lane idles):
// every lane does the arithmetic of RenderSquare and RenderSawtooth, with
// each branch a select, and the products are summed in pair order.
void RenderPairsSideBySide(Oscillator* oscillators, const float (&frequencies)[6], float* out,
                           size_t size) {
  constexpr int kPairs = RingModNoise::kNumOscillators / 2;
  alignas(16) float square_phase[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float square_next[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The idle fourth lane gets a nonzero step so that its divisions stay finite; its results are
  // masked out of the edge test and never summed.
  alignas(16) float square_step[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  alignas(16) float square_step_step[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float width[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  alignas(16) float width_step[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float high[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float saw_phase[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float saw_next[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(16) float saw_step[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  alignas(16) float saw_step_step[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const float n = static_cast<float>(size);
  for (int k = 0; k < kPairs; ++k) {
    const Oscillator& square = oscillators[2 * k];
    const Oscillator& saw = oscillators[2 * k + 1];
    const float square_frequency = PairFrequency(frequencies[2 * k]);
    const float saw_frequency = PairFrequency(frequencies[2 * k + 1]);
    // As BlockRamp moves them.
    square_phase[k] = square.phase;
    square_next[k] = square.next_sample;
    square_step[k] = square.frequency;
    square_step_step[k] = (square_frequency - square.frequency) / n;
    width[k] = square.pulse_width;
    width_step[k] = (PairPulseWidth(square_frequency) - square.pulse_width) / n;
    // high is kept as an all-ones or all-zeros lane mask so that it can serve directly in xor and
    // select.
    std::memset(&high[k], square.high ? 0xff : 0, sizeof(float));
    saw_phase[k] = saw.phase;
    saw_next[k] = saw.next_sample;
    saw_step[k] = saw.frequency;
    saw_step_step[k] = (saw_frequency - saw.frequency) / n;
  }

  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 two = _mm_set1_ps(2.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 minus_half = _mm_set1_ps(-0.5f);
  const __m128 zero = _mm_setzero_ps();
  // xor with -0.0 flips the sign bit, which negates a lane.
  const __m128 sign = _mm_set1_ps(-0.0f);
  const auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  // These are the step corrections for this path: 0.5·t² for the current sample and -0.5·(1 - t)²
  // for the next.
  const auto current = [&](__m128 t) { return _mm_mul_ps(_mm_mul_ps(half, t), t); };
  const auto following = [&](__m128 t) {
    const __m128 u = _mm_sub_ps(one, t);
    return _mm_mul_ps(_mm_mul_ps(minus_half, u), u);
  };

  __m128 sq_phase = _mm_load_ps(square_phase);
  __m128 sq_next = _mm_load_ps(square_next);
  __m128 sq_step = _mm_load_ps(square_step);
  const __m128 sq_step_step = _mm_load_ps(square_step_step);
  __m128 pw = _mm_load_ps(width);
  const __m128 pw_step = _mm_load_ps(width_step);
  __m128 sq_high = _mm_load_ps(high);
  __m128 sw_phase = _mm_load_ps(saw_phase);
  __m128 sw_next = _mm_load_ps(saw_next);
  __m128 sw_step = _mm_load_ps(saw_step);
  const __m128 sw_step_step = _mm_load_ps(saw_step_step);
  alignas(16) float products[4];
  for (size_t i = 0; i < size; ++i) {
    // Square.
    sq_step = _mm_add_ps(sq_step, sq_step_step);
    pw = _mm_add_ps(pw, pw_step);
    sq_phase = _mm_add_ps(sq_phase, sq_step);
    __m128 sq_this = sq_next;
    const __m128 above = _mm_cmpge_ps(sq_phase, pw);
    // An edge occurs in lanes whose above-width result differs from the stored high state.
    const __m128 edge = _mm_xor_ps(above, sq_high);
    const __m128 sq_wrap = _mm_cmpge_ps(sq_phase, one);
    // The squares' edges are rare: without one in the three pair lanes every
    // select below keeps its old value and the two divisions are skipped.
    if ((_mm_movemask_ps(_mm_or_ps(edge, sq_wrap)) & 7) == 0) {
      // With no correction due, next is simply 1 where the phase is at or above the width and 0
      // otherwise.
      sq_next = _mm_and_ps(above, one);
    } else {
      __m128 sq_following = zero;
      const __m128 t_edge = _mm_div_ps(_mm_sub_ps(sq_phase, pw), sq_step);
      sq_this = select(edge, _mm_add_ps(sq_this, current(t_edge)), sq_this);
      sq_following = select(edge, _mm_add_ps(zero, following(t_edge)), sq_following);
      sq_high = select(edge, above, sq_high);
      // The wrap is handled after the edge, in the same order as RenderSquare.
      sq_phase = select(sq_wrap, _mm_sub_ps(sq_phase, one), sq_phase);
      const __m128 t_wrap = _mm_div_ps(sq_phase, sq_step);
      sq_this = select(sq_wrap, _mm_sub_ps(sq_this, current(t_wrap)), sq_this);
      sq_following =
          select(sq_wrap, _mm_sub_ps(sq_following, following(t_wrap)), sq_following);
      // A wrap forces the square low.
      sq_high = _mm_andnot_ps(sq_wrap, sq_high);
      sq_next = _mm_add_ps(sq_following, _mm_and_ps(_mm_cmpge_ps(sq_phase, pw), one));
    }
    const __m128 square = _mm_sub_ps(_mm_mul_ps(two, sq_this), one);

    // Sawtooth.
    sw_step = _mm_add_ps(sw_step, sw_step_step);
    sw_phase = _mm_add_ps(sw_phase, sw_step);
    __m128 sw_this = sw_next;
    const __m128 sw_wrap = _mm_cmpge_ps(sw_phase, one);
    sw_phase = select(sw_wrap, _mm_sub_ps(sw_phase, one), sw_phase);
    const __m128 t_saw = _mm_div_ps(sw_phase, sw_step);
    sw_this = select(sw_wrap, _mm_sub_ps(sw_this, current(t_saw)), sw_this);
    // The following correction is negated, matching the scalar `correction = -…`.
    const __m128 correction = select(sw_wrap, _mm_xor_ps(following(t_saw), sign), zero);
    sw_next = _mm_add_ps(sw_phase, correction);
    const __m128 saw = _mm_sub_ps(_mm_mul_ps(two, sw_this), one);

    _mm_store_ps(products, _mm_mul_ps(square, saw));
    // Adding from zero in pair order gives the same rounding as the scalar path, which accumulates
    // into a zeroed out.
    out[i] = ((0.0f + products[0]) + products[1]) + products[2];
  }

  _mm_store_ps(square_phase, sq_phase);
  _mm_store_ps(square_next, sq_next);
  _mm_store_ps(square_step, sq_step);
  _mm_store_ps(width, pw);
  _mm_store_ps(high, sq_high);
  _mm_store_ps(saw_phase, sw_phase);
  _mm_store_ps(saw_next, sw_next);
  _mm_store_ps(saw_step, sw_step);
  for (int k = 0; k < kPairs; ++k) {
    Oscillator& square = oscillators[2 * k];
    Oscillator& saw = oscillators[2 * k + 1];
    square.phase = square_phase[k];
    square.next_sample = square_next[k];
    square.frequency = square_step[k];
    square.pulse_width = width[k];
    uint32_t bits;
    std::memcpy(&bits, &high[k], sizeof(bits));
    // Any nonzero mask bits read back as high.
    square.high = bits != 0;
    saw.phase = saw_phase[k];
    saw.next_sample = saw_next[k];
    saw.frequency = saw_step[k];
  }
}

#endif

}  // namespace

void RingModNoise::Init() {
  for (Oscillator& o : oscillators_) o.Init();
  // Clearing tuned_ forces the next Render to compute the frequencies.
  tuned_ = false;
}

void RingModNoise::RenderPair(Oscillator* oscillators, const float* frequencies, float* temporary_1,
                              float* temporary_2, float* out, size_t size) {
  RenderSquare(oscillators[0], PairFrequency(frequencies[0]), temporary_1, size);
  RenderSawtooth(oscillators[1], PairFrequency(frequencies[1]), temporary_2, size);
  // The product is added into out, so out must already hold the earlier pairs or zeros.
  for (size_t i = 0; i < size; ++i) out[i] += temporary_1[i] * temporary_2[i];
}

void RingModNoise::Render(float f0, float* temporary_1, float* temporary_2, float* out,
                          size_t size) {
  // Low notes pull the whole cluster down.
  // A held note gives the same frequencies (f0 compared bit for bit).
  if (!tuned_ || !dsplib::SameBits(f0, tuned_f0_)) {
    // f0 = 0.005 gives a scale of 0.01 / 0.02 = 0.5, and the scale approaches 1 as f0 grows. The
    // listed Hz values become cycles per sample by dividing by rate_.
    const float scale = 2.0f * f0 / (2.0f * f0 + 0.01f);
    for (int k = 0; k < kNumOscillators; ++k)
      frequencies_[k] = scale * kPairFrequencies[k] / rate_;
    tuned_f0_ = f0;
    tuned_ = true;
  }
  const float (&frequencies)[kNumOscillators] = frequencies_;
#if defined(__SSE2__) && defined(DSPLIB_FLOAT4_SSE2)
  (void)temporary_1;
  (void)temporary_2;
  // An empty block skips the side-by-side path, whose ramp increments divide by the block size.
  if (size > 0) {
    RenderPairsSideBySide(oscillators_, frequencies, out, size);
    return;
  }
#endif
  // Zeroing first lets each RenderPair accumulate its product.
  std::memset(out, 0, size * sizeof(float));
  for (int pair = 0; pair < kNumOscillators / 2; ++pair)
    RenderPair(&oscillators_[2 * pair], &frequencies[2 * pair], temporary_1, temporary_2, out,
               size);
}

}  // namespace osc
