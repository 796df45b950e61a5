/*
 * Renders a bass drum by striking a state-variable band-pass with a short pulse. Render first
 * flushes quiet states, derives per-block constants from the parameters and sample_rate_, and arms
 * the pulses on a trigger. It then either writes a silent block or runs the per-sample loop on
 * local copies, which are written back at the end. In free-running mode a sine whose level ramps
 * towards accent times morph replaces the filter. SetSampleRate must come before Render, because
 * every decay and pulse length is derived from the rate.
 */
#include "drums/ResonatorBassDrum.h"

#include <algorithm>
#include <cmath>

#include "drums/DrumControls.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// Soft-clips the negative half only; the positive half passes untouched.
inline float SoftClipNegative(float x) {
  // Both branches give 0 at x = 0, so the curve is continuous; x = -1 gives y = -2 and 0.7 * -2 /
  // 3 ≈ -0.467, and large negative inputs approach -0.7.
  if (x >= 0.0f) return x;
  const float y = 2.0f * x;
  return 0.7f * y / (1.0f + std::fabs(y));
}

}  // namespace

void ResonatorBassDrum::Init() {
  pulse_remaining_ = 0;
  fm_pulse_remaining_ = 0;
  pulse_ = 0.0f;
  pulse_height_ = 0.0f;
  pulse_lp_ = 0.0f;
  fm_pulse_lp_ = 0.0f;
  retrigger_pulse_ = 0.0f;
  resonator_lp_output_ = 0.0f;
  tone_lp_ = 0.0f;
  free_running_level_ = 0.0f;
  resonator_.Init();
  phase_ = 0.0f;
}

