/*
 * Renders one bass drum voice from a phase oscillator whose wave crossfades from a soft-clipped
 * triangle to a sine. The wave is bent by Body against an envelope and smoothed by a one-pole
 * low-pass with coefficient tone. Free-running blocks play it at a level ramped towards morph
 * squared times accent. Otherwise, a trigger loads the FM, body and transient envelopes and starts
 * two holds, and the transient envelope and timbre scale an added click and noise burst.
 */
#include "drums/OscillatorBassDrum.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "drums/DrumControls.h"
#include "drums/DrumRandom.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// Truncates toward zero, so for a non-negative x it is the fractional part: 1.3 gives 0.3.
inline float Frac(float x) { return x - static_cast<float>(static_cast<int>(x)); }

// Triangle bent towards a square by a soft clipper, crossfaded into a sine
// that starts at -1 like the triangle does.
inline float Shape(float q, float sine_share) {
  const float t = 4.0f * (q < 0.5f ? q : 1.0f - q) - 1.0f;
  // t runs from -1 at q 0 to 1 at q 0.5 and back. 2t/(1+|t|) keeps ±1 and lifts the middle: t 0.5
  // becomes 0.667.
  const float triangle = 2.0f * t / (1.0f + std::fabs(t));
  const float sine = dsplib::SineLookup(Frac(q + 0.75f));
  return triangle + (sine - triangle) * sine_share;
}

