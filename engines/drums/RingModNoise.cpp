#include "drums/RingModNoise.h"

#include <algorithm>
#include <cstring>

#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

// Square and sawtooth partner of each pair, in Hz.
constexpr float kPairFrequencies[RingModNoise::kNumOscillators] = {200.0f,  7530.0f, 510.0f,
                                                                   8075.0f, 730.0f,  10500.0f};

inline float PairFrequency(float f) { return std::min(std::max(f, 0.000001f), 0.25f); }

// The pulse width stays two samples away from either end of the cycle.
inline float PairPulseWidth(float f) { return std::min(std::max(0.5f, 2.0f * f), 1.0f - 2.0f * f); }

void RenderSquare(Oscillator& o, float frequency, float* out, size_t size) {
  dsplib::BlockRamp f(&o.frequency, frequency, size);
  dsplib::BlockRamp pw(&o.pulse_width, PairPulseWidth(frequency), size);
  float phase = o.phase;
  float next_sample = o.next_sample;
  bool high = o.high;
  for (size_t i = 0; i < size; ++i) {
    const float step = f.Next();
    const float width = pw.Next();
    phase += step;
    float this_sample = next_sample;
    next_sample = 0.0f;
    if ((phase >= width) != high) {
      const float t = (phase - width) / step;
      this_sample += dsplib::StepCorrectionCurrent(t);
      next_sample += dsplib::StepCorrectionFollowing(t);
      high = phase >= width;
    }
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / step;
      this_sample -= dsplib::StepCorrectionCurrent(t);
      next_sample -= dsplib::StepCorrectionFollowing(t);
      high = false;
    }
    next_sample += phase >= width ? 1.0f : 0.0f;
    out[i] = 2.0f * this_sample - 1.0f;
  }
  o.phase = phase;
  o.next_sample = next_sample;
  o.high = high;
}

// Its pulse width stays at the 0.5 every allowed frequency gives it.
void RenderSawtooth(Oscillator& o, float frequency, float* out, size_t size) {
  dsplib::BlockRamp f(&o.frequency, frequency, size);
  float phase = o.phase;
  float next_sample = o.next_sample;
  for (size_t i = 0; i < size; ++i) {
    const float step = f.Next();
    phase += step;
    float this_sample = next_sample;
    float correction = 0.0f;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / step;
      this_sample -= dsplib::StepCorrectionCurrent(t);
      correction = -dsplib::StepCorrectionFollowing(t);
    }
    next_sample = phase + correction;
    out[i] = 2.0f * this_sample - 1.0f;
  }
  o.phase = phase;
  o.next_sample = next_sample;
}

}  // namespace

void RingModNoise::Init() {
  for (Oscillator& o : oscillators_) o.Init();
}

void RingModNoise::RenderPair(Oscillator* oscillators, const float* frequencies, float* temporary_1,
                              float* temporary_2, float* out, size_t size) {
  RenderSquare(oscillators[0], PairFrequency(frequencies[0]), temporary_1, size);
  RenderSawtooth(oscillators[1], PairFrequency(frequencies[1]), temporary_2, size);
  for (size_t i = 0; i < size; ++i) out[i] += temporary_1[i] * temporary_2[i];
}

void RingModNoise::Render(float f0, float* temporary_1, float* temporary_2, float* out,
                          size_t size) {
  // Low notes pull the whole cluster down.
  const float scale = 2.0f * f0 / (2.0f * f0 + 0.01f);
  std::memset(out, 0, size * sizeof(float));
  for (int pair = 0; pair < kNumOscillators / 2; ++pair) {
    const float frequencies[2] = {scale * kPairFrequencies[2 * pair] / rate_,
                                  scale * kPairFrequencies[2 * pair + 1] / rate_};
    RenderPair(&oscillators_[2 * pair], frequencies, temporary_1, temporary_2, out, size);
  }
}

}  // namespace osc
