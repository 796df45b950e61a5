/*
 * Renders a snare from five state-variable band-pass modes at fixed ratios of f0, all struck by
 * one short pulse. A band of half-wave-rectified noise with its own decaying envelope is mixed in.
 * ModeGains weights the modes by timbre, and snappiness crossfades between the modes and the
 * noise. Render flushes quiet states, retunes the filters, and arms pulse and noise on a trigger.
 * It then either takes the silent shortcut or runs the loop on local copies and writes them back.
 */
#include "drums/ResonatorSnareDrum.h"

#include <algorithm>

#include "drums/DrumControls.h"
#include "drums/DrumRandom.h"
#include "dsplib/Denormals.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// Mode k sounds at kModeRatios[k] times f0.
constexpr float kModeRatios[ResonatorSnareDrum::kNumModes] = {1.0f, 2.0f, 3.18f, 4.16f, 5.62f};

}  // namespace

void ResonatorSnareDrum::Init() {
  pulse_remaining_ = 0;
  pulse_ = 0.0f;
  pulse_height_ = 0.0f;
  pulse_lp_ = 0.0f;
  noise_envelope_ = 0.0f;
  free_running_level_ = 0.0f;
  for (auto& m : modes_) m.Init();
  noise_filter_.Init();
  for (float& phase : phases_) phase = 0.0f;
}

// Both branches meet at two thirds: the first gives {1.5, 2.15, 0, 0, 0} there, and so does the
// second with x = 0. Timbre 0 gives {6, 0.15, 0, 0, 0}, and timbre 1 gives about {1, 1.45, 1, 1,
// 1}.
void ResonatorSnareDrum::ModeGains(float timbre, float gains[kNumModes]) {
  if (timbre < 0.666667f) {
    const float x = 1.5f * timbre;
    gains[0] = 1.5f + 4.5f * (1.0f - x) * (1.0f - x);
    gains[1] = 0.15f + 2.0f * x;
    gains[2] = gains[3] = gains[4] = 0.0f;
  } else {
    const float x = 3.0f * (timbre - 0.666667f);
    gains[0] = 1.5f - 0.5f * x;
    gains[1] = 2.15f - 0.7f * x;
    gains[2] = x;
    gains[3] = x * x;
    gains[4] = x * x * x * x;
  }
}

// True only when both states of every mode are exactly zero.
bool ResonatorSnareDrum::ModesAtRest() const {
  for (const auto& m : modes_)
    if (m.s1 != 0.0f || m.s2 != 0.0f) return false;
  return true;
}

