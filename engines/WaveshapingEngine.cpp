/*
 * Renders two band-limited slope waves into out and aux, then reshapes them sample by sample in
 * place. RenderSlope writes the raw waves first: out gets a slope whose width follows morph, and
 * aux gets a symmetric triangle. Shape then reads those buffers. On out it crossfades two adjacent
 * transfer curves and passes the result through a fold curve. On aux it turns the triangle into a
 * sine and crossfades that toward a second, negated fold curve. Render derives the targets for
 * shape, fold gain and overtone gain, easing shape and fold gain back as the note nears half the
 * sample rate; the three ramps and both oscillator records carry over between calls. An SSE2 path
 * does the shaping four samples at a time with the same steps as the scalar loop.
 */
#include "WaveshapingEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Float4Lanes.h"
#include "WaveshapingTables.h"
#include "dsplib/Clamp.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// The corner residuals hold for a crossing inside the last sample. When the
// pulse width ramps across the phase the distance can be many samples (at low
// notes, thousands), and the polynomial would then blow up, so it is held to
// one sample.
inline float CrossingFraction(float t) { return std::min(std::max(t, 0.0f), 1.0f); }

using dsplib::Clamp;

// Pulse width kept two samples away from either end; the lower bound wins.
inline float PulseWidthFor(float target, float frequency) {
  // With f = 0.1 and a target of 0.95, the width becomes min(0.95, 0.8) = 0.8. With f = 0.25 both
  // bounds are 0.5, so the width is always 0.5.
  return std::max(std::min(target, 1.0f - 2.0f * frequency), 2.0f * frequency);
}

// Keeps the curve pair and the fold window inside their tables.
constexpr float kLastCurvePosition = 4.9999f;
// Keeps k at 512 or below, so reads of k..k+3 end at entry 515, the last of the 516.
constexpr float kLastFoldPosition = 512.9999f;

#if defined(DSPLIB_FLOAT4_SSE2)

inline __m128 Splat(float v) { return _mm_set1_ps(v); }

// Clamp for four lanes; the operand order keeps NaN passing through as the
// scalar min and max do.
inline __m128 ClampLanes(__m128 x, float lo, float hi) {
  return _mm_min_ps(Splat(hi), _mm_max_ps(Splat(lo), x));
}

// WaveshapingEngine::Waveshape for four samples.
inline __m128 WaveshapeLanes(__m128 x, __m128 shape) {
  // Keeps n at 4 or below, so curve n + 1 stays inside the six-entry table.
  const __m128 position = ClampLanes(_mm_mul_ps(shape, Splat(3.9999f)), 0.0f, kLastCurvePosition);
  const __m128i n = _mm_cvttps_epi32(position);
  const __m128 blend = _mm_sub_ps(position, _mm_cvtepi32_ps(n));
  // An x of -1, 0 or 1 gives y = 1, 128 or 255, so j + 1 stays within the 257 entries.
  const __m128 y = _mm_add_ps(_mm_mul_ps(x, Splat(127.0f)), Splat(128.0f));
  const __m128i whole = _mm_cvttps_epi32(y);
  const __m128 r = _mm_sub_ps(y, _mm_cvtepi32_ps(whole));
  alignas(16) int32_t curve[4], entry[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(curve), n);
  _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_and_si128(whole, _mm_set1_epi32(255)));
  alignas(16) float a0[4], a1[4], b0[4], b1[4];
  // SSE2 has no gather, so each lane's four table entries are fetched one by one.
  for (int l = 0; l < 4; ++l) {
    const int16_t* a = lookup_table_i16_table[curve[l]];
    const int16_t* b = lookup_table_i16_table[curve[l] + 1];
    const int j = entry[l];
    a0[l] = static_cast<float>(a[j]);
    a1[l] = static_cast<float>(a[j + 1]);
    b0[l] = static_cast<float>(b[j]);
    b1[l] = static_cast<float>(b[j + 1]);
  }
  const auto lerp = [](__m128 u, __m128 v, __m128 t) {
    return _mm_add_ps(u, _mm_mul_ps(_mm_sub_ps(v, u), t));
  };
  // Scales the 16-bit entries to the -1..1 range.
  const __m128 wa = _mm_div_ps(lerp(_mm_load_ps(a0), _mm_load_ps(a1), r), Splat(32768.0f));
  const __m128 wb = _mm_div_ps(lerp(_mm_load_ps(b0), _mm_load_ps(b1), r), Splat(32768.0f));
  return lerp(wa, wb, blend);
}

