#pragma once

#include <algorithm>
#include <cstddef>

#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

// A windowed sine formant restarted at twice the carrier frequency and shaped
// by the carrier. The restarts are band-limited steps, so the output runs one
// sample late.
class ZOscillator {
 public:
  void Init() { *this = ZOscillator(); }

  // One sample at carrier phase c, discontinuity phase d and formant phase f.
  // The mode thresholds are 0.333 and 0.666, not thirds.
  static float Z(float c, float d, float f, float shape, float mode) {
    float window = (dsplib::SineLookupWrapped(0.5f * d + 0.25f) + 1.0f) * 0.5f;
    float offset;
    float shift;
    if (mode < 0.333f) {
      offset = 1.0f;
      shift = 1.5f * mode + 0.25f;
    } else {
      shift = 0.7495f - 0.75f * (mode - 0.33f);
      offset = mode < 0.666f ? -dsplib::SineLookupWrapped(shift) : 0.001f;
    }
    float carrier;
    if (shape < 0.5f) {
      if (c >= 0.5f) window *= 2.0f * shape;
      carrier = 1.0f + (dsplib::SineLookupWrapped(c + 0.25f) - 1.0f) * 2.0f * shape;
    } else {
      carrier = dsplib::SineLookupWrapped(c + 0.5f * shape);
    }
    return (window * (offset + dsplib::SineLookupWrapped(f + shift)) - offset) * carrier;
  }

  void Render(float carrier_frequency, float formant_frequency, float carrier_shape, float mode,
              float* out, size_t size) {
    if (size == 0) return;
    dsplib::BlockRamp carrier_ramp(&carrier_frequency_, std::min(carrier_frequency, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency_, std::min(formant_frequency, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape_, carrier_shape, size);
    dsplib::BlockRamp mode_ramp(&mode_, mode, size);
    const float shape_step = shape_ramp.step();
    const float mode_step = mode_ramp.step();

    float next_sample = next_sample_;
    for (size_t i = 0; i < size; ++i) {
      float this_sample = next_sample;
      next_sample = 0.0f;
      const float cf = carrier_ramp.Next();
      const float ff = formant_ramp.Next();
      discontinuity_phase_ += 2.0f * cf;
      carrier_phase_ += cf;
      if (discontinuity_phase_ < 1.0f) {
        formant_phase_ += ff;
        if (formant_phase_ >= 1.0f) formant_phase_ -= 1.0f;
        if (carrier_phase_ >= 1.0f) carrier_phase_ -= 1.0f;
      } else {
        discontinuity_phase_ -= 1.0f;
        const float t = discontinuity_phase_ / (2.0f * cf);
        const bool carrier_wrapped = carrier_phase_ >= 1.0f;
        const float shape = shape_ramp.value();
        const float current_mode = mode_ramp.value();
        const float before =
            Z(carrier_wrapped ? 1.0f : 0.5f, 1.0f, formant_phase_ + (1.0f - t) * ff,
              shape + (1.0f - t) * shape_step, current_mode + (1.0f - t) * mode_step);
        const float after = Z(carrier_wrapped ? 0.0f : 0.5f, 0.0f, 0.0f, shape + shape_step,
                              current_mode + mode_step);
        const float d = after - before;
        this_sample += d * dsplib::StepCorrectionCurrent(t);
        next_sample = d * dsplib::StepCorrectionFollowing(t);
        formant_phase_ = ff * t;
        // The carrier resyncs to the restart that ends its period.
        if (carrier_phase_ > 1.0f) carrier_phase_ = discontinuity_phase_ * 0.5f;
        if (carrier_phase_ >= 1.0f) carrier_phase_ -= 1.0f;
      }
      out[i] = this_sample;
      const float shape = shape_ramp.Next();
      next_sample +=
          Z(carrier_phase_, discontinuity_phase_, formant_phase_, shape, mode_ramp.Next());
    }
    next_sample_ = next_sample;
  }

  float carrier_phase() const { return carrier_phase_; }
  float discontinuity_phase() const { return discontinuity_phase_; }
  float carrier_frequency() const { return carrier_frequency_; }
  float formant_frequency() const { return formant_frequency_; }

 private:
  float carrier_phase_ = 0.0f;
  float discontinuity_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float carrier_shape_ = 0.0f;
  float mode_ = 0.0f;
};

}  // namespace osc
