#include "GrainEngine.h"

#include <algorithm>

#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

void GrainEngine::Init(dsplib::BufferAllocator*) {
  for (auto& g : grainlets_) g.Init();
  z_.Init();
  main_filter_ = HighPass();
  aux_filter_ = HighPass();
}

namespace {
// Out of range, harmonics would read past the pitch table and could make the
// bleed -1, a division by zero; a huge morph would overflow the window's
// family index.
float ClampUnit(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
}  // namespace

float GrainEngine::SecondFormantRatio(float harmonics) {
  return dsplib::PitchRatioFromSemitones(48.0f * ClampUnit(harmonics) - 24.0f);
}

float GrainEngine::Bleed(float harmonics) {
  const float h = ClampUnit(harmonics);
  const float x = h < 0.5f ? 1.0f - 2.0f * h : 0.0f;
  return x * (2.0f - x);
}

// High notes pull the shape towards 0.33, where the window is widest.
float GrainEngine::CarrierShape(float morph, float f0) {
  return 0.33f + (ClampUnit(morph) - 0.33f) * std::max(0.0f, 1.0f - 24.0f * f0);
}

void GrainEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  if (size == 0) return;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float f1 = dsplib::NoteToCyclesPerSample(24.0f + 84.0f * p.timbre, sample_rate);
  const float f2 = f1 * SecondFormantRatio(p.harmonics);
  const float bleed = Bleed(p.harmonics);
  const float shape = CarrierShape(p.morph, f0);

  // The two grainlets always get the same carrier, so it is worked out once
  // (unless their carriers' bits ever differ).
  if (GrainletOscillator::SameCarrier(grainlets_[0], grainlets_[1])) {
    GrainletOscillator::RenderPair(grainlets_[0], grainlets_[1], f0, f1, f2, shape, bleed, out,
                                   aux, size);
  } else {
    grainlets_[0].Render(f0, f1, shape, bleed, out, size);
    grainlets_[1].Render(f0, f2, shape, bleed, aux, size);
  }

  // The grainlets' sum and both high-passes run as the Z oscillator hands
  // out its groups of samples, so the filters' dependency chains overlap its
  // work.
  const float g = dsplib::FastTanPiCoarse(0.3f * f0);
  main_filter_.Set(g);
  aux_filter_.Set(g);
  const float z_formant = dsplib::NoteToCyclesPerSample(p.pitch + 96.0f * p.timbre, sample_rate);
  ZOscillator z = z_;
#if defined(DSPLIB_FLOAT4_SSE2)
  // Both high-passes as lanes 0 (main) and 1 (aux) of one recurrence, each
  // lane with the scalar filter's operations; lanes 2 and 3 are dropped.
  const __m128 gain = _mm_set1_ps(main_filter_.g);
  const __m128 scale = _mm_set1_ps(main_filter_.inverse_one_plus_g);
  __m128 state = _mm_setr_ps(main_filter_.state, aux_filter_.state, main_filter_.state,
                             aux_filter_.state);
  const auto step = [&state, gain, scale](__m128 x, __m128 gx) {
    const __m128 v = _mm_mul_ps(_mm_add_ps(gx, state), scale);
    state = _mm_add_ps(_mm_mul_ps(gain, _mm_sub_ps(x, v)), v);
    return _mm_sub_ps(x, v);
  };
  z.Render(f0, z_formant, p.morph, p.harmonics, size,
           [&](size_t first, const float* samples, size_t count) {
             const __m128 zs = _mm_load_ps(samples);
             if (count == 4) {
               const __m128 main_in =
                   _mm_add_ps(_mm_loadu_ps(out + first), _mm_loadu_ps(aux + first));
               const __m128 lo = _mm_unpacklo_ps(main_in, zs);  // m0 z0 m1 z1
               const __m128 hi = _mm_unpackhi_ps(main_in, zs);  // m2 z2 m3 z3
               const __m128 glo = _mm_mul_ps(gain, lo);
               const __m128 ghi = _mm_mul_ps(gain, hi);
               const __m128 y0 = step(lo, glo);
               const __m128 y1 = step(_mm_movehl_ps(lo, lo), _mm_movehl_ps(glo, glo));
               const __m128 y2 = step(hi, ghi);
               const __m128 y3 = step(_mm_movehl_ps(hi, hi), _mm_movehl_ps(ghi, ghi));
               const __m128 ylo = _mm_movelh_ps(y0, y1);
               const __m128 yhi = _mm_movelh_ps(y2, y3);
               _mm_storeu_ps(out + first, _mm_shuffle_ps(ylo, yhi, _MM_SHUFFLE(2, 0, 2, 0)));
               _mm_storeu_ps(aux + first, _mm_shuffle_ps(ylo, yhi, _MM_SHUFFLE(3, 1, 3, 1)));
               return;
             }
             for (size_t k = 0; k < count; ++k) {
               const __m128 x =
                   _mm_setr_ps(out[first + k] + aux[first + k], samples[k], 0.0f, 0.0f);
               const __m128 y = step(x, _mm_mul_ps(gain, x));
               out[first + k] = _mm_cvtss_f32(y);
               aux[first + k] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 1, 1, 1)));
             }
           });
  main_filter_.state = _mm_cvtss_f32(state);
  aux_filter_.state = _mm_cvtss_f32(_mm_shuffle_ps(state, state, _MM_SHUFFLE(1, 1, 1, 1)));
#else
  // On copies, whose state the compiler can keep in registers (out and aux
  // might alias the members).
  HighPass main_filter = main_filter_;
  HighPass aux_filter = aux_filter_;
  z.Render(f0, z_formant, p.morph, p.harmonics, size,
           [&](size_t first, const float* samples, size_t count) {
             for (size_t k = 0; k < count; ++k) {
               out[first + k] = main_filter.Process(out[first + k] + aux[first + k]);
               aux[first + k] = aux_filter.Process(samples[k]);
             }
           });
  main_filter_ = main_filter;
  aux_filter_ = aux_filter;
#endif
  z_ = z;
}

}  // namespace osc
