#include "audio/ChannelPostProcessor.h"

namespace tevra {

void ChannelPostProcessor::Process(float gain, bool bypassLpg, float frequency, float hfBleed,
                                   float* x, size_t size) {
  if (size == 0) return;
  float postGain = gain;
  if (gain < 0.0f) {
    const float pre = -gain;
    for (size_t i = 0; i < size; ++i) {
      const float s = x[i] * pre;
      const float d = (s < 0.0f ? -s : s) - limiterPeak;
      limiterPeak += d > 0.0f ? d * 0.05f : d * 0.00002f;
      x[i] = s * (limiterPeak > 1.0f ? 1.0f / limiterPeak : 1.0f) * 0.8f;
    }
    postGain = 1.0f;
  }

  if (bypassLpg) {
    for (size_t i = 0; i < size; ++i) {
      const float s = x[i] * postGain;
      x[i] = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    }
    return;
  }

  // The gain ramp spreads a gain change (after an engine switch) over the block.
  const float step = (postGain - previousGateGain) / static_cast<float>(size);
  filter.Set(dsplib::FastTanPiCoarse(frequency), 2.5f);
  float gainI = previousGateGain;
  for (size_t i = 0; i < size; ++i) {
    gainI = previousGateGain + step * static_cast<float>(i + 1);
    const float s = x[i] * gainI;
    const float lp = filter.Process(s).lp;
    x[i] = lp + (s - lp) * hfBleed;
  }
  previousGateGain = gainI;
}

}  // namespace tevra