void ResonatorBassDrum::Render(const EngineParameters& p, float f0, float tone, float* out,
                               size_t size) {
  dsplib::FlushQuietInPlace(free_running_level_, pulse_, pulse_lp_, fm_pulse_lp_, retrigger_pulse_,
                            resonator_lp_output_, tone_lp_, resonator_.s1, resonator_.s2);
  const bool free_running = drums::IsFreeRunning(p);
  // attack_fm rises over harmonics 0..0.25 and then saturates, and self_fm rises over 0.25..0.5;
  // for example, harmonics 0.375 gives attack_fm 1 and self_fm 0.5.
  const float attack_fm = std::min(4.0f * p.harmonics, 1.0f);
  const float self_fm = drums::Clamp(4.0f * p.harmonics - 1.0f, 0.0f, 1.0f);
  const float decay = dsplib::PitchRatioFromSemitones(80.0f * p.morph);
  const float click = (p.timbre + 0.25f) * 0.08f;
  // Drives the resonator in inverse proportion to the pitch: halving f0 doubles the excitation.
  const float input_gain = 0.001f / f0;
  const float sr = sample_rate_;
  // At 48 kHz: pulse_decay = 1 - 1/9.6 ≈ 0.896, retrigger_decay = 1 - 1/2400 ≈ 0.99958, and
  // pulse_smoothing = 1/4.8 ≈ 0.208.
  const float pulse_decay = 1.0f - 1.0f / (0.0002f * sr);
  const float retrigger_decay = 1.0f - 1.0f / (0.05f * sr);
  const float pulse_smoothing = 1.0f / (0.0001f * sr);

  if (drums::IsTriggered(p)) {
    pulse_remaining_ = drums::SamplesIn(0.001f, sr);
    fm_pulse_remaining_ = drums::SamplesIn(0.006f, sr);
    // Accent sets the strike height between 3 and 10, and clearing the low-pass output makes each
    // strike's self-modulation start from zero.
    pulse_height_ = 3.0f + 7.0f * p.accent_level;
    resonator_lp_output_ = 0.0f;
  }
  dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);

  const auto frequency = [&](float fm_pulse_lp, float resonator_lp_output) {
    // Without self modulation its term is an exact zero: skip the clipper.
    const float y = self_fm > 0.0f ? SoftClipNegative(10.0f * resonator_lp_output - 1.0f) : 0.0f;
    // The result is capped at 0.4 cycles per sample. For example, f0 = 0.001 with a full FM pulse
    // and no self-FM gives 0.001 * (1 + 1.7) = 0.0027.
    return drums::Clamp(
        f0 * (1.0f + 1.7f * attack_fm * fm_pulse_lp + 0.08f * self_fm * (y + 0.7f)), 0.0f, 0.4f);
  };
  const auto set_resonator = [&](dsplib::StateVariableFilter& resonator, float f) {
    // Damping falls as decay or frequency rises: decay 1 at f = 0.001 gives 1 / 2.5 = 0.4.
    resonator.Set(dsplib::FastTanPiCoarse(f), 1.0f / (1.0f + 1500.0f * decay * f));
  };

  // A drum that has rung out: with every state an exact zero each sample is
  // +0 and so is every state after it. Only the resonator's tuning, set on
  // every sample, is left as the last sample leaves it.
  if (!free_running && pulse_remaining_ == 0 && fm_pulse_remaining_ == 0 && pulse_ == 0.0f &&
      pulse_decay > 0.0f && pulse_lp_ == 0.0f && fm_pulse_lp_ == 0.0f &&
      retrigger_pulse_ == 0.0f && retrigger_decay > 0.0f && resonator_lp_output_ == 0.0f &&
      tone_lp_ == 0.0f && resonator_.s1 == 0.0f && resonator_.s2 == 0.0f) {
    // Sets the tuning that a sample with zero FM pulse and zero low-pass output would leave. The
    // positive-decay checks above keep the states at +0, since multiplying zero by a negative
    // factor would give -0.
    set_resonator(resonator_, frequency(0.0f, 0.0f));
    std::fill(out, out + size, 0.0f);
    return;
  }

  // The states live in registers for the block: out may alias members.
  int32_t pulse_remaining = pulse_remaining_;
  int32_t fm_pulse_remaining = fm_pulse_remaining_;
  float pulse = pulse_;
  const float pulse_height = pulse_height_;
  float pulse_lp = pulse_lp_;
  float fm_pulse_lp = fm_pulse_lp_;
  float retrigger_pulse = retrigger_pulse_;
  float resonator_lp_output = resonator_lp_output_;
  float tone_lp = tone_lp_;
  float phase = phase_;
  dsplib::StateVariableFilter resonator = resonator_;
  for (size_t i = 0; i < size; ++i) {
    drums::AdvanceStrikePulse(pulse_remaining, pulse, pulse_height, pulse_decay);
    // In free-running mode the strike is kept out of the filter path.
    const float x = free_running ? 0.0f : pulse;
    dsplib::OnePoleSmooth(pulse_lp, x, pulse_smoothing);
    // A small share of the pulse plus its high-passed part (the pulse minus its smoothed copy),
    // with the negative side clipped.
    const float shaped = SoftClipNegative(0.044f * x + (x - pulse_lp));

    float fm_target;
    if (fm_pulse_remaining > 0) {
      --fm_pulse_remaining;
      fm_target = 1.0f;
      // On the last sample of the FM pulse a -0.8 kick is set, which then decays. While the pulse
      // is still counting, the kick is reset to 0, so a new strike cuts off an old tail.
      retrigger_pulse = fm_pulse_remaining == 0 ? -0.8f : 0.0f;
    } else {
      retrigger_pulse *= retrigger_decay;
      fm_target = 0.0f;
    }
    if (free_running) fm_target = 0.0f;
    dsplib::OnePoleSmooth(fm_pulse_lp, fm_target, pulse_smoothing);

    const float f = frequency(fm_pulse_lp, resonator_lp_output);

    float resonance;
    if (!free_running) {
      set_resonator(resonator, f);
      // Subtracting 0.2 times the kick adds +0.16 to the excitation at the end of the FM pulse.
      const auto filtered = resonator.Process((shaped - 0.2f * retrigger_pulse) * input_gain);
      resonance = filtered.bp;
      resonator_lp_output = filtered.lp;
    } else {
      phase += std::min(f, 0.5f);
      if (phase >= 1.0f) phase -= 1.0f;
      const float a = level.Next();
      resonance = a * dsplib::SineLookup(phase);
      // The cosine stands in for the low-pass output, so the frequency's self-modulation still
      // acts in free-running mode.
      resonator_lp_output = a * dsplib::CosineLookup(phase);
    }
    // The click adds the shaped pulse straight to the output, bypassing the resonator.
    dsplib::OnePoleSmooth(tone_lp, resonance + click * shaped, tone);
    out[i] = tone_lp;
  }
  pulse_remaining_ = pulse_remaining;
  fm_pulse_remaining_ = fm_pulse_remaining;
  pulse_ = pulse;
  pulse_lp_ = pulse_lp;
  fm_pulse_lp_ = fm_pulse_lp;
  retrigger_pulse_ = retrigger_pulse;
  resonator_lp_output_ = resonator_lp_output;
  tone_lp_ = tone_lp;
  phase_ = phase;
  resonator_ = resonator;
}

}  // namespace osc
