#include "SwarmVoice.h"

#include <algorithm>

#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

namespace osc {

SwarmVoice::Steps SwarmVoice::StepGrain(float f0, float density, bool burst_mode,
                                        bool start_burst, float spread, float size_ratio) {
  AdvanceGrain(density, burst_mode, start_burst);

  // Short grains: a raised cosine over 1 / size ratio of the period, centred
  // on its middle. Long grains overlap and never fade.
  const bool short_grains = size_ratio >= 1.0f;
  float target = 1.0f;
  if (short_grains) {
    const float x = std::min(std::max((phase_ - 0.5f) * size_ratio, -1.0f), 1.0f);
    target = (dsplib::SineLookupWrapped(1.25f + 0.5f * x) + 1.0f) * 0.5f;
  }
  // Crossing between the regimes restarts a slow approach that speeds up.
  if (short_grains != (previous_size_ratio_ >= 1.0f)) smoothing_ = 0.5f;
  smoothing_ *= 0.95f;
  previous_size_ratio_ = size_ratio;
  amplitude_ += (0.5f - smoothing_) * (target - amplitude_);

  const float offset = short_grains ? from_ : 2.0f * (from_ + interval_ * phase_) - 1.0f;
  const float detune = spread * rank_;
  const float frequency = f0 * dsplib::PitchRatioFromSemitones(48.0f * detune * offset) *
                          (1.0f + 0.25f * detune * (rank_ + 0.01f));

  const bool audible = frequency < 0.25f;
  const float w = audible ? frequency * 3.14159265f : 0.7853982f;
  const float sine_amplitude = audible ? amplitude_ * 0.125f * (1.0f - 4.0f * frequency) : 0.0f;
  RenormaliseSine();

  return {std::min(frequency, 0.25f), amplitude_ * 0.125f, w * (2.0f - 0.32f * w * w),
          sine_amplitude};
}

SwarmVoice::Steps SwarmVoice::BeginBlock(float f0, float density, bool burst_mode,
                                         bool start_burst, float spread, float size_ratio,
                                         size_t size) {
  const Steps to = StepGrain(f0, density, burst_mode, start_burst, spread, size_ratio);
  // Linear ramps to the targets over the block.
  auto step = [size](float from, float target) {
    return size == 0 ? 0.0f : (target - from) / static_cast<float>(size);
  };
  return {step(saw_frequency_, to.saw_frequency), step(saw_gain_, to.saw_gain),
          step(sine_step_, to.sine_step), step(sine_amplitude_, to.sine_amplitude)};
}

}  // namespace osc
