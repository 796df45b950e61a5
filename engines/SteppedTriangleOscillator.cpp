/*
 * Renders a stepped triangle one sample late: each sample's naive staircase-and-triangle value
 * goes into next, and any step or corner crossed within a sample adds band-limiting corrections to
 * both the sample being output and next. Phase, step, direction and the pending sample carry over
 * between blocks in members.
 */
#include "SteppedTriangleOscillator.h"

#include <algorithm>

#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

void SteppedTriangleOscillator::Render(float frequency, float* out, size_t size) {
  dsplib::BlockRamp ramp(&frequency_, std::min(frequency, 0.25f), size);
  float phase = phase_;
  float next = next_sample_;
  int32_t step = step_;
  bool ascending = ascending_;
  for (size_t i = 0; i < size; ++i) {
    const float f = ramp.Next();
    float current = next;
    next = 0.0f;
    phase += f;
    // 0: the staircase alone (up to 1/64), 1: the plain triangle (from 1/32).
    const float b = std::min(std::max((f - 0.015625f) * 64.0f, 0.0f), 1.0f);
    // The triangle part rises 30 b f per sample, then falls as fast, so its slope changes by 60 b
    // f at each corner.
    const float slope = 15.0f * b * 4.0f * f;

    if (ascending && phase >= 0.5f) {
      if (slope != 0.0f) {
        const float t = (phase - 0.5f) / f;
        current -= slope * dsplib::KinkCorrectionCurrent(t);
        next -= slope * dsplib::KinkCorrectionFollowing(t);
      }
      ascending = false;
    }

    int32_t n = static_cast<int32_t>(phase * 32.0f);
    if (n != step) {
      const bool wrapped = n >= 32;
      if (wrapped) {
        phase -= 1.0f;
        n -= 32;
      }
      // Levels repeat across steps 15 -> 16 and 31 -> 0.
      if (n != 0 && n != 16) {
        const float height = n < 16 ? 1.0f - b : -(1.0f - b);
        // Samples elapsed since phase crossed step n.
        const float t = (32.0f * phase - static_cast<float>(n)) / (32.0f * f);
        current += height * dsplib::StepCorrectionCurrent(t);
        next += height * dsplib::StepCorrectionFollowing(t);
      }
      if (wrapped) {
        if (slope != 0.0f) {
          const float t = phase / f;
          current += slope * dsplib::KinkCorrectionCurrent(t);
          next += slope * dsplib::KinkCorrectionFollowing(t);
        }
        ascending = true;
      }
      step = n;
    }

    const float level = static_cast<float>(step < 16 ? step : 31 - step);
    const float triangle = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
    // Levels 0..15 times 1/7.5, minus 1, span -1..1.
    out[i] = current * 0.13333334f - 1.0f;
    next = next + (1.0f - b) * level + 15.0f * b * triangle;
  }
  phase_ = phase;
  next_sample_ = next;
  step_ = step;
  ascending_ = ascending;
}

}  // namespace osc
