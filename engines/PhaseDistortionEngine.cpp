/*
 * Renders in passes of at most kMaxPass samples. Each pass runs the synced and free oscillators at
 * twice the sample rate and writes their phases into two halves of one scratch buffer. It then
 * turns each pair of oversampled cosines into one output sample: synced into out, free into aux.
 */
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
  // Four phases per output sample: two oversampled steps for each oscillator.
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
  // A quarter cycle per oversampled step is half a cycle per output sample.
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

  // Averaging each pair brings the signal back down to the output rate.
  AverageCosinePairs(synced_phases, out, size);
  AverageCosinePairs(free_phases, aux, size);
}

namespace {

inline float AverageCosinePair(const float* phases) {
  return 0.5f * (dsplib::CosineLookup(phases[0]) + dsplib::CosineLookup(phases[1]));
}

}  // namespace

// Four lookups side by side, each lane dsplib::CosineLookup's.
void PhaseDistortionEngine::AverageCosinePairs(const float* phases, float* out, size_t size) {
  size_t i = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const auto cosines = [](const float* x) {
    return dsplib::CosineLookup(dsplib::Float4::Load(x)).v;
  };
  for (; i + 4 <= size; i += 4) {
    // Eight cosines: the even lanes, each pair's first, go to first and the odd lanes to second,
    // so lane k averages sample i + k.
    const __m128 c0 = cosines(phases + 2 * i), c1 = cosines(phases + 2 * i + 4);
    const __m128 first = _mm_shuffle_ps(c0, c1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 second = _mm_shuffle_ps(c0, c1, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(out + i, _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(first, second)));
  }
#endif
  // Leftover samples, or all of them without SSE2.
  for (; i < size; ++i) out[i] = AverageCosinePair(phases + 2 * i);
}

}  // namespace osc
