#pragma once

#include <cstddef>

#include "Engine.h"
#include "VariableShapeOscillator.h"

namespace osc {

// Detune intervals in semitones, unison to two octaves.
extern const float intervals[5];

// Main: a hard-synced pulse mixed with a ramp-with-plateau wave detuned by a
// musical interval. Aux: the difference of two detuned hard-synced pairs.
class VirtualAnalogEngine : public Engine {
 public:
  // The scratch buffer bounds one pass; longer blocks are rendered in chunks.
  static constexpr size_t kMaxPass = 24;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Semitones between the two pitches of a pair, from the harmonics control:
  // -24.01 at 0, unison at 0.5, +24.01 at 1, resting near each interval.
  static float Detune(float harmonics);

 private:
  struct RampPlateauOscillator {
    float phase = 0.0f;
    float next_sample = 0.0f;
    float previous_pulse_width = 0.5f;
    bool high = false;
    float frequency = 0.01f;
    float pulse_width = 0.5f;
    float waveshape = 0.0f;

    void Render(float frequency_target, float pulse_width_target, float waveshape_target,
                float* out, size_t size);
    void RenderLoop(float frequency_target, float pulse_width_target, float waveshape_target,
                    float* out, size_t size);
  };

  void RenderPass(const EngineParameters& parameters, float* out, float* aux, size_t size);

  VariableShapeOscillator pair_a_;
  VariableShapeOscillator pair_b_;
  VariableShapeOscillator square_;
  RampPlateauOscillator ramp_;
  float square_gain_ = 0.0f;
  float ramp_gain_ = 0.0f;
  float* scratch_ = nullptr;
};

}  // namespace osc
