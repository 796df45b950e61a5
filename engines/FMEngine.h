#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"

namespace osc {

// Two sine operators at four times the sample rate: the modulator's ratio
// snaps to musical intervals, the carrier feeds back into it (frequency below
// morph 0.5, phase above). Aux: a sine an octave below the carrier, phase
// modulated by it. A symmetric 8-tap filter brings both back down.
class FMEngine : public Engine {
 public:
  static constexpr int kOversampling = 4;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  // Renders several engines (one per voice) together: the carrier's feedback
  // makes every oversampled step wait for the one before, so one engine alone
  // leaves the processor idle; the steps of different engines interleave.
  // Each engine gets exactly what its own Render gives.
  static constexpr int kMaxTogether = 8;
  static void RenderTogether(FMEngine* const* engines, const EngineParameters* const* parameters,
                             float* const* out, float* const* aux, int count, size_t size);

 private:
  uint32_t carrier_phase_ = 0;
  uint32_t modulator_phase_ = 0;
  uint32_t sub_phase_ = 0;
  float carrier_frequency_ = 0.0f;
  float modulator_frequency_ = 0.0f;
  float amount_ = 0.0f;
  float feedback_ = 0.0f;
  float feedback_state_ = 0.0f;
  // Decimation filter halves already summed into the next output sample;
  // they survive Reset.
  float aux_carry_ = 0.0f;
  float out_carry_ = 0.0f;
};

}  // namespace osc
