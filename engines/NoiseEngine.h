#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Two clocked noise sources (sample-and-hold noise with band-limited steps,
// turning into white noise as the clock rises) through resonant filters
// tuned to the note. Main: the first noise through a filter morphing from
// low-pass through band-pass to high-pass; aux: two band-passes, one at the
// note, one on the second noise two octaves below to two above it.
class NoiseEngine final : public Engine {
 public:
  // The second noise's buffer length: longer calls are rendered in passes.
  static constexpr size_t kMaxBlock = 24;
  // Cutoffs are held just below half the rate before the tangent.
  static constexpr float kMaxCutoff = 0.499f;

  struct ClockedNoise {
    float phase = 0.0f;
    float sample = 0.0f;
    float next_sample = 0.0f;
    float frequency = 0.001f;  // clock, cycles per sample

    void Init() { *this = ClockedNoise(); }
    void Render(float frequency_target, float* out, size_t size);
    // One sample at clock f (frequency is left to the caller), from r, a
    // draw in [-1, 1) taken whether or not the clock ticks.
    float Next(float f, float r);
  };

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  const ClockedNoise& noise(int index) const { return index == 0 ? noise_1_ : noise_2_; }
  float frequency_1() const { return frequency_1_; }
  float frequency_2() const { return frequency_2_; }
  float resonance() const { return resonance_; }
  float response() const { return response_; }
  const float* noise_2_buffer() const { return noise_2_buffer_; }

 private:
  void RenderBlock(const EngineParameters& parameters, float* out, float* aux, size_t size);

  ClockedNoise noise_1_;
  ClockedNoise noise_2_;
  dsplib::StateVariableFilter response_filter_;
  dsplib::StateVariableFilter band_pass_2_;
  float frequency_1_ = 0.0f;
  float frequency_2_ = 0.0f;
  float resonance_ = 0.0f;
  float response_ = 0.0f;
  float* noise_2_buffer_ = nullptr;
};

}  // namespace osc
