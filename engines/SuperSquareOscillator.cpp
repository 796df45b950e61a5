#include "SuperSquareOscillator.h"

#include <algorithm>

#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

inline void Rising(float t, float& current, float& next) {
  current += dsplib::StepCorrectionCurrent(t);
  next += dsplib::StepCorrectionFollowing(t);
}

inline void Falling(float t, float& current, float& next) {
  current -= dsplib::StepCorrectionCurrent(t);
  next -= dsplib::StepCorrectionFollowing(t);
}

}  // namespace

void SuperSquareOscillator::SlaveEdges(float s, float& current, float& next) {
  if (!high_ && slave_phase_ >= 0.5f) {
    Rising((slave_phase_ - 0.5f) / s, current, next);
    high_ = true;
  }
  while (slave_phase_ >= 1.0f) {
    slave_phase_ -= 1.0f;
    Falling(slave_phase_ / s, current, next);
    if (slave_phase_ < 0.5f) {
      high_ = false;
      break;
    }
    Rising((slave_phase_ - 0.5f) / s, current, next);
    if (slave_phase_ < 1.0f) {
      high_ = true;
      break;
    }
  }
}

void SuperSquareOscillator::Render(float frequency, float shape, float* out, size_t size) {
  if (size == 0) return;
  const float ratio = SlaveRatio(shape);
  dsplib::BlockRamp master_frequency(&master_frequency_, std::min(frequency, 0.25f), size);
  dsplib::BlockRamp slave_frequency(&slave_frequency_, std::min(frequency * ratio, 0.25f), size);
  float next = next_sample_;
  for (size_t i = 0; i < size; ++i) {
    const float m = master_frequency.Next();
    const float s = slave_frequency.Next();
    float current = next;
    next = 0.0f;
    master_phase_ += m;
    if (master_phase_ >= 1.0f) {
      // Reset t samples ago; fall first if the square was high then.
      master_phase_ -= 1.0f;
      const float t = master_phase_ / m;
      const float p = slave_phase_ + (1.0f - t) * s;
      if ((p >= 1.0f ? p - 1.0f : p) >= 0.5f) Falling(t, current, next);
      slave_phase_ += s;
      if (p >= 1.0f || (p >= 0.5f && !high_)) SlaveEdges(s, current, next);
      slave_phase_ = t * s;
      high_ = false;
    } else {
      slave_phase_ += s;
      SlaveEdges(s, current, next);
    }
    next += slave_phase_ >= 0.5f ? 1.0f : 0.0f;
    out[i] = 2.0f * current - 1.0f;
  }
  next_sample_ = next;
}

}  // namespace osc