// FoldRead at four positions: four neighbours per lane, turned into columns.
inline __m128 FoldReadLanes(const float* table, const int32_t* k, __m128 q) {
  // Loads four entries from each lane's k. After the transpose, x0..x3 hold entries k..k+3 across
  // the lanes, so the cubic runs on all four lanes at once.
  __m128 x0 = _mm_loadu_ps(table + k[0]);
  __m128 x1 = _mm_loadu_ps(table + k[1]);
  __m128 x2 = _mm_loadu_ps(table + k[2]);
  __m128 x3 = _mm_loadu_ps(table + k[3]);
  _MM_TRANSPOSE4_PS(x0, x1, x2, x3);
  // c is half the slope across x1, (x2 - x0) / 2. The result is ((a q - b) q + c) q + x1, which
  // gives x1 at q = 0 and x2 at q = 1.
  const __m128 c = _mm_mul_ps(_mm_sub_ps(x2, x0), Splat(0.5f));
  const __m128 d = _mm_sub_ps(x1, x2);
  const __m128 e = _mm_add_ps(c, d);
  const __m128 a = _mm_add_ps(_mm_add_ps(e, d), _mm_mul_ps(_mm_sub_ps(x3, x1), Splat(0.5f)));
  const __m128 b = _mm_add_ps(e, a);
  const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, q), b), q), c);
  return _mm_add_ps(_mm_mul_ps(t, q), x1);
}

// The shaping loop for four samples of out (slope) and aux (triangle).
inline void ShapeLanes(float* out, float* aux, const float* shape, const float* fold_gain,
                       const float* overtone_gain) {
  const __m128 w = WaveshapeLanes(_mm_loadu_ps(out), _mm_loadu_ps(shape));
  const __m128 v = _mm_mul_ps(w, _mm_loadu_ps(fold_gain));
  // Same mapping as FoldAt, lane by lane.
  const __m128 z = ClampLanes(_mm_mul_ps(_mm_add_ps(v, Splat(0.5f)), Splat(512.0f)), 0.0f,
                              kLastFoldPosition);
  const __m128i k = _mm_cvttps_epi32(z);
  const __m128 q = _mm_sub_ps(z, _mm_cvtepi32_ps(k));
  alignas(16) int32_t entries[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(entries), k);
  _mm_storeu_ps(out, FoldReadLanes(lut_fold, entries, q));
  // Maps aux values of -1..1 onto phases 0.25..0.75, half a sine cycle.
  const __m128 sine = lanes::SineLookupWrapped(
      _mm_add_ps(_mm_mul_ps(Splat(0.25f), _mm_loadu_ps(aux)), Splat(0.5f)));
  // Flips the sign bit, which is the lane form of the scalar negation.
  const __m128 folded = _mm_xor_ps(FoldReadLanes(lut_fold_2, entries, q), Splat(-0.0f));
  // An overtone gain of 0 leaves the sine; a gain of 1 gives the negated second fold curve.
  _mm_storeu_ps(aux, _mm_add_ps(sine, _mm_mul_ps(_mm_loadu_ps(overtone_gain),
                                                 _mm_sub_ps(folded, sine))));
}

#endif

}  // namespace

