#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {
namespace fm {

// Four-segment envelope; segment k runs from level[k - 1] to level[k] and
// segment 3 is the release. Operator envelopes (reshape_rising) bend rising
// segments and treat everything below 6.7 as silence; the pitch envelope is
// linear.
template <int num_stages, bool reshape_rising>
class Envelope {
 public:
  static constexpr float kPreviousLevel = -100.0f;
  static constexpr float kFloor = 6.7f;

  void Init(float scale) {
    stage_ = num_stages - 1;
    phase_ = 1.0f;
    start_ = 0.0f;
    for (int k = 0; k < num_stages; ++k) increment_[k] = 0.001f;
    level_[0] = 1.0f;
    level_[1] = 0.5f;
    level_[2] = 0.25f;
    level_[3] = 0.0f;
    scale_ = scale;
  }

  void Set(const float increment[num_stages], const float level[num_stages]) {
    for (int k = 0; k < num_stages; ++k) {
      increment_[k] = increment[k];
      level_[k] = level[k];
    }
  }

  // Advances by n samples at a rate multiplied by k and returns the value.
  float Render(bool gate, float n, float k) {
    if (gate && stage_ == num_stages - 1) {
      start_ = value();
      stage_ = 0;
      phase_ = 0.0f;
    } else if (!gate && stage_ != num_stages - 1) {
      start_ = value();
      stage_ = num_stages - 1;
      phase_ = 0.0f;
    }
    phase_ += increment_[stage_] * n * k;
    if (phase_ >= 1.0f) {
      if (stage_ >= num_stages - 2) {
        phase_ = 1.0f;
      } else {
        ++stage_;
        phase_ = 0.0f;
      }
      start_ = kPreviousLevel;
    }
    return value();
  }

  // Value at sample t of a note whose gate lasted gate_length samples.
  float RenderAtSample(float t, float gate_length) const {
    if (t > gate_length) {
      const float x = (t - gate_length) * increment_[num_stages - 1];
      if (x >= 1.0f) return level_[num_stages - 1];
      const float from = RenderAtSample(gate_length, gate_length);
      return Interpolate(from, level_[num_stages - 1], x);
    }
    for (int k = 0; k < num_stages - 1; ++k) {
      const float duration = 1.0f / increment_[k];
      if (t < duration) {
        return Interpolate(level_[(k + num_stages - 1) % num_stages], level_[k],
                           t * increment_[k]);
      }
      t -= duration;
    }
    return level_[num_stages - 2];
  }

  float value() const {
    const float from = start_ == kPreviousLevel
        ? level_[(stage_ + num_stages - 1) % num_stages] : start_;
    return Interpolate(from, level_[stage_], phase_);
  }

  int stage() const { return stage_; }
  float phase() const { return phase_; }
  float scale() const { return scale_; }
  const float* increments() const { return increment_; }
  const float* levels() const { return level_; }

 private:
  static float Interpolate(float from, float to, float x) {
    if (reshape_rising && to > from) {
      const float from_floor = from > kFloor ? from : kFloor;
      const float to_floor = to > kFloor ? to : kFloor;
      x = x * (2.5f - x) * 0.666667f;
      return from_floor + (to_floor - from_floor) * x;
    }
    return from + (to - from) * x;
  }

  int32_t stage_ = num_stages - 1;
  float phase_ = 1.0f;
  float start_ = 0.0f;
  float increment_[num_stages] = {};
  float level_[num_stages] = {};
  float scale_ = 1.0f;
};

}  // namespace fm
}  // namespace osc
