#include "PhaseDistortionEngine.h"

#include <algorithm>

#include "FmTables.h"
#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

namespace osc {

void PhaseDistortionEngine::Init(dsplib::BufferAllocator* allocator) {
  synced_.Init();
  free_.Init();
  phases_ = allocator->Allocate<float>(4 * kMaxPass);
}

void PhaseDistortionEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                                   size_t size, bool*) {
  RenderInPasses(this, &PhaseDistortionEngine::RenderPass, parameters, out, aux, size, kMaxPass);
}

void PhaseDistortionEngine::RenderPass(const EngineParameters& p, float* out, float* aux,
                                       size_t size) {
  const size_t steps = 2 * size;
  // Per oversampled step.
  const float carrier = 0.5f * dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float master = std::min(carrier, 0.25f);
  const float modulator = std::min(
      carrier * dsplib::PitchRatioFromSemitones(FmQuantizedRatio(p.harmonics)), 0.25f);
  const float pulse_width = 0.5f + 0.49f * p.morph;
  // Less depth for high modulators, which would alias.
  const float amount = 8.0f * p.timbre * p.timbre * (1.0f - 3.8f * modulator);

  float* synced_phases = phases_;
  float* free_phases = phases_ + steps;
  VariableShapeOscillator::RenderPair<true, false, true>(synced_, free_, master, modulator,
                                                         pulse_width, 0.0f, amount,
                                                         synced_phases, free_phases, steps);

  AverageCosinePairs(synced_phases, out, size);
  AverageCosinePairs(free_phases, aux, size);
}

namespace {

inline float AverageCosinePair(const float* phases) {
  return 0.5f * (dsplib::CosineLookup(phases[0]) + dsplib::CosineLookup(phases[1]));
}

}  // namespace

#if defined(DSPLIB_FLOAT4_SSE2)
// Four lookups side by side, each with the steps and rounding of
// dsplib::CosineLookup (floor by truncation and a correction, table reads
// lane by lane).
void PhaseDistortionEngine::AverageCosinePairs(const float* phases, float* out, size_t size) {
  const __m128 quarter = _mm_set1_ps(0.25f), one = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps(), half = _mm_set1_ps(0.5f);
  const __m128 table_size = _mm_set1_ps(512.0f);
  const auto cosines = [&](const float* x) {
    const __m128 p = _mm_add_ps(_mm_loadu_ps(x), quarter);
    __m128i i = _mm_cvttps_epi32(p);
    // Negative phases off the integers wrap by floor: one down.
    const __m128 down = _mm_and_ps(_mm_cmplt_ps(p, zero), _mm_cmpneq_ps(_mm_cvtepi32_ps(i), p));
    i = _mm_add_epi32(i, _mm_castps_si128(down));
    __m128 q = _mm_sub_ps(p, _mm_cvtepi32_ps(i));
    q = _mm_andnot_ps(_mm_cmpge_ps(q, one), q);
    const __m128 position = _mm_mul_ps(q, table_size);
    const __m128i j = _mm_cvttps_epi32(position);
    const __m128 fraction = _mm_sub_ps(position, _mm_cvtepi32_ps(j));
    alignas(16) int32_t index[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), j);
    // Built in registers: four scalar stores reread as one vector would
    // stall on store forwarding.
    const float* e0 = lut_sine + index[0];
    const float* e1 = lut_sine + index[1];
    const float* e2 = lut_sine + index[2];
    const float* e3 = lut_sine + index[3];
    const __m128 va = _mm_setr_ps(e0[0], e1[0], e2[0], e3[0]);
    const __m128 vb = _mm_setr_ps(e0[1], e1[1], e2[1], e3[1]);
    return _mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(vb, va), fraction));
  };
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const __m128 c0 = cosines(phases + 2 * i), c1 = cosines(phases + 2 * i + 4);
    const __m128 first = _mm_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 second = _mm_shuffle_ps(c0, c1, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(out + i, _mm_mul_ps(half, _mm_add_ps(first, second)));
  }
  for (; i < size; ++i) out[i] = AverageCosinePair(phases + 2 * i);
}
#else
void PhaseDistortionEngine::AverageCosinePairs(const float* phases, float* out, size_t size) {
  for (size_t i = 0; i < size; ++i) out[i] = AverageCosinePair(phases + 2 * i);
}
#endif

}  // namespace osc
