#include "VirtualAnalogVCFEngine.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Clamp.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

using dsplib::Clamp;

}  // namespace

void VirtualAnalogVCFEngine::Init(dsplib::BufferAllocator*) {
  filter_1_.Init();
  filter_2_.Init();
  oscillator_.Init();
  sub_oscillator_.Init();
  cutoff_ = 0.0f;
  stage_mix_ = 0.0f;
  resonance_ = 0.0f;
  input_gain_ = 0.0f;
  sub_level_ = 0.0f;
}

void VirtualAnalogVCFEngine::Render(const EngineParameters& p, float* out, float* aux,
                                    size_t size, bool*) {
  const float m = p.morph;
  const float h = p.harmonics;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);

  // Sawtooth up to 0.25, square at 0.5, narrowing pulse towards 0.75.
  const float waveshape = Clamp(2.0f * m, 0.5f, 1.0f);
  const float pulse_width = Clamp(m <= 0.75f ? 2.0f * m - 0.5f : 2.5f - 2.0f * m, 0.5f, 0.98f);
  oscillator_.Render<false, false>(0.0f, f0, pulse_width, waveshape, 0.0f, out, size);
  // A little under an octave down, so it drifts against the main oscillator.
  sub_oscillator_.Render<false, false>(0.0f, 0.501f * f0, 0.5f, 1.0f, 0.0f, aux, size);

  // The cutoff tracks the note: at timbre 0.2 it sits on the fundamental.
  const float cutoff_target =
      f0 * dsplib::PitchRatioFromSemitones((p.timbre - 0.2f) * 120.0f);
  const float stage_mix_target = Clamp(2.6f - 4.0f * h, 0.0f, 1.0f);
  const float k = 2.667f * std::max(std::fabs(h - 0.5f) - 0.125f, 0.0f);
  const float k2 = k * k;
  const float resonance_target = 48.0f * k2 * k2;
  // Less drive when the resonance is high.
  const float input_gain_target =
      std::max(0.7f - 0.3f * k2, std::min(h + 0.15f, 1.0f));
  const float sub_level_target = 5.0f * std::max(std::fabs(m - 0.5f) - 0.3f, 0.0f);

  dsplib::BlockRamp cutoff(&cutoff_, cutoff_target, size);
  dsplib::BlockRamp stage_mix(&stage_mix_, stage_mix_target, size);
  dsplib::BlockRamp resonance(&resonance_, resonance_target, size);
  dsplib::BlockRamp input_gain(&input_gain_, input_gain_target, size);
  dsplib::BlockRamp sub_level(&sub_level_, sub_level_target, size);

  for (size_t i = 0; i < size; ++i) {
    const float fc = std::min(cutoff.Next(), 0.25f);
    const float mix = stage_mix.Next();
    const float q = resonance.Next();
    const float gain = input_gain.Next();
    const float sub = sub_level.Next();

    const float g = dsplib::FastTanPiFine(fc);
    filter_1_.Set(g, 1.0f / (q + 0.5f));
    filter_2_.Set(g, 1.0f / (0.5f + 0.025f * q));

    const float x = dsplib::SoftSaturate((aux[i] * sub + out[i]) * gain);
    const auto stage_1 = filter_1_.Process(x);
    const float y1 = dsplib::SoftSaturate(stage_1.lp * gain);
    const float y2 = dsplib::SoftSaturate(filter_2_.Process(y1).lp);
    out[i] = y1 + mix * (y2 - y1);
    aux[i] = dsplib::SoftSaturate(stage_1.hp * gain);
  }
}

}  // namespace osc