// A slope change is corrected across two samples, the current one and the next. next_sample holds
// the pending part, so the output runs one sample behind the phase, and that pending part carries
// into the next block.
void RenderSlope(Oscillator& oscillator, float frequency, float pulse_width,
                 float* out, size_t size) {
  dsplib::BlockRamp frequency_ramp(&oscillator.frequency, frequency, size);
  dsplib::BlockRamp pulse_width_ramp(&oscillator.pulse_width, pulse_width, size);
  float phase = oscillator.phase;
  float next_sample = oscillator.next_sample;
  bool rising = oscillator.high;
  // The width mostly holds still over a block: its slopes are redone only
  // when it changes a bit.
  float slope_up = 0.0f, slope_down = 0.0f;
  // Holds the width's bit pattern; the check on i == 0 forces the first computation.
  uint32_t slopes_pw = 0;
  for (size_t i = 0; i < size; ++i) {
    const float f = frequency_ramp.Next();
    const float pw = pulse_width_ramp.Next();
    phase += f;
    uint32_t pw_bits;
    std::memcpy(&pw_bits, &pw, sizeof pw_bits);
    if (i == 0 || pw_bits != slopes_pw) {
      slope_up = 1.0f / pw;
      slope_down = 1.0f / (1.0f - pw);
      slopes_pw = pw_bits;
    }
    float this_sample = next_sample;
    next_sample = 0.0f;

    const bool now_rising = phase < pw;
    if (now_rising != rising) {
      // Fraction of this step since the crossing. For f = 0.01, pw = 0.5 and phase = 0.503, t =
      // 0.3. When the width ramps up past the phase the value is negative and clamps to 0.
      const float t = CrossingFraction((phase - pw) / f);
      // The change in slope per sample: for pw = 0.5 and f = 0.01 both slopes are 2, so the kink
      // is -0.04.
      const float kink = -f * (slope_up + slope_down);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      rising = now_rising;
    }

    float naive;
    // The wrap ends the fall and starts a new rise, so the kink has the opposite sign.
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = CrossingFraction(phase / f);
      const float kink = f * (slope_up + slope_down);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      rising = true;
      naive = phase * slope_up;
    } else {
      // The fall goes from 1 at phase pw to 0 at phase 1: with pw = 0.5, a phase of 0.75 gives 1 -
      // 0.25 * 2 = 0.5.
      naive = rising ? phase * slope_up : 1.0f - (phase - pw) * slope_down;
    }
    next_sample += naive;
    // Maps the 0..1 wave to -1..1.
    out[i] = 2.0f * this_sample - 1.0f;
  }
  oscillator.phase = phase;
  oscillator.next_sample = next_sample;
  oscillator.high = rising;
}

// The allocator is not used; this engine needs no buffers.
void WaveshapingEngine::Init(dsplib::BufferAllocator*) {
  slope_.Init();
  triangle_.Init();
  shape_ = 0.0f;
  fold_gain_ = 0.0f;
  overtone_gain_ = 0.0f;
}

float WaveshapingEngine::Waveshape(float x, float shape) {
  // shape = 0.5 gives position 1.99995: n = 1, blend ≈ 1, which is almost all curve 2.
  const float position = Clamp(shape * 3.9999f, 0.0f, kLastCurvePosition);
  const int n = static_cast<int>(position);
  const float blend = position - static_cast<float>(n);
  const int16_t* a = lookup_table_i16_table[n];
  const int16_t* b = lookup_table_i16_table[n + 1];

  const float y = x * 127.0f + 128.0f;
  const int whole = static_cast<int>(y);
  const int j = whole & 255;  // modulo 256, also for negative indices
  const float r = y - static_cast<float>(whole);
  const float a0 = static_cast<float>(a[j]);
  const float b0 = static_cast<float>(b[j]);
  // Each curve is read with linear interpolation between entries j and j + 1, then the two curves
  // are blended.
  const float wa = (a0 + (static_cast<float>(a[j + 1]) - a0) * r) / 32768.0f;
  const float wb = (b0 + (static_cast<float>(b[j + 1]) - b0) * r) / 32768.0f;
  return wa + (wb - wa) * blend;
}

WaveshapingEngine::FoldPosition WaveshapingEngine::FoldAt(float v) {
  // An input of 0 gives z = 256; an input of 0.49 gives z = 506.88, so k = 506 and q = 0.88.
  const float z = Clamp((v + 0.5f) * 512.0f, 0.0f, kLastFoldPosition);
  const int k = static_cast<int>(z);
  return {k, z - static_cast<float>(k)};
}

float WaveshapingEngine::FoldRead(const float* table, FoldPosition p) {
  // Interpolates between entries k + 1 and k + 2; entries k and k + 3 set the slopes.
  return dsplib::HermiteFourPoint(table[p.k], table[p.k + 1], table[p.k + 2],
                                  table[p.k + 3], p.q);
}