inline float Body(float envelope, float shape) {
  // With envelope 1, a shape of 1 gives -0.8 and a shape of -1 gives about 1.03; envelope 0 gives
  // -0.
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
  // Noise fades out as f0 rises and is gone from 0.125 up. At f0 0.01 with morph 0 and no free
  // running it is 0.92*0.4 = 0.368, leaving a sine share of 0.632.
  const float noise_amount = std::max(1.0f - 8.0f * f0, 0.0f) *
                             (free_running ? p.harmonics : 0.4f - 0.25f * p.morph * p.morph);
  const float sine_share = 1.0f - noise_amount;
  const float fm_amount = 3.5f * std::min(2.0f * p.harmonics, 1.0f);
  const float sr = sample_rate_;
  const float h2 = std::max(2.0f * p.harmonics - 1.0f, 0.0f);
  // At 48 kHz with harmonics at or below 0.5, the FM time constant is about 384 samples (8 ms); at
  // harmonics 1 it is five times that. The transient's constant is about 240 samples.
  const float fm_decay = 1.0f - 1.0f / ((1.0f + 4.0f * h2 * h2) * 0.008f * sr);
  const float body_decay =
      1.0f - dsplib::PitchRatioFromSemitones(-60.0f * p.morph * p.morph) / (0.02f * sr);
  const float transient_decay = 1.0f - 1.0f / (0.005f * sr);

  // A trigger loads the envelopes even on a free-running block, whose loop leaves them untouched.
  // At 48 kHz the holds last 48 and 62 samples.
  if (drums::IsTriggered(p)) {
    fm_envelope_ = 1.0f;
    body_envelope_ = transient_envelope_ = 0.3f + 0.7f * p.accent_level;
    hold_remaining_ = drums::SamplesIn(0.001f, sr);
    phase_hold_remaining_ = drums::SamplesIn(0.0013f, sr);
  }
  dsplib::BlockRamp frequency(&frequency_, f0, size);
  dsplib::BlockRamp level(&free_running_level_, p.morph * p.morph * p.accent_level, size);

  // The states live in registers for the block: out may alias members.
  float phase = phase_;
  float phase_noise = phase_noise_;
  float tone_lp = tone_lp_;
  drums::LocalRandom random;
  if (free_running) {
    for (size_t i = 0; i < size; ++i) {
      dsplib::OnePoleSmooth(phase_noise, random.DrawUnitFloat() - 0.5f, 0.002f);
      phase += frequency.Next();
      if (phase >= 1.0f) phase -= 1.0f;
      const float shape = Shape(Frac(phase + noise_amount * phase_noise), sine_share);
      dsplib::OnePoleSmooth(tone_lp, Body(level.Next(), shape), tone);
      out[i] = tone_lp;
    }
    tone_lp_ = tone_lp;
    phase_ = phase;
    phase_noise_ = phase_noise;
    return;
  }

  float fm_envelope = fm_envelope_;
  float fm_envelope_smoothed = fm_envelope_smoothed_;
  float body_envelope = body_envelope_;
  float body_envelope_smoothed = body_envelope_smoothed_;
  float transient_envelope = transient_envelope_;
  float transient_envelope_smoothed = transient_envelope_smoothed_;
  float click_follower = click_follower_;
  float click_smoother = click_smoother_;
  dsplib::StateVariableFilter click_filter = click_filter_;
  float noise_lp1 = noise_lp1_;
  float noise_lp2 = noise_lp2_;
  int32_t hold_remaining = hold_remaining_;
  int32_t phase_hold_remaining = phase_hold_remaining_;
  const float timbre = p.timbre;
  // A body and transient that have died away leave an exact +0 in every
  // sample (the body's -0 and a signed zero of the attack keep the tone
  // low-pass at +0); the phase, click and noise run on.
  const bool silent = body_envelope == 0.0f && body_envelope_smoothed == 0.0f &&
                      transient_envelope == 0.0f && transient_envelope_smoothed == 0.0f &&
                      tone_lp == 0.0f;
  // The lambda is instantiated once per tag, and if constexpr drops the wave and tone work from
  // the silent instance. Both instances draw twice per sample from the shared generator, so a
  // silent block uses the same draws as a sounding one.
  const auto run = [&](auto sounding) {
    for (size_t i = 0; i < size; ++i) {
      dsplib::OnePoleSmooth(phase_noise, random.DrawUnitFloat() - 0.5f, 0.002f);
      // While the phase hold lasts, the phase stays at 0.25, the FM envelope does not decay and
      // the frequency ramp does not step.
      if (phase_hold_remaining > 0) {
        --phase_hold_remaining;
        phase = 0.25f;
      } else {
        fm_envelope *= fm_decay;
        // The FM envelope speeds the phase up by as much as 1+fm_amount. The 0.5 cap keeps a
        // single wrap enough: f0 0.2 times 4.5 would step 0.9.
        phase += std::min(0.5f, frequency.Next() * (1.0f + fm_amount * fm_envelope_smoothed));
        if (phase >= 1.0f) phase -= 1.0f;
      }
      if (hold_remaining > 0) {
        --hold_remaining;
      } else {
        body_envelope *= body_decay;
        transient_envelope *= transient_decay;
      }
      dsplib::OnePoleSmooth(body_envelope_smoothed, body_envelope, 0.1f);
      dsplib::OnePoleSmooth(transient_envelope_smoothed, transient_envelope, 0.1f);
      dsplib::OnePoleSmooth(fm_envelope_smoothed, fm_envelope, 0.1f);

      // The target is 0 while the envelope hold lasts and 1 after it. The follower rises at 0.5
      // but falls at 0.1, and subtracting its slower copy leaves a transient that the click filter
      // low-passes.
      const float click_target = hold_remaining != 0 ? 0.0f : 1.0f;
      dsplib::OnePoleSmooth(click_follower, click_target,
                            click_target > click_follower ? 0.5f : 0.1f);
      dsplib::OnePoleSmooth(click_smoother, click_follower, 0.04f);
      const float click = click_filter.Process(click_follower - click_smoother).lp;

      // Uniform 0..1 noise goes through a fast and a slow low-pass. Their difference keeps a band
      // and drops the 0.5 mean once both have settled.
      dsplib::OnePoleSmooth(noise_lp1, random.DrawUnitFloat(), 0.05f);
      dsplib::OnePoleSmooth(noise_lp2, noise_lp1, 0.005f);
      const float attack = click + noise_lp1 - noise_lp2;

      if constexpr (decltype(sounding)::value) {
        const float shape = Shape(Frac(phase + noise_amount * phase_noise), sine_share);
        const float body = Body(body_envelope_smoothed, shape);
        dsplib::OnePoleSmooth(tone_lp, body - transient_envelope_smoothed * attack * timbre, tone);
        out[i] = tone_lp;
      } else {
        out[i] = 0.0f;
      }
    }
  };
  if (silent) {
    run(std::false_type{});
  } else {
    run(std::true_type{});
  }
  phase_ = phase;
  phase_noise_ = phase_noise;
  fm_envelope_ = fm_envelope;
  fm_envelope_smoothed_ = fm_envelope_smoothed;
  body_envelope_ = body_envelope;
  body_envelope_smoothed_ = body_envelope_smoothed;
  transient_envelope_ = transient_envelope;
  transient_envelope_smoothed_ = transient_envelope_smoothed;
  tone_lp_ = tone_lp;
  click_follower_ = click_follower;
  click_smoother_ = click_smoother;
  click_filter_ = click_filter;
  noise_lp1_ = noise_lp1;
  noise_lp2_ = noise_lp2;
  hold_remaining_ = hold_remaining;
  phase_hold_remaining_ = phase_hold_remaining;
}

}  // namespace osc
