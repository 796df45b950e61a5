#pragma once

#include <cstddef>

#include "Engine.h"
#include "Particle.h"
#include "ReverbAllPassNetwork.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Six particles of dust ringing band-passes around the note, low-passed at
// the note and sent through an all-pass reverb (morph below one half) or
// rung harder (morph above). Main: the filtered dust; aux: the raw impulses.
class ParticleEngine : public Engine {
 public:
  static constexpr int kNumParticles = 6;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override { reverb_.Reset(); }
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Firing probability per particle and sample.
  static float Density(float timbre, float sample_rate);
  // Band-pass quality.
  static float Resonance(float morph);
  // Reverb amount a: feedback 0.25 + 0.5 a, mix 0.8 a^2.
  static float ReverbAmount(float morph);

  const Particle& particle(int i) const { return particles_[i]; }
  const ReverbAllPassNetwork& reverb() const { return reverb_; }
  const dsplib::StateVariableFilter& post_filter() const { return post_filter_; }

 private:
  Particle particles_[kNumParticles];
  ReverbAllPassNetwork reverb_;
  dsplib::StateVariableFilter post_filter_;
};

}  // namespace osc
