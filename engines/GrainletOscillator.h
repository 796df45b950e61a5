#pragma once

#include <algorithm>
#include <cstddef>

#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

// A sine formant whose phase restarts at every carrier period, windowed by a
// shaped pulse at the carrier frequency. The restart is a jump in the output,
// smoothed with the band-limited step, so the output runs one sample late.
class GrainletOscillator {
 public:
  void Init() { *this = GrainletOscillator(); }

  // Carrier window, 0..0.5. The shape picks one of three families (narrow
  // raised-cosine pulse, movable bump, half-cosine decay) and moves within it.
  static float Window(float carrier_phase, float shape) {
    const float x = 3.0f * shape;
    const int family = static_cast<int>(x);
    const float u = 1.0f - (x - static_cast<float>(family));
    float q;
    if (family == 0) {
      const float u3 = u * u * u;
      q = std::min(carrier_phase * (1.0f + 15.0f * u3), 1.0f) + 0.75f;
    } else if (family == 1) {
      const float p = 0.499f * u * u * u + 0.001f;
      q = carrier_phase < p ? 0.5f * carrier_phase / p + 0.75f
                            : 0.5f + 0.5f * (carrier_phase - p) / (1.0f - p) + 0.75f;
    } else {
      const float v = 1.0f - u;
      q = std::min(carrier_phase * (0.5f + 14.5f * v * v * v) + 0.25f, 0.75f);
    }
    return (dsplib::SineLookupWrapped(q) + 1.0f) * 0.25f;
  }

  // The bleed lets the formant through outside the window.
  static float Grainlet(float carrier_phase, float formant_phase, float shape, float bleed) {
    return Window(carrier_phase, shape) * (bleed + dsplib::SineLookupWrapped(formant_phase)) /
           (bleed + 1.0f);
  }

  void Render(float carrier_frequency, float formant_frequency, float carrier_shape,
              float carrier_bleed, float* out, size_t size) {
    if (size == 0) return;
    dsplib::BlockRamp carrier_ramp(&carrier_frequency_, std::min(carrier_frequency, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency_, std::min(formant_frequency, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape_, carrier_shape, size);
    dsplib::BlockRamp bleed_ramp(&carrier_bleed_, carrier_bleed, size);
    const float shape_step = shape_ramp.step();
    const float bleed_step = bleed_ramp.step();

    float next_sample = next_sample_;
    for (size_t i = 0; i < size; ++i) {
      float this_sample = next_sample;
      next_sample = 0.0f;
      const float cf = carrier_ramp.Next();
      const float ff = formant_ramp.Next();
      const float shape = shape_ramp.value();
      const float bleed = bleed_ramp.value();
      carrier_phase_ += cf;
      if (carrier_phase_ >= 1.0f) {
        carrier_phase_ -= 1.0f;
        const float t = carrier_phase_ / cf;
        const float before = Grainlet(1.0f, formant_phase_ + (1.0f - t) * ff,
                                      shape + (1.0f - t) * shape_step,
                                      bleed + (1.0f - t) * bleed_step);
        const float after = Grainlet(0.0f, 0.0f, shape + shape_step, bleed + bleed_step);
        const float d = after - before;
        this_sample += d * dsplib::StepCorrectionCurrent(t);
        next_sample = d * dsplib::StepCorrectionFollowing(t);
        formant_phase_ = ff * t;
      } else {
        formant_phase_ += ff;
        if (formant_phase_ >= 1.0f) formant_phase_ -= 1.0f;
      }
      out[i] = this_sample;
      next_sample += Grainlet(carrier_phase_, formant_phase_, shape_ramp.Next(), bleed_ramp.Next());
    }
    next_sample_ = next_sample;
  }

  float carrier_phase() const { return carrier_phase_; }
  float formant_phase() const { return formant_phase_; }
  float carrier_frequency() const { return carrier_frequency_; }
  float formant_frequency() const { return formant_frequency_; }

 private:
  float carrier_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float carrier_shape_ = 0.0f;
  float carrier_bleed_ = 0.0f;
};

}  // namespace osc
