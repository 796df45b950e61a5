#pragma once

#include <cstddef>

#include "dsplib/FastInverseSquareRoot.h"
#include "dsplib/Random.h"

namespace osc {

// One voice of the granular cloud: a stream of grains whose envelope steps
// once per block. Each grain glides (long grains) or jumps (short grains) to
// a random pitch and windows a band-limited saw and a quadrature sine.
// Lives in the arena, so it holds plain floats only.
class SwarmVoice {
 public:
  explicit SwarmVoice(float rank) : rank_(rank) {}

  // Per-sample increments of the block's four ramps.
  struct Steps {
    float saw_frequency, saw_gain, sine_step, sine_amplitude;
  };

  // Adds the saw into saw and the sine into sine.
  void Render(float f0, float density, bool burst_mode, bool start_burst, float spread,
              float size_ratio, float* saw, float* sine, size_t size) {
    const Steps steps = BeginBlock(f0, density, burst_mode, start_burst, spread, size_ratio, size);
    for (size_t i = 0; i < size; ++i) Tick(steps, saw + i, sine + i);
  }

  // Render split in two, so that the engine can run its voices side by side:
  // the grain step (which draws from the shared generator) and the
  // oscillator targets of a block of size samples, then one sample at a time.
  Steps BeginBlock(float f0, float density, bool burst_mode, bool start_burst, float spread,
                   float size_ratio, size_t size);
  // The targets the four ramps of Steps reach at the end of the block.
  Steps StepGrain(float f0, float density, bool burst_mode, bool start_burst, float spread,
                  float size_ratio);
  void Tick(const Steps& steps, float* saw, float* sine) {
    saw_frequency_ += steps.saw_frequency;
    saw_gain_ += steps.saw_gain;
    saw_phase_ += saw_frequency_;
    float this_sample = saw_next_sample_;
    if (saw_phase_ >= 1.0f) {
      saw_phase_ -= 1.0f;
      const float t = saw_phase_ / saw_frequency_;
      this_sample -= 0.5f * t * t;
      const float u = 1.0f - t;
      saw_next_sample_ = saw_phase_ + 0.5f * u * u;
    } else {
      saw_next_sample_ = saw_phase_;
    }
    *saw += (2.0f * this_sample - 1.0f) * saw_gain_;

    sine_step_ += steps.sine_step;
    sine_amplitude_ += steps.sine_amplitude;
    sine_x_ += sine_step_ * sine_y_;
    sine_y_ -= sine_step_ * sine_x_;
    *sine += sine_amplitude_ * sine_x_;
  }

  float rank() const { return rank_; }
  float phase() const { return phase_; }
  float rate_multiplier() const { return rate_multiplier_; }
  float amplitude() const { return amplitude_; }
  float size_ratio() const { return previous_size_ratio_; }
  float from() const { return from_; }
  float saw_frequency() const { return saw_frequency_; }
  float sine_amplitude() const { return sine_amplitude_; }
  float sine_magnitude_squared() const { return sine_x_ * sine_x_ + sine_y_ * sine_y_; }

  // StepGrain's first part: the grain's phase and the draws of a new grain.
  void AdvanceGrain(float density, bool burst_mode, bool start_burst) {
    if (start_burst) {
      phase_ = 0.5f;
      rate_multiplier_ = 16.0f;
      StartGrain(burst_mode);
    } else {
      phase_ += density * rate_multiplier_;
      if (phase_ >= 1.0f) {
        phase_ -= static_cast<float>(static_cast<int>(phase_));
        StartGrain(burst_mode);
      }
    }
  }
  // The recurrence drifts in magnitude; renormalise only when it has drifted
  // far.
  void RenormaliseSine() {
    const float n = sine_x_ * sine_x_ + sine_y_ * sine_y_;
    if (n <= 0.5f || n >= 2.0f) {
      const float s = dsplib::FastInverseSquareRoot(n);
      sine_x_ *= s;
      sine_y_ *= s;
    }
  }

 private:
  // Runs the oscillators of all its voices side by side.
  friend class SwarmEngine;

  void StartGrain(bool burst_mode) {
    from_ += interval_;
    interval_ = dsplib::DrawUnitFloat() - from_;
    const float u = dsplib::DrawUnitFloat();
    // A burst slows down by a random factor at every grain until it stops.
    rate_multiplier_ = burst_mode ? rate_multiplier_ * (0.8f + 0.2f * u) : 0.5f + 1.5f * u;
  }

  float rank_;
  float from_ = 0.0f;
  float interval_ = 1.0f;
  float phase_ = 1.0f;
  float rate_multiplier_ = 0.0f;
  float amplitude_ = 0.5f;
  float previous_size_ratio_ = 0.0f;
  float smoothing_ = 0.0f;
  float saw_phase_ = 0.0f;
  float saw_next_sample_ = 0.0f;
  float saw_frequency_ = 0.01f;
  float saw_gain_ = 0.0f;
  float sine_x_ = 1.0f;
  float sine_y_ = 0.0f;
  float sine_step_ = 0.0f;
  float sine_amplitude_ = 0.0f;
};

}  // namespace osc
