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
  // A voice's sixteen fields as floats, in the order the engine's lanes take
  // them four at a time.
  static float* Fields(SwarmVoice& voice);

  SwarmVoice* voices_ = nullptr;
};

inline float* SwarmEngine::Fields(SwarmVoice& voice) {
  static_assert(offsetof(SwarmVoice, rank_) == 0 && offsetof(SwarmVoice, from_) == 4 &&
                    offsetof(SwarmVoice, interval_) == 8 && offsetof(SwarmVoice, phase_) == 12,
                "first quarter");
  static_assert(offsetof(SwarmVoice, rate_multiplier_) == 16 &&
                    offsetof(SwarmVoice, amplitude_) == 20 &&
                    offsetof(SwarmVoice, previous_size_ratio_) == 24 &&
                    offsetof(SwarmVoice, smoothing_) == 28,
                "second quarter");
  static_assert(offsetof(SwarmVoice, saw_phase_) == 32 &&
                    offsetof(SwarmVoice, saw_next_sample_) == 36 &&
                    offsetof(SwarmVoice, saw_frequency_) == 40 &&
                    offsetof(SwarmVoice, saw_gain_) == 44,
                "third quarter");
  static_assert(offsetof(SwarmVoice, sine_x_) == 48 && offsetof(SwarmVoice, sine_y_) == 52 &&
                    offsetof(SwarmVoice, sine_step_) == 56 &&
                    offsetof(SwarmVoice, sine_amplitude_) == 60,
                "fourth quarter");
  return reinterpret_cast<float*>(&voice);
}

}  // namespace osc
