#pragma once

#include <cstddef>

#include "Engine.h"
#include "GrainletOscillator.h"
#include "ZOscillator.h"

namespace osc {

// Two grainlets (formant sines restarted at every period of the note, under a
// shaped carrier window) summed into main; a Z oscillator into aux. Both
// outputs are high-passed at 0.3 times the note frequency. Takes nothing from
// the arena and ignores triggers.
class GrainEngine : public Engine {
 public:
  // One-pole high-pass; the coefficient follows the note every block.
  struct HighPass {
    float g = 0.0314275101f;
    float inverse_one_plus_g = 0.969530106f;
    float state = 0.0f;

    void Set(float g_) {
      g = g_;
      inverse_one_plus_g = 1.0f / (1.0f + g_);
    }
    float Process(float x) {
      const float v = (g * x + state) * inverse_one_plus_g;
      state = g * (x - v) + v;
      return x - v;
    }
  };

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Controls of the two grainlets.
  static float SecondFormantRatio(float harmonics);
  static float Bleed(float harmonics);
  static float CarrierShape(float morph, float f0);

  const GrainletOscillator& grainlet(int i) const { return grainlets_[i]; }
  const HighPass& main_filter() const { return main_filter_; }
  const HighPass& aux_filter() const { return aux_filter_; }

 private:
  GrainletOscillator grainlets_[2];
  ZOscillator z_;
  HighPass main_filter_;
  HighPass aux_filter_;
};

}  // namespace osc
