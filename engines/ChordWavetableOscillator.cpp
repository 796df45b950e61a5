/*
 * Renders small wavetable oscillators whose waves are stored as running sums. Each sample reads
 * two neighbouring waves at the phase and blends them. It then takes the difference from the
 * previous read, smoothed by two one-pole filters. Render ramps frequency, amplitude and wave
 * position from their stored values to the targets that Targets derives, and keeps phase and
 * filter state between blocks. RenderFour runs four oscillators in SSE2 lanes with the same
 * arithmetic in the same order, or calls Render four times when SSE2 is not available.
 */
#include "ChordWavetableOscillator.h"

#include <algorithm>
#include <cstring>

#include "WavetableWaves.h"
#include "dsplib/Float4.h"
#include "dsplib/Ramp.h"

namespace osc {

// With 15 waves, indices up to 13 always have a next wave to blend toward. Each wave needs at
// least 129 samples, as reads reach position 128.
const int16_t* const wavetable[15] = {
    BuiltInWave(177), BuiltInWave(182), BuiltInWave(180), BuiltInWave(48),
    BuiltInWave(49),  BuiltInWave(50),  BuiltInWave(55),  BuiltInWave(167),
    BuiltInWave(166), BuiltInWave(165), BuiltInWave(164), BuiltInWave(163),
    BuiltInWave(162), BuiltInWave(161), BuiltInWave(160),
};

void ChordWavetableOscillator::Init() {
  *this = ChordWavetableOscillator();
  // The value the first read starts from (phase 0 of the first wave), so the
  // first difference is a step of the wave, not its whole running sum.
  previous_value_ = static_cast<float>(wavetable[0][0]);
}

void ChordWavetableOscillator::Targets(float frequency, float amplitude, float scan,
                                       float* targets) {
  // Clamping keeps the phase wrapping at most once a sample and keeps the division below away from
  // 0.
  const float fw = std::min(std::max(1.004f * frequency, 1e-7f), 0.25f);
  targets[0] = fw;
  // Differences of a running sum shrink with the phase step, so dividing by fw evens out the level
  // across pitch. The factor 1 - 2fw lowers it toward half at fw = 0.25. Example: fw = 0.01 gives
  // amplitude × 0.98 / 1310.72.
  targets[1] = amplitude * (1.0f - 2.0f * fw) / (131072.0f * fw);
  // Its whole part never passes 13.
  targets[2] = 13.9999f * std::min(std::max(scan, 0.0f), 1.0f);
}

void ChordWavetableOscillator::Render(float frequency, float amplitude, float scan, float* out,
                                      size_t size) {
  float targets[3];
  Targets(frequency, amplitude, scan, targets);
  // Each ramp moves in equal steps from its stored value and ends at its target; RenderFour spells
  // the same steps out.
  dsplib::BlockRamp f(&frequency_, targets[0], size);
  dsplib::BlockRamp a(&amplitude_, targets[1], size);
  dsplib::BlockRamp index(&wave_index_, targets[2], size);

  // Working copies, written back after the loop so the next block carries on from them.
  float phase = phase_;
  float lowpass = lowpass_;
  float differentiator = differentiator_;
  float previous = previous_value_;
  for (size_t n = 0; n < size; ++n) {
    const float frequency_now = f.Next();
    const float amplitude_now = a.Next();
    const float wave = index.Next();
    phase += frequency_now;
    if (phase >= 1.0f) phase -= 1.0f;
    const int i = std::min(static_cast<int>(wave), 13);
    const float u = wave - static_cast<float>(i);
    // There are 128 positions per cycle: phase 0.503 gives p = 64.384, which reads samples 64 and
    // 65 of both waves with w = 0.384.
    const float p = phase * 128.0f;
    const int pi = static_cast<int>(p);
    const float w = p - static_cast<float>(pi);
    const int16_t* wa = wavetable[i];
    const int16_t* wb = wavetable[i + 1];
    const float a0 = static_cast<float>(wa[pi]);
    const float b0 = static_cast<float>(wb[pi]);
    const float va = a0 + (static_cast<float>(wa[pi + 1]) - a0) * w;
    const float vb = b0 + (static_cast<float>(wb[pi + 1]) - b0) * w;
    const float s = va + (vb - va) * u;
    // Filter coefficient: 1, meaning no smoothing, from 1/128 cycle per sample up, and 128f below
    // that; f = 0.002 gives 0.256.
    const float c = std::min(128.0f * frequency_now, 1.0f);
    // Differencing the running sum gives back the wave; lowpass then smooths it once more.
    differentiator += c * ((s - previous) - differentiator);
    previous = s;
    lowpass += c * (differentiator - lowpass);
    out[n] += amplitude_now * lowpass;
  }
  phase_ = phase;
  lowpass_ = lowpass;
  differentiator_ = differentiator;
  previous_value_ = previous;
}

#if defined(DSPLIB_FLOAT4_SSE2)
namespace {

// Samples n and n + 1 of a wave, the first in the low half (little-endian).
inline int TwoSamples(const int16_t* at) {
  // Copies four bytes, which are two int16 samples, into one word.
  int32_t word;
  std::memcpy(&word, at, sizeof(word));
  return word;
}

}  // namespace

// Render with one oscillator per lane: the same operations in the same order
// as the scalar loop, the table reads one lane at a time. Outputs may not be
// shared (four samples of a lane are added at once).
void ChordWavetableOscillator::RenderFour(ChordWavetableOscillator* const* o,
                                          const float* frequencies, const float* amplitudes,
                                          float scan, float* const* outs, size_t size) {
  // Ramp starts, per-sample steps and filter state, with one column per lane; size 0 gives step 0.
  alignas(16) float value[3][4], step[3][4], state[4][4];
  for (int k = 0; k < 4; ++k) {
    ChordWavetableOscillator& v = *o[k];
    float targets[3];
    Targets(frequencies[k], amplitudes[k], scan, targets);
    float* ramped[3] = {&v.frequency_, &v.amplitude_, &v.wave_index_};
    for (int j = 0; j < 3; ++j) {
      value[j][k] = *ramped[j];
      step[j][k] = size == 0 ? 0.0f : (targets[j] - *ramped[j]) / static_cast<float>(size);
    }
    state[0][k] = v.phase_;
    state[1][k] = v.lowpass_;
    state[2][k] = v.differentiator_;
    state[3][k] = v.previous_value_;
  }
  __m128 f = _mm_load_ps(value[0]), a = _mm_load_ps(value[1]), index = _mm_load_ps(value[2]);
  const __m128 sf = _mm_load_ps(step[0]), sa = _mm_load_ps(step[1]), si = _mm_load_ps(step[2]);
  __m128 phase = _mm_load_ps(state[0]), lowpass = _mm_load_ps(state[1]);
  __m128 differentiator = _mm_load_ps(state[2]), previous = _mm_load_ps(state[3]);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128i thirteen = _mm_set1_epi32(13);

  const auto step_once = [&]() {
    f = _mm_add_ps(f, sf);
    a = _mm_add_ps(a, sa);
    index = _mm_add_ps(index, si);
    phase = _mm_add_ps(phase, f);
    // Subtracts 1 only in lanes that reached it, like the scalar if.
    phase = _mm_sub_ps(phase, _mm_and_ps(_mm_cmpge_ps(phase, one), one));
    __m128i i = _mm_cvttps_epi32(index);
    // SSE2 has no 32-bit integer min, so the clamp to 13 is a compare and a blend.
    const __m128i above = _mm_cmpgt_epi32(i, thirteen);
    i = _mm_or_si128(_mm_and_si128(above, thirteen), _mm_andnot_si128(above, i));
    const __m128 u = _mm_sub_ps(index, _mm_cvtepi32_ps(i));
    const __m128 p = _mm_mul_ps(phase, _mm_set1_ps(128.0f));
    const __m128i pi = _mm_cvttps_epi32(p);
    const __m128 w = _mm_sub_ps(p, _mm_cvtepi32_ps(pi));
    alignas(16) int32_t wave[4], position[4];
    // Indices go to memory so each lane can look up its own wave and position.
    _mm_store_si128(reinterpret_cast<__m128i*>(wave), i);
    _mm_store_si128(reinterpret_cast<__m128i*>(position), pi);
    // Each lane's two neighbouring samples come as one 32-bit word; the
    // words are gathered in registers and split into floats four at a time
    // (exact: every 16-bit sample is a float).
    __m128i pair_a[4], pair_b[4];
    for (int k = 0; k < 4; ++k) {
      pair_a[k] = _mm_cvtsi32_si128(TwoSamples(wavetable[wave[k]] + position[k]));
      pair_b[k] = _mm_cvtsi32_si128(TwoSamples(wavetable[wave[k] + 1] + position[k]));
    }
    const __m128i words_a = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair_a[0], pair_a[1]),
                                               _mm_unpacklo_epi32(pair_a[2], pair_a[3]));
    const __m128i words_b = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pair_b[0], pair_b[1]),
                                               _mm_unpacklo_epi32(pair_b[2], pair_b[3]));
    // Shifting left and then arithmetically right by 16 sign-extends the low half, which is sample
    // n. The arithmetic shift alone gives sample n + 1.
    const __m128 a0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(words_a, 16), 16));
    const __m128 a1 = _mm_cvtepi32_ps(_mm_srai_epi32(words_a, 16));
    const __m128 b0 = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(words_b, 16), 16));
    const __m128 b1 = _mm_cvtepi32_ps(_mm_srai_epi32(words_b, 16));
    const __m128 va = _mm_add_ps(a0, _mm_mul_ps(_mm_sub_ps(a1, a0), w));
    const __m128 vb = _mm_add_ps(b0, _mm_mul_ps(_mm_sub_ps(b1, b0), w));
    const __m128 s = _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), u));
    // The coefficient and filters work as in the scalar loop, lane by lane.
    const __m128 c = _mm_min_ps(_mm_mul_ps(_mm_set1_ps(128.0f), f), one);
    differentiator = _mm_add_ps(
        differentiator, _mm_mul_ps(c, _mm_sub_ps(_mm_sub_ps(s, previous), differentiator)));
    previous = s;
    lowpass = _mm_add_ps(lowpass, _mm_mul_ps(c, _mm_sub_ps(differentiator, lowpass)));
    return _mm_mul_ps(a, lowpass);
  };
  // Four samples of the four lanes turned into four samples per output, so
  // each output takes one four-wide add instead of four scattered ones.
  size_t n = 0;
  for (; n + 4 <= size; n += 4) {
    __m128 s0 = step_once(), s1 = step_once(), s2 = step_once(), s3 = step_once();
    // After the transpose, s0 to s3 each hold one lane's four samples in time order.
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128 rows[4] = {s0, s1, s2, s3};
    for (int k = 0; k < 4; ++k)
      _mm_storeu_ps(outs[k] + n, _mm_add_ps(_mm_loadu_ps(outs[k] + n), rows[k]));
  }
  // Up to three leftover samples go out one at a time.
  for (; n < size; ++n) {
    alignas(16) float sample[4];
    _mm_store_ps(sample, step_once());
    for (int k = 0; k < 4; ++k) outs[k][n] += sample[k];
  }

  // The ramps have reached their targets. All state goes back to its oscillator, so later blocks
  // through either path continue from it.
  _mm_store_ps(value[0], f);
  _mm_store_ps(value[1], a);
  _mm_store_ps(value[2], index);
  _mm_store_ps(state[0], phase);
  _mm_store_ps(state[1], lowpass);
  _mm_store_ps(state[2], differentiator);
  _mm_store_ps(state[3], previous);
  for (int k = 0; k < 4; ++k) {
    ChordWavetableOscillator& v = *o[k];
    v.frequency_ = value[0][k];
    v.amplitude_ = value[1][k];
    v.wave_index_ = value[2][k];
    v.phase_ = state[0][k];
    v.lowpass_ = state[1][k];
    v.differentiator_ = state[2][k];
    v.previous_value_ = state[3][k];
  }
}
#else
// Without four-lane arithmetic the oscillators take turns, block by block.
void ChordWavetableOscillator::RenderFour(ChordWavetableOscillator* const* o,
                                          const float* frequencies, const float* amplitudes,
                                          float scan, float* const* outs, size_t size) {
  for (int k = 0; k < 4; ++k) o[k]->Render(frequencies[k], amplitudes[k], scan, outs[k], size);
}
#endif

}  // namespace osc
