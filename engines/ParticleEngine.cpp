/*
 * Derives one set of dust constants per call and renders all six particles through a single
 * RenderAll call, which adds their rung impulses to out, low-passes that sum at the note through
 * post_filter_ and adds the raw impulses to aux. Morph below one half brings in the reverb; above
 * it, morph raises the band-pass quality.
 */
#include "ParticleEngine.h"

#include <algorithm>
#include <cstring>

#include "dsplib/Pitch.h"

namespace osc {

namespace {
// Out of range, morph and harmonics would read past the pitch table or blow
// up the reverb's feedback.
float ClampUnit(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
}  // namespace

void ParticleEngine::Init(dsplib::BufferAllocator* allocator) {
  for (auto& particle : particles_) particle.Init();
  reverb_.Init(allocator);
  post_filter_.Init();
}

float ParticleEngine::Density(float timbre, float sample_rate) {
  // Timbre 0.5 gives note 78, and the firing probability goes as that frequency squared, over six.
  const float fd = dsplib::NoteToCyclesPerSample(60.0f + 72.0f * timbre * timbre, sample_rate);
  return fd * fd / 6.0f;
}

float ParticleEngine::Resonance(float morph) {
  const float m = ClampUnit(morph);
  // Morph 0.6 gives ratio 2 and quality 4.5; morph 1 gives 32 and 1024.5.
  if (m < 0.5f) return 1.5f;
  const float r = dsplib::PitchRatioFromSemitones(120.0f * (m - 0.5f));
  return 0.5f + r * r;
}

float ParticleEngine::ReverbAmount(float morph) {
  const float m = ClampUnit(morph);
  if (m >= 0.5f) return 0.0f;
  // Morph 0.25 gives x 0.5 and amount 0.25.
  const float x = 1.0f - 2.0f * m;
  return x * x;
}

void ParticleEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size,
                            bool*) {
  if (size == 0) return;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float density = Density(p.timbre, sample_rate);
  const float gain = 1.0f / density;
  const float h = ClampUnit(p.harmonics);
  const float spread = 48.0f * h * h;
  const float q = Resonance(p.morph);
  const bool sync = (p.trigger_flags & TriggerEdge) != 0;

  // RenderAll adds into both buffers, so they start from zero.
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  post_filter_.Set(dsplib::FastTanPiCoarse(std::min(f0, 0.49f)), 2.0f);
  Particle::RenderAll(particles_, kNumParticles, sync, density, gain, f0, spread, q, out, aux,
                      size, &post_filter_);
  if (reverb_.ready()) {
    const auto settings = ReverbAllPassNetwork::SettingsFor(ReverbAmount(p.morph));
    // Chunks of kMaxBlock samples, the last possibly shorter.
    for (size_t i = 0; i < size; i += ReverbAllPassNetwork::kMaxBlock)
      reverb_.ProcessBlock(out + i, std::min(size - i, ReverbAllPassNetwork::kMaxBlock), settings);
  }
}

}  // namespace osc
