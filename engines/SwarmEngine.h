#pragma once

#include <cstddef>

#include "Engine.h"
#include "SwarmVoice.h"

namespace osc {

// Eight grain streams spread in pitch by harmonics, at a grain rate set by
// timbre and a grain length set by morph: short grains make a granular cloud,
// long ones overlap into a swarm of gliding tones. Without free running each
// trigger sets off a burst of grains that slows down and dies away.
class SwarmEngine : public Engine {
 public:
  static constexpr int kNumVoices = 8;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Grain phase increment per block at rate multiplier 1.
  static float Density(float timbre, size_t size, float sample_rate);
  // Grain period over grain length, for the first voice.
  static float SizeRatio(float morph);

  const SwarmVoice* voices() const { return voices_; }

 private:
  // Every voice's SwarmVoice::StepGrain, bit for bit; targets as Render's
  // rows (saw frequency, saw gain, sine step, sine amplitude) by voice.
  static void StepGrains(SwarmVoice* voices, float f0, float density, bool burst_mode,
                         bool start_burst, float spread, float size_ratio,
                         float (&targets)[4][kNumVoices]);

  SwarmVoice* voices_ = nullptr;
};

}  // namespace osc