void WaveshapingEngine::Render(const EngineParameters& parameters, float* out,
                               float* aux, size_t size, bool*) {
  // Returns before any oscillator or ramp state is touched.
  if (size == 0) return;
  const float m = parameters.morph;
  const float h = parameters.harmonics;
  const float t = parameters.timbre;

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate);
  // The lower bound keeps the divisions by f in RenderSlope finite. The brightness estimate below
  // uses the unclamped f0.
  const float f = Clamp(f0, 0.000001f, 0.25f);
  // morph 0 gives width 0.5; morph 1 gives 0.95, within PulseWidthFor's limits.
  RenderSlope(slope_, f, PulseWidthFor(0.5f + 0.45f * m, f), out, size);
  RenderSlope(triangle_, f, PulseWidthFor(0.5f, f), aux, size);

  // Pull shape and folding back as the note's expected brightness nears
  // half the sample rate.
  const float k1 = 3.0f + 5.0f * std::fabs(m - 0.5f);
  // a1 is 1 until f0 * k1 reaches 1/32 and 0 from 0.5 on. For f0 = 0.1 and m = 1, k1 = 5.5, so f0
  // * k1 = 0.55 and a1 = 0.
  const float a1 = Clamp(1.0f - (f0 * k1 - 0.03125f) / 0.46875f, 0.0f, 1.0f);
  const float a1_cubed = a1 * a1 * a1;
  const float k2 = 3.0f + 5.0f * 2.0f * std::fabs(h - 0.5f) * a1_cubed;
  // The same fall as a1, here on f0 * k1 * k2, with k2 in 3..8. It starts at 1/24 and reaches 0 at
  // 0.5.
  const float a2 = Clamp(1.0f - (f0 * k1 * k2 - 0.0416666679f) / 0.458333343f, 0.0f, 1.0f);

  const float a2_cubed = a2 * a2 * a2;
  // Two ease-out steps: t = 0.5 gives u = 0.75 and an overtone gain of 0.9375, while t = 0 and t =
  // 1 map to 0 and 1.
  const float u = t * (2.0f - t);
  dsplib::BlockRamp shape(&shape_, 0.5f + (h - 0.5f) * a1_cubed, size);
  // The fold gain runs from 0.03 up to 0.49, reached when t and a2 are both 1.
  dsplib::BlockRamp fold_gain(&fold_gain_, 0.03f + 0.46f * t * a2_cubed, size);
  dsplib::BlockRamp overtone_gain(&overtone_gain_, u * (2.0f - u), size);

  // The ramps stay serial; the shaping runs on what they give.
  constexpr size_t kChunk = 16;
  alignas(16) float shapes[kChunk], fold_gains[kChunk], overtone_gains[kChunk];
  for (size_t i = 0; i < size; i += kChunk) {
    // The last chunk may be shorter than 16.
    const size_t n = std::min(kChunk, size - i);
    for (size_t j = 0; j < n; ++j) {
      shapes[j] = shape.Next();
      fold_gains[j] = fold_gain.Next();
      overtone_gains[j] = overtone_gain.Next();
    }
    // Overwrites the raw waves in out and aux with the engine's outputs.
    Shape(out + i, aux + i, shapes, fold_gains, overtone_gains, n);
  }
}

void WaveshapingEngine::Shape(float* out, float* aux, const float* shape,
                              const float* fold_gain, const float* overtone_gain, size_t size) {
  size_t i = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  // Four samples per step while at least four remain; the scalar loop below handles the rest, or
  // every sample without SSE2.
  for (; i + 4 <= size; i += 4)
    ShapeLanes(out + i, aux + i, shape + i, fold_gain + i, overtone_gain + i);
#endif
  for (; i < size; ++i) {
    const float w = Waveshape(out[i], shape[i]);
    const FoldPosition position = FoldAt(w * fold_gain[i]);
    out[i] = FoldRead(lut_fold, position);
    const float sine = dsplib::SineLookupWrapped(0.25f * aux[i] + 0.5f);
    aux[i] = sine + overtone_gain[i] * (-FoldRead(lut_fold_2, position) - sine);
  }
}

}  // namespace osc
