#include "PhaseDistortionEngine.h"

#include <algorithm>

#include "FmTables.h"
#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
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
  synced_.Render<true, true>(master, modulator, pulse_width, 0.0f, amount, synced_phases, steps);
  free_.Render<false, true>(master, modulator, pulse_width, 0.0f, amount, free_phases, steps);

  for (size_t i = 0; i < size; ++i) {
    out[i] = 0.5f * (dsplib::CosineLookup(synced_phases[2 * i]) +
                     dsplib::CosineLookup(synced_phases[2 * i + 1]));
    aux[i] = 0.5f * (dsplib::CosineLookup(free_phases[2 * i]) +
                     dsplib::CosineLookup(free_phases[2 * i + 1]));
  }
}

}  // namespace osc