void ResonatorSnareDrum::Render(const EngineParameters& p, float f0, float snappiness, float* out,
                                size_t size) {
  dsplib::FlushQuietInPlace(free_running_level_, pulse_, pulse_lp_, noise_envelope_,
                            noise_filter_.s1, noise_filter_.s2);
  for (auto& m : modes_) dsplib::FlushQuietInPlace(m.s1, m.s2);

  const bool free_running = drums::IsFreeRunning(p);
  const float u = p.morph;
  // The factor u * (u² - u + 1) has a positive derivative everywhere, so decay grows steadily from
  // 0 semitones at morph 0 to 84 at morph 1.
  const float decay = dsplib::PitchRatioFromSemitones(84.0f * u * (u * u - u + 1.0f));
  float frequencies[kNumModes];
  for (int k = 0; k < kNumModes; ++k) {
    // The cap keeps each mode just below half the sample rate; with f0 = 0.1 the top mode's 0.562
    // becomes 0.499.
    const float f = std::min(kModeRatios[k] * f0, 0.499f);
    frequencies[k] = f;
    // The fundamental rings four times longer than the overtones.
    const float q = 1.0f + (k == 0 ? 2000.0f : 500.0f) * decay * f;
    modes_[k].Set(dsplib::FastTanPiFine(f), 1.0f / q);
  }
  float gains[kNumModes];
  ModeGains(p.timbre, gains);

  // The noise band sits sixteen times above the fundamental, with the same cap.
  const float fn = drums::Clamp(16.0f * f0, 0.0f, 0.499f);
  noise_filter_.Set(dsplib::FastTanPiFine(fn), 1.0f / (1.0f + 1.5f * fn));
  // Bleed is 0 at harmonics 0 and 0.1 at harmonics 1. It adds part of each mode's excitation to
  // the mix without resonance.
  const float bleed = 0.1f * p.harmonics * (2.0f - p.harmonics);
  // Morph 0 gives a ratio of 1 and a per-sample factor of 0.9983. Higher morph shrinks the ratio,
  // moving the factor towards 1 and lengthening the noise.
  const float noise_decay =
      1.0f - 0.0017f * dsplib::PitchRatioFromSemitones(-p.morph * (50.0f + 10.0f * p.harmonics));
  // At 48 kHz this is 1 - 1/4.8 ≈ 0.792 per sample.
  const float pulse_decay = 1.0f - 1.0f / (0.0001f * sample_rate_);

  if (drums::IsTriggered(p)) {
    pulse_remaining_ = drums::SamplesIn(0.001f, sample_rate_);
    pulse_height_ = 3.0f + 7.0f * p.accent_level;
    noise_envelope_ = 2.0f;
  }
  dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);
  const float modes_share = 1.0f - snappiness;

  // Modes and noise band that have rung out: with every state an exact zero
  // each sample is +0 and so is every state after it; the noise draws are
  // still taken.
  if (!free_running && pulse_remaining_ == 0 && pulse_ == 0.0f && pulse_decay > 0.0f &&
      pulse_lp_ == 0.0f && noise_envelope_ == 0.0f && noise_decay > 0.0f &&
      noise_filter_.s1 == 0.0f && noise_filter_.s2 == 0.0f && ModesAtRest()) {
    // Takes as many noise draws as the full loop would, and steps the ramp once per sample, so
    // free_running_level_ ends where the loop would leave it.
    drums::LocalRandom random;
    random.Skip(size);
    for (size_t i = 0; i < size; ++i) level.Next();
    std::fill(out, out + size, 0.0f);
    return;
  }

  // The states live in registers for the block: out may alias members.
  int32_t pulse_remaining = pulse_remaining_;
  float pulse = pulse_;
  const float pulse_height = pulse_height_;
  float pulse_lp = pulse_lp_;
  float noise_envelope = noise_envelope_;
  dsplib::StateVariableFilter modes[kNumModes];
  for (int k = 0; k < kNumModes; ++k) modes[k] = modes_[k];
  dsplib::StateVariableFilter noise_filter = noise_filter_;
  drums::LocalRandom random;
  for (size_t i = 0; i < size; ++i) {
    drums::AdvanceStrikePulse(pulse_remaining, pulse, pulse_height, pulse_decay);
    const float free_level = level.Next();
    // The fundamental is driven by a small share of the pulse plus its high-passed part; the
    // overtones get only a scaled copy of the pulse.
    dsplib::OnePoleSmooth(pulse_lp, pulse, 0.75f);

    float sum = 0.0f;
    if (!free_running) {
      const float e0 = 0.006f * pulse + (pulse - pulse_lp);
      const float e = 0.026f * pulse;
      sum = gains[0] * (modes[0].Process(e0).bp + bleed * e0);
      for (int k = 1; k < kNumModes; ++k) sum += gains[k] * (modes[k].Process(e).bp + bleed * e);
    } else {
      for (int k = 0; k < kNumModes; ++k) {
        // Phases advance only in free-running mode, so the sines resume where they stopped.
        phases_[k] += frequencies[k];
        if (phases_[k] >= 1.0f) phases_[k] -= 1.0f;
        sum += gains[k] * free_level * 0.25f * dsplib::SineLookup(phases_[k]);
      }
    }

    // max(w, 0) rectifies the noise: negative draws feed the band-pass a zero.
    const float w = 2.0f * random.DrawUnitFloat() - 1.0f;
    noise_envelope *= noise_decay;
    // The envelope keeps decaying in free-running mode even though the ramped level sets the noise
    // instead.
    const float noise_level = free_running ? free_level : noise_envelope;
    const float c = noise_filter.Process(2.0f * snappiness * noise_level * std::max(w, 0.0f)).bp;
    // The mode sum is saturated before being scaled by its share, 1 - snappiness.
    out[i] = c + modes_share * dsplib::SoftSaturate(sum);
  }
  pulse_remaining_ = pulse_remaining;
  pulse_ = pulse;
  pulse_lp_ = pulse_lp;
  noise_envelope_ = noise_envelope;
  for (int k = 0; k < kNumModes; ++k) modes_[k] = modes[k];
  noise_filter_ = noise_filter;
}

}  // namespace osc
