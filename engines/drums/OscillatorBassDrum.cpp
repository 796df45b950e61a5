#include "drums/OscillatorBassDrum.h"

#include <algorithm>
#include <cmath>

#include "drums/DrumControls.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

inline float Frac(float x) { return x - static_cast<float>(static_cast<int>(x)); }

// Triangle bent towards a square by a soft clipper, crossfaded into a sine
// that starts at -1 like the triangle does.
inline float Shape(float q, float sine_share) {
  const float t = 4.0f * (q < 0.5f ? q : 1.0f - q) - 1.0f;
  const float triangle = 2.0f * t / (1.0f + std::fabs(t));
  const float sine = dsplib::SineLookup(Frac(q + 0.75f));
  return triangle + (sine - triangle) * sine_share;
}

inline float Body(float envelope, float shape) {
  const float b = envelope * (shape - 0.6f);
  return -(0.3f * envelope + 3.0f * b / (std::fabs(b) + 2.0f));
}

}  // namespace

void OscillatorBassDrum::Init() {
  frequency_ = 0.0f;
  phase_ = 0.0f;
  phase_noise_ = 0.0f;
  fm_envelope_ = 0.0f;
  fm_envelope_smoothed_ = 0.0f;
  body_envelope_ = 0.0f;
  body_envelope_smoothed_ = 0.0f;
  transient_envelope_ = 0.0f;
  transient_envelope_smoothed_ = 0.0f;
  free_running_level_ = 0.0f;
  tone_lp_ = 0.0f;
  click_follower_ = 0.0f;
  click_smoother_ = 0.0f;
  click_filter_.Init();
  click_filter_.Set(dsplib::FastTanPiFine(5000.0f / click_reference_rate_), 0.5f);
  noise_lp1_ = 0.0f;
  noise_lp2_ = 0.0f;
  hold_remaining_ = 0;
  phase_hold_remaining_ = 0;
}

void OscillatorBassDrum::Render(const EngineParameters& p, float f0, float tone, float* out,
                                size_t size) {
  dsplib::FlushQuietInPlace(free_running_level_, fm_envelope_, fm_envelope_smoothed_,
                            body_envelope_, body_envelope_smoothed_, transient_envelope_,
                            transient_envelope_smoothed_, tone_lp_, click_smoother_,
                            click_filter_.s1, click_filter_.s2);
  const bool free_running = drums::IsFreeRunning(p);
  const float noise_amount = std::max(1.0f - 8.0f * f0, 0.0f) *
                             (free_running ? p.harmonics : 0.4f - 0.25f * p.morph * p.morph);
  const float sine_share = 1.0f - noise_amount;
  const float fm_amount = 3.5f * std::min(2.0f * p.harmonics, 1.0f);
  const float sr = sample_rate_;
  const float h2 = std::max(2.0f * p.harmonics - 1.0f, 0.0f);
  const float fm_decay = 1.0f - 1.0f / ((1.0f + 4.0f * h2 * h2) * 0.008f * sr);
  const float body_decay =
      1.0f - dsplib::PitchRatioFromSemitones(-60.0f * p.morph * p.morph) / (0.02f * sr);
  const float transient_decay = 1.0f - 1.0f / (0.005f * sr);

  if (drums::IsTriggered(p)) {
    fm_envelope_ = 1.0f;
    body_envelope_ = transient_envelope_ = 0.3f + 0.7f * p.accent_level;
    hold_remaining_ = drums::SamplesIn(0.001f, sr);
    phase_hold_remaining_ = drums::SamplesIn(0.0013f, sr);
  }
  dsplib::BlockRamp frequency(&frequency_, f0, size);
  dsplib::BlockRamp level(&free_running_level_, p.morph * p.morph * p.accent_level, size);

  if (free_running) {
    for (size_t i = 0; i < size; ++i) {
      dsplib::OnePoleSmooth(phase_noise_, dsplib::DrawUnitFloat() - 0.5f, 0.002f);
      phase_ += frequency.Next();
      if (phase_ >= 1.0f) phase_ -= 1.0f;
      const float shape = Shape(Frac(phase_ + noise_amount * phase_noise_), sine_share);
      dsplib::OnePoleSmooth(tone_lp_, Body(level.Next(), shape), tone);
      out[i] = tone_lp_;
    }
    return;
  }

  for (size_t i = 0; i < size; ++i) {
    dsplib::OnePoleSmooth(phase_noise_, dsplib::DrawUnitFloat() - 0.5f, 0.002f);
    if (phase_hold_remaining_ > 0) {
      --phase_hold_remaining_;
      phase_ = 0.25f;
    } else {
      fm_envelope_ *= fm_decay;
      phase_ += std::min(0.5f, frequency.Next() * (1.0f + fm_amount * fm_envelope_smoothed_));
      if (phase_ >= 1.0f) phase_ -= 1.0f;
    }
    if (hold_remaining_ > 0) {
      --hold_remaining_;
    } else {
      body_envelope_ *= body_decay;
      transient_envelope_ *= transient_decay;
    }
    dsplib::OnePoleSmooth(body_envelope_smoothed_, body_envelope_, 0.1f);
    dsplib::OnePoleSmooth(transient_envelope_smoothed_, transient_envelope_, 0.1f);
    dsplib::OnePoleSmooth(fm_envelope_smoothed_, fm_envelope_, 0.1f);

    const float shape = Shape(Frac(phase_ + noise_amount * phase_noise_), sine_share);

    const float click_target = hold_remaining_ != 0 ? 0.0f : 1.0f;
    dsplib::OnePoleSmooth(click_follower_, click_target,
                          click_target > click_follower_ ? 0.5f : 0.1f);
    dsplib::OnePoleSmooth(click_smoother_, click_follower_, 0.04f);
    const float click = click_filter_.Process(click_follower_ - click_smoother_).lp;

    dsplib::OnePoleSmooth(noise_lp1_, dsplib::DrawUnitFloat(), 0.05f);
    dsplib::OnePoleSmooth(noise_lp2_, noise_lp1_, 0.005f);
    const float attack = click + noise_lp1_ - noise_lp2_;

    const float body = Body(body_envelope_smoothed_, shape);
    dsplib::OnePoleSmooth(tone_lp_, body - transient_envelope_smoothed_ * attack * p.timbre, tone);
    out[i] = tone_lp_;
  }
}

}  // namespace osc
