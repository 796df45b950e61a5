/*
 * Renders the resonator drum into the main output and pushes it through a soft-saturating
 * overdrive. Its pre- and post-gains ramp across each block towards targets set by harmonics and
 * the note. The oscillator drum is then rendered into the auxiliary output from the same clamped
 * controls, frequency and tone.
 */
#include "drums/BassDrumEngine.h"

#include <algorithm>

#include "drums/DrumControls.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

namespace osc {

void BassDrumEngine::Init(dsplib::BufferAllocator*) {
  resonator_drum_.Init();
  oscillator_drum_.Init();
  // Gains start at 0, so the first block ramps up to its targets.
  pre_gain_ = 0.0f;
  post_gain_ = 0.0f;
}

void BassDrumEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  resonator_drum_.SetSampleRate(rate);
  oscillator_drum_.SetSampleRate(rate);
}

BassDrumEngine::OverdriveGains BassDrumEngine::OverdriveFor(float harmonics, float f0) {
  // High notes get no drive.
  const float drive = std::max(2.0f * harmonics - 1.0f, 0.0f) * std::max(1.0f - 16.0f * f0, 0.0f);
  // d runs from 0.5 to 1. At 0.5, pre is 0.375 and x about 0.364; at 1, pre is 24 and x is 24.
  const float d = 0.5f + 0.5f * drive;
  const float d2 = d * d;
  const float pre = 0.5f * d + d2 * (24.0f * d2 * d2 * d - 0.5f * d);
  // Post-gain brings a reference level back to about where it went in.
  const float x = 0.33f + (pre - 0.33f) * d * (2.0f - d);
  return {pre, 1.0f / dsplib::SoftSaturate(x)};
}

void BassDrumEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                            bool*) {
  if (size == 0) return;
  const EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float tone = std::min(1.0f, 4.0f * f0 * dsplib::PitchRatioFromSemitones(108.0f * p.timbre));

  resonator_drum_.Render(p, f0, tone, out, size);
  const OverdriveGains target = OverdriveFor(p.harmonics, f0);
  dsplib::BlockRamp pre(&pre_gain_, target.pre, size);
  dsplib::BlockRamp post(&post_gain_, target.post, size);
  for (size_t i = 0; i < size; ++i) {
    const float pre_gain = pre.Next();
    out[i] = post.Next() * dsplib::SoftSaturate(pre_gain * out[i]);
  }

  oscillator_drum_.Render(p, f0, tone, aux, size);
}

}  // namespace osc
