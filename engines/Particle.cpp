#include "Particle.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Pitch.h"

namespace osc {

float Particle::FirstThreshold(bool sync, float density) {
  const uint32_t word = dsplib::DrawWord();
  return sync ? density : static_cast<float>(word) * (1.0f / 4294967296.0f);
}

Particle::Tuning Particle::DrawTuning(const Block& block) {
  const float v = dsplib::DrawUnitFloat();
  const float fp = std::min(
      0.25f, block.frequency * dsplib::PitchRatioFromSemitones(block.spread * (2.0f * v - 1.0f)));
  return {dsplib::FastTanPiCoarse(fp), 1.0f / block.q,
          0.5f / std::sqrt(fp * block.q * std::sqrt(block.density))};
}

void Particle::RenderBlock(bool sync, const Block& block, float* out, float* aux, size_t size) {
  float threshold = FirstThreshold(sync, block.density);
  bool tuned = false;
  for (size_t i = 0; i < size; ++i) {
    const bool was_tuned = tuned;
    Tuning t;
    const float amplitude = Fire(&threshold, &tuned, block, &t);
    if (tuned != was_tuned) Apply(t);
    aux[i] += amplitude;
    out[i] += Ring(amplitude);
  }
}

void Particle::RenderAll(Particle* particles, int count, bool sync, float density, float gain,
                         float frequency, float spread, float q, float* out, float* aux,
                         size_t size) {
  const Block block{density, gain, frequency, spread, q};
  if (size > kMaxInterleavedBlock || count > kMaxInterleavedParticles) {
    for (int k = 0; k < count; ++k) particles[k].RenderBlock(sync, block, out, aux, size);
    return;
  }
  float amplitudes[kMaxInterleavedParticles][kMaxInterleavedBlock];
  size_t retune_at[kMaxInterleavedParticles];
  Tuning tunings[kMaxInterleavedParticles];
  for (int k = 0; k < count; ++k) {
    float threshold = FirstThreshold(sync, block.density);
    bool tuned = false;
    retune_at[k] = size;
    for (size_t i = 0; i < size; ++i) {
      const bool was_tuned = tuned;
      amplitudes[k][i] = Fire(&threshold, &tuned, block, &tunings[k]);
      if (tuned != was_tuned) retune_at[k] = i;
      aux[i] += amplitudes[k][i];
    }
  }
  for (size_t i = 0; i < size; ++i)
    for (int k = 0; k < count; ++k) {
      if (retune_at[k] == i) particles[k].Apply(tunings[k]);
      out[i] += particles[k].Ring(amplitudes[k][i]);
    }
}

}  // namespace osc
