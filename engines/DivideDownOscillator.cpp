#include "DivideDownOscillator.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Denormals.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

void DivideDownOscillator::InterpolateRegistration(const float (*rows)[6], int num_rows, float x,
                                                   float* registration) {
  const int i = std::min(static_cast<int>(x), num_rows - 2);
  const float u = x - static_cast<float>(i);
  for (int j = 0; j < 6; ++j) registration[j] = rows[i][j] + (rows[i + 1][j] - rows[i][j]) * u;
  registration[6] = 0.0f;
}

void DivideDownOscillator::Render(float frequency, float gain, const float* registration,
                                  float* out, size_t size) {
  float fm = 8.0f * frequency;
  int shift = 0;
  while (fm > 0.5f) {
    fm *= 0.5f;
    shift += 2;
  }
  if (shift > 6) return;

  float g[kNumRegistrations];
  for (int j = 0; j < kNumRegistrations; ++j) g[j] = j >= shift ? registration[j - shift] : 0.0f;
  const float targets[4] = {(g[0] + 2.0f * g[1]) * gain, (g[2] - g[1] + 2.0f * g[3]) * gain,
                            (g[4] - g[3] + 2.0f * g[5]) * gain, (g[6] - g[5]) * gain};
  RenderRamped(targets, fm, out, size);
  // A ramp to 0 ends within rounding of 0 and, block after block, would
  // linger in denormals; settle it on 0.
  for (int k = 0; k < 4; ++k)
    if (targets[k] == 0.0f) dsplib::FlushQuietInPlace(amplitude_[k]);
}

void DivideDownOscillator::RenderRamped(const float* targets, float fm, float* out, size_t size) {
  dsplib::BlockRamp a0(&amplitude_[0], targets[0], size);
  dsplib::BlockRamp a1(&amplitude_[1], targets[1], size);
  dsplib::BlockRamp a2(&amplitude_[2], targets[2], size);
  dsplib::BlockRamp a3(&amplitude_[3], targets[3], size);
  dsplib::BlockRamp master(&master_frequency_, fm, size);

  float phase = master_phase_;
  float next = next_sample_;
  int32_t last = last_integer_;
  for (size_t i = 0; i < size; ++i) {
    const float v0 = a0.Next();
    const float v1 = a1.Next();
    const float v2 = a2.Next();
    const float v3 = a3.Next();
    const float f = master.Next();
    float current = next;
    next = 0.0f;
    phase += f;
    int32_t n = static_cast<int32_t>(phase);
    if (n != last) {
      const bool wrapped = n == 8;
      if (wrapped) {
        phase -= 8.0f;
        n = 0;
      }
      // Every divider whose output falls at this edge drops by its height.
      float d = v3;
      if ((n & 1) == 0) d += v2;
      if ((n & 3) == 0) d += v1;
      if (wrapped) d += v0;
      d = -d;
      if (d != 0.0f) {
        const float t = (phase - static_cast<float>(n)) / f;
        current += d * dsplib::StepCorrectionCurrent(t);
        next += d * dsplib::StepCorrectionFollowing(t);
      }
      last = n;
    }
    out[i] += 2.0f * current;
    // Sawtooth waves of 1/8, 1/4, 1/2 and 1 times the master, each -0.5..0.5.
    next = next + v0 * (phase - 4.0f) / 8.0f + v1 * (phase - static_cast<float>(n & 4) - 2.0f) / 4.0f +
           v2 * (phase - static_cast<float>(n & 6) - 1.0f) / 2.0f +
           v3 * (phase - static_cast<float>(n) - 0.5f);
  }
  master_phase_ = phase;
  next_sample_ = next;
  last_integer_ = last;
}

}  // namespace osc
