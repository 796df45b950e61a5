#pragma once

#include <cstddef>

#include "Engine.h"
#include "VariableShapeOscillator.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// One oscillator plus a square sub-octave through a saturated resonant
// two-pole filter, optionally followed by a second stage for a four-pole
// slope. Main: the low-pass result; aux: the first stage's high-pass.
class VirtualAnalogVCFEngine : public Engine {
 public:
  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

 private:
  // Per-sample values of up to 16 samples around the serial filter loop.
  struct Lanes {
    alignas(16) float cutoff[16], mix[16], resonance[16], gain[16], sub[16];
    alignas(16) float g[16], r1[16], h1[16], r2[16], h2[16], x[16];
    alignas(16) float y1[16], lp2[16], hp1[16];
  };
  static void Prepare(Lanes& l, const float* out, const float* aux, size_t n);
  static void Finish(const Lanes& l, float* out, float* aux, size_t n);

  dsplib::StateVariableFilter filter_1_;
  dsplib::StateVariableFilter filter_2_;
  VariableShapeOscillator oscillator_;
  VariableShapeOscillator sub_oscillator_;
  float cutoff_ = 0.0f;
  float stage_mix_ = 0.0f;
  float resonance_ = 0.0f;
  float input_gain_ = 0.0f;
  float sub_level_ = 0.0f;
};

}  // namespace osc
