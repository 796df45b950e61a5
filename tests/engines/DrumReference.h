#pragma once

// The drum engines as they were written first, one plain scalar pass per
// drum: the faster engines must give exactly the same samples.

#include "Engine.h"
#include "Oscillator.h"
#include "RenderPasses.h"
#include "drums/DrumControls.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Denormals.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"
#include "dsplib/Sine.h"
#include "dsplib/StateVariableFilter.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace drumref {
using osc::Engine;
using osc::EngineParameters;
using osc::Oscillator;
namespace drums = osc::drums;
}  // namespace drumref

// ---- SquareClusterNoise.h
namespace drumref {

// Six detuned square waves summed as bits: the top bits of six integer
// phase accumulators, counted.
class SquareClusterNoise {
 public:
  static constexpr int kNumSquares = 6;

  void Init();
  // f0 in cycles per sample.
  void Render(float f0, float* out, size_t size);

 private:
  uint32_t phases_[kNumSquares] = {};
};

}  // namespace drumref

// ---- SquareClusterNoise.cpp
namespace drumref {

namespace detail_1 {

constexpr float kRatios[SquareClusterNoise::kNumSquares] = {1.0f,   1.304f, 1.466f,
                                                            1.787f, 1.932f, 2.536f};

}  // namespace detail_1
using namespace detail_1;

void SquareClusterNoise::Init() {
  for (uint32_t& phase : phases_) phase = 0;
}

void SquareClusterNoise::Render(float f0, float* out, size_t size) {
  uint32_t increments[kNumSquares];
  for (int k = 0; k < kNumSquares; ++k) {
    const float f = std::min(2.0f * f0 * kRatios[k], 0.499f);
    increments[k] = static_cast<uint32_t>(f * 4294967296.0f);
  }
  for (size_t i = 0; i < size; ++i) {
    uint32_t high = 0;
    for (int k = 0; k < kNumSquares; ++k) {
      phases_[k] += increments[k];
      high += phases_[k] >> 31;
    }
    out[i] = 0.33f * static_cast<float>(high) - 1.0f;
  }
}

}  // namespace drumref

// ---- RingModNoise.h
namespace drumref {

// Three band-limited square waves, each multiplied by a sawtooth: a
// clangorous cluster of sum and difference tones.
class RingModNoise {
 public:
  static constexpr int kNumOscillators = 6;

  void Init();
  // f0 in cycles per sample; temporary_1 and temporary_2 hold size floats.
  void Render(float f0, float* temporary_1, float* temporary_2, float* out, size_t size);

  // Renders oscillators[0] as a square into temporary_1 and oscillators[1]
  // as a sawtooth into temporary_2 and adds their product to out.
  static void RenderPair(Oscillator* oscillators, const float* frequencies, float* temporary_1,
                         float* temporary_2, float* out, size_t size);

 private:
  Oscillator oscillators_[kNumOscillators];
  // The pair frequencies are fixed in Hz at this rate.
  float rate_ = 48000.0f;
};

}  // namespace drumref

// ---- RingModNoise.cpp
namespace drumref {

namespace detail_3 {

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

}  // namespace detail_3
using namespace detail_3;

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

}  // namespace drumref

// ---- HiHatVoice.h
namespace drumref {

// Which of the two hi-hats a voice is: the square cluster through a resonant
// band-pass and a saturating amplifier with one decay, or the ring modulator
// through a broad band-pass and a linear amplifier whose decay slows down
// below half level.
enum class HiHatStyle { kSquareCluster, kRingMod };

// Metallic noise blended with clocked noise, then band-pass, amplifier
// envelope and high-pass.
template <HiHatStyle kStyle>
class HiHatVoice {
 public:
  using MetallicNoise =
      std::conditional_t<kStyle == HiHatStyle::kSquareCluster, SquareClusterNoise, RingModNoise>;

  void Init() {
    envelope_ = 0.0f;
    clock_phase_ = 0.0f;
    held_noise_ = 0.0f;
    free_running_level_ = 0.0f;
    metallic_.Init();
    band_pass_.Init();
    high_pass_.Init();
  }

  // The envelope's start level for a strike.
  static float StartLevel(float accent, float morph) {
    return (0.3f + 0.7f * accent) * (1.5f + 0.5f * (1.0f - morph));
  }
  // The band-pass and high-pass cutoff, in cycles per sample at rate.
  static float Cutoff(float timbre, float rate) {
    return drums::Clamp(150.0f * dsplib::PitchRatioFromSemitones(72.0f * timbre) / rate, 0.0f,
                        16000.0f / rate);
  }

  // Controls clamped to 0..1, f0 in cycles per sample; the temporaries hold
  // size floats for the ring modulator.
  void Render(const EngineParameters& p, float f0, float* temporary_1, float* temporary_2,
              float* out, size_t size) {
    dsplib::FlushQuietInPlace(envelope_, free_running_level_, band_pass_.s1, band_pass_.s2,
                              high_pass_.s1, high_pass_.s2);
    if (drums::IsTriggered(p)) envelope_ = StartLevel(p.accent_level, p.morph);

    if constexpr (kStyle == HiHatStyle::kSquareCluster) {
      metallic_.Render(f0, out, size);
    } else {
      metallic_.Render(f0, temporary_1, temporary_2, out, size);
    }

    const float g = dsplib::FastTanPiExact(Cutoff(p.timbre, rate_));
    const float damping =
        kStyle == HiHatStyle::kSquareCluster ? 1.0f / (3.0f + 3.0f * p.timbre) : 1.0f;
    band_pass_.Set(g, damping);
    high_pass_.Set(g, 2.0f);

    const float h2 = p.harmonics * p.harmonics;
    const float clock = drums::Clamp((32.0f - 16.0f * h2) * f0, 0.0f, 0.5f);
    const float fast_decay = 1.0f - 0.003f * dsplib::PitchRatioFromSemitones(-84.0f * p.morph);
    const float slow_decay = 1.0f - 0.0025f * dsplib::PitchRatioFromSemitones(-36.0f * p.morph);
    const bool free_running = drums::IsFreeRunning(p);
    dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);

    for (size_t i = 0; i < size; ++i) {
      float x = band_pass_.Process(out[i]).bp;
      clock_phase_ += clock;
      if (clock_phase_ >= 1.0f) {
        clock_phase_ -= 1.0f;
        held_noise_ = dsplib::DrawUnitFloat() - 0.5f;
      }
      x += h2 * (held_noise_ - x);

      if (kStyle == HiHatStyle::kSquareCluster || envelope_ > 0.5f) {
        envelope_ *= fast_decay;
      } else {
        envelope_ *= slow_decay;
      }
      const float gain = free_running ? level.Next() : envelope_;
      if constexpr (kStyle == HiHatStyle::kSquareCluster) {
        const float y = x * (x > 0.0f ? 4.0f : 0.1f);
        x = gain * (y / (1.0f + std::fabs(y)) + 0.1f);
      } else {
        x *= gain;
      }
      out[i] = high_pass_.Process(x).hp;
    }
  }

  float envelope() const { return envelope_; }
  const dsplib::StateVariableFilter& band_pass() const { return band_pass_; }

 private:
  float envelope_ = 0.0f;
  float clock_phase_ = 0.0f;
  float held_noise_ = 0.0f;
  float free_running_level_ = 0.0f;
  // Filter cutoffs are fixed fractions of this rate.
  float rate_ = 48000.0f;
  MetallicNoise metallic_;
  dsplib::StateVariableFilter band_pass_;
  dsplib::StateVariableFilter high_pass_;
};

}  // namespace drumref

// ---- HiHatEngine.h
namespace drumref {

// Two hi-hats on the same controls: the square cluster on the main output,
// the ring modulator on the auxiliary one. Both shape their own amplitude.
class HiHatEngine : public Engine {
 public:
  // Samples per pass through the ring modulator's temporaries; longer calls
  // render in passes.
  static constexpr size_t kMaxPass = 24;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  const HiHatVoice<HiHatStyle::kSquareCluster>& out_voice() const { return out_voice_; }
  const HiHatVoice<HiHatStyle::kRingMod>& aux_voice() const { return aux_voice_; }
  const float* scratch() const { return scratch_; }

 private:
  HiHatVoice<HiHatStyle::kSquareCluster> out_voice_;
  HiHatVoice<HiHatStyle::kRingMod> aux_voice_;
  float* scratch_ = nullptr;
};

}  // namespace drumref

// ---- HiHatEngine.cpp
namespace drumref {

void HiHatEngine::Init(dsplib::BufferAllocator* allocator) {
  out_voice_.Init();
  aux_voice_.Init();
  scratch_ = allocator ? allocator->Allocate<float>(2 * kMaxPass) : nullptr;
}

void HiHatEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                         bool*) {
  if (size == 0) return;
  if (scratch_ == nullptr) {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
    return;
  }
  const EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  RenderInPasses(p, out, aux, size, kMaxPass,
                 [this, f0](const EngineParameters& q, float* o, float* a, size_t n) {
                   out_voice_.Render(q, f0, scratch_, scratch_ + kMaxPass, o, n);
                   aux_voice_.Render(q, f0, scratch_, scratch_ + kMaxPass, a, n);
                 });
}

}  // namespace drumref

// ---- ResonatorBassDrum.h
namespace drumref {

// A resonant band-pass struck by a short pulse. Its pitch is swept up by a
// second, longer pulse and bent by its own low-pass output; a free-running
// mode replaces the filter by a steady sine.
class ResonatorBassDrum {
 public:
  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; tone is the output one-pole's coefficient.
  void Render(const EngineParameters& p, float f0, float tone, float* out, size_t size);

  float pulse() const { return pulse_; }
  float retrigger_pulse() const { return retrigger_pulse_; }
  const dsplib::StateVariableFilter& resonator() const { return resonator_; }

 private:
  int32_t pulse_remaining_ = 0;
  int32_t fm_pulse_remaining_ = 0;
  float pulse_ = 0.0f;
  float pulse_height_ = 0.0f;
  float pulse_lp_ = 0.0f;
  float fm_pulse_lp_ = 0.0f;
  float retrigger_pulse_ = 0.0f;
  float resonator_lp_output_ = 0.0f;
  float tone_lp_ = 0.0f;
  float free_running_level_ = 0.0f;
  float sample_rate_ = 48000.0f;
  dsplib::StateVariableFilter resonator_;
  float phase_ = 0.0f;
};

}  // namespace drumref

// ---- ResonatorBassDrum.cpp
namespace drumref {

namespace detail_8 {

// Soft-clips the negative half only; the positive half passes untouched.
inline float SoftClipNegative(float x) {
  if (x >= 0.0f) return x;
  const float y = 2.0f * x;
  return 0.7f * y / (1.0f + std::fabs(y));
}

}  // namespace detail_8
using namespace detail_8;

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
  const float attack_fm = std::min(4.0f * p.harmonics, 1.0f);
  const float self_fm = drums::Clamp(4.0f * p.harmonics - 1.0f, 0.0f, 1.0f);
  const float decay = dsplib::PitchRatioFromSemitones(80.0f * p.morph);
  const float click = (p.timbre + 0.25f) * 0.08f;
  const float input_gain = 0.001f / f0;
  const float sr = sample_rate_;
  const float pulse_decay = 1.0f - 1.0f / (0.0002f * sr);
  const float retrigger_decay = 1.0f - 1.0f / (0.05f * sr);
  const float pulse_smoothing = 1.0f / (0.0001f * sr);

  if (drums::IsTriggered(p)) {
    pulse_remaining_ = drums::SamplesIn(0.001f, sr);
    fm_pulse_remaining_ = drums::SamplesIn(0.006f, sr);
    pulse_height_ = 3.0f + 7.0f * p.accent_level;
    resonator_lp_output_ = 0.0f;
  }
  dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);

  for (size_t i = 0; i < size; ++i) {
    drums::AdvanceStrikePulse(pulse_remaining_, pulse_, pulse_height_, pulse_decay);
    const float x = free_running ? 0.0f : pulse_;
    dsplib::OnePoleSmooth(pulse_lp_, x, pulse_smoothing);
    const float shaped = SoftClipNegative(0.044f * x + (x - pulse_lp_));

    float fm_target;
    if (fm_pulse_remaining_ > 0) {
      --fm_pulse_remaining_;
      fm_target = 1.0f;
      retrigger_pulse_ = fm_pulse_remaining_ == 0 ? -0.8f : 0.0f;
    } else {
      retrigger_pulse_ *= retrigger_decay;
      fm_target = 0.0f;
    }
    if (free_running) fm_target = 0.0f;
    dsplib::OnePoleSmooth(fm_pulse_lp_, fm_target, pulse_smoothing);

    // Without self modulation its term is an exact zero: skip the clipper.
    const float y = self_fm > 0.0f ? SoftClipNegative(10.0f * resonator_lp_output_ - 1.0f) : 0.0f;
    const float f = drums::Clamp(
        f0 * (1.0f + 1.7f * attack_fm * fm_pulse_lp_ + 0.08f * self_fm * (y + 0.7f)), 0.0f, 0.4f);

    float resonance;
    if (!free_running) {
      resonator_.Set(dsplib::FastTanPiCoarse(f), 1.0f / (1.0f + 1500.0f * decay * f));
      const auto filtered = resonator_.Process((shaped - 0.2f * retrigger_pulse_) * input_gain);
      resonance = filtered.bp;
      resonator_lp_output_ = filtered.lp;
    } else {
      phase_ += std::min(f, 0.5f);
      if (phase_ >= 1.0f) phase_ -= 1.0f;
      const float a = level.Next();
      resonance = a * dsplib::SineLookup(phase_);
      resonator_lp_output_ = a * dsplib::CosineLookup(phase_);
    }
    dsplib::OnePoleSmooth(tone_lp_, resonance + click * shaped, tone);
    out[i] = tone_lp_;
  }
}

}  // namespace drumref

// ---- OscillatorBassDrum.h
namespace drumref {

// A sine-to-triangle oscillator with a pitch envelope, bent into a body by a
// soft clipper, plus a click from the end of the envelope hold and a burst of
// low-passed noise; a free-running mode plays the body steadily.
class OscillatorBassDrum {
 public:
  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; tone is the output one-pole's coefficient.
  void Render(const EngineParameters& p, float f0, float tone, float* out, size_t size);

  float phase() const { return phase_; }
  float body_envelope() const { return body_envelope_; }
  const dsplib::StateVariableFilter& click_filter() const { return click_filter_; }

 private:
  float frequency_ = 0.0f;
  float phase_ = 0.0f;
  float phase_noise_ = 0.0f;
  float fm_envelope_ = 0.0f;
  float fm_envelope_smoothed_ = 0.0f;
  float body_envelope_ = 0.0f;
  float body_envelope_smoothed_ = 0.0f;
  float transient_envelope_ = 0.0f;
  float transient_envelope_smoothed_ = 0.0f;
  float free_running_level_ = 0.0f;
  float tone_lp_ = 0.0f;
  float sample_rate_ = 48000.0f;
  float click_follower_ = 0.0f;
  float click_smoother_ = 0.0f;
  // The click filter is tuned once, against this rate, and keeps its
  // cutoff in cycles per sample at every rate.
  float click_reference_rate_ = 48000.0f;
  dsplib::StateVariableFilter click_filter_;
  float noise_lp1_ = 0.0f;
  float noise_lp2_ = 0.0f;
  int32_t hold_remaining_ = 0;
  int32_t phase_hold_remaining_ = 0;
};

}  // namespace drumref

// ---- OscillatorBassDrum.cpp
namespace drumref {

namespace detail_10 {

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

}  // namespace detail_10
using namespace detail_10;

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

}  // namespace drumref

// ---- BassDrumEngine.h
namespace drumref {

// Two bass drums on the same controls: the resonator drum through an
// overdrive on the main output, the oscillator drum on the auxiliary one.
// Both shape their own amplitude.
class BassDrumEngine : public Engine {
 public:
  void Init(dsplib::BufferAllocator* allocator) override;
  // State carries over an engine switch: a drum resumes its decay.
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  struct OverdriveGains {
    float pre, post;
  };
  // Gain targets for a drive amount derived from harmonics and the note.
  static OverdriveGains OverdriveFor(float harmonics, float f0);

  const ResonatorBassDrum& resonator_drum() const { return resonator_drum_; }
  const OscillatorBassDrum& oscillator_drum() const { return oscillator_drum_; }
  float pre_gain() const { return pre_gain_; }
  float post_gain() const { return post_gain_; }

 private:
  ResonatorBassDrum resonator_drum_;
  OscillatorBassDrum oscillator_drum_;
  float pre_gain_ = 0.0f;
  float post_gain_ = 0.0f;
};

}  // namespace drumref

// ---- BassDrumEngine.cpp
namespace drumref {

void BassDrumEngine::Init(dsplib::BufferAllocator*) {
  resonator_drum_.Init();
  oscillator_drum_.Init();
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

}  // namespace drumref

// ---- ResonatorSnareDrum.h
namespace drumref {

// Five resonant modes struck by a short pulse, plus a band of rectified
// noise for the snares; a free-running mode plays the modes as steady sines.
class ResonatorSnareDrum {
 public:
  static constexpr int kNumModes = 5;

  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; snappiness is the noise share, 0..1.
  void Render(const EngineParameters& p, float f0, float snappiness, float* out, size_t size);

  // Timbre moves the balance from the two lowest modes towards the upper
  // three, which stay silent below two thirds.
  static void ModeGains(float timbre, float gains[kNumModes]);

  float pulse() const { return pulse_; }

 private:
  int32_t pulse_remaining_ = 0;
  float pulse_ = 0.0f;
  float pulse_height_ = 0.0f;
  float pulse_lp_ = 0.0f;
  float noise_envelope_ = 0.0f;
  float free_running_level_ = 0.0f;
  float sample_rate_ = 48000.0f;
  dsplib::StateVariableFilter modes_[kNumModes];
  dsplib::StateVariableFilter noise_filter_;
  float phases_[kNumModes] = {};
};

}  // namespace drumref

// ---- ResonatorSnareDrum.cpp
namespace drumref {

namespace detail_14 {

constexpr float kModeRatios[ResonatorSnareDrum::kNumModes] = {1.0f, 2.0f, 3.18f, 4.16f, 5.62f};

}  // namespace detail_14
using namespace detail_14;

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

void ResonatorSnareDrum::Render(const EngineParameters& p, float f0, float snappiness, float* out,
                                size_t size) {
  dsplib::FlushQuietInPlace(free_running_level_, pulse_, pulse_lp_, noise_envelope_,
                            noise_filter_.s1, noise_filter_.s2);
  for (auto& m : modes_) dsplib::FlushQuietInPlace(m.s1, m.s2);

  const bool free_running = drums::IsFreeRunning(p);
  const float u = p.morph;
  const float decay = dsplib::PitchRatioFromSemitones(84.0f * u * (u * u - u + 1.0f));
  float frequencies[kNumModes];
  for (int k = 0; k < kNumModes; ++k) {
    const float f = std::min(kModeRatios[k] * f0, 0.499f);
    frequencies[k] = f;
    // The fundamental rings four times longer than the overtones.
    const float q = 1.0f + (k == 0 ? 2000.0f : 500.0f) * decay * f;
    modes_[k].Set(dsplib::FastTanPiFine(f), 1.0f / q);
  }
  float gains[kNumModes];
  ModeGains(p.timbre, gains);

  const float fn = drums::Clamp(16.0f * f0, 0.0f, 0.499f);
  noise_filter_.Set(dsplib::FastTanPiFine(fn), 1.0f / (1.0f + 1.5f * fn));
  const float bleed = 0.1f * p.harmonics * (2.0f - p.harmonics);
  const float noise_decay =
      1.0f - 0.0017f * dsplib::PitchRatioFromSemitones(-p.morph * (50.0f + 10.0f * p.harmonics));
  const float pulse_decay = 1.0f - 1.0f / (0.0001f * sample_rate_);

  if (drums::IsTriggered(p)) {
    pulse_remaining_ = drums::SamplesIn(0.001f, sample_rate_);
    pulse_height_ = 3.0f + 7.0f * p.accent_level;
    noise_envelope_ = 2.0f;
  }
  dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);
  const float modes_share = 1.0f - snappiness;

  for (size_t i = 0; i < size; ++i) {
    drums::AdvanceStrikePulse(pulse_remaining_, pulse_, pulse_height_, pulse_decay);
    const float free_level = level.Next();
    dsplib::OnePoleSmooth(pulse_lp_, pulse_, 0.75f);

    float sum = 0.0f;
    if (!free_running) {
      const float e0 = 0.006f * pulse_ + (pulse_ - pulse_lp_);
      const float e = 0.026f * pulse_;
      sum = gains[0] * (modes_[0].Process(e0).bp + bleed * e0);
      for (int k = 1; k < kNumModes; ++k) sum += gains[k] * (modes_[k].Process(e).bp + bleed * e);
    } else {
      for (int k = 0; k < kNumModes; ++k) {
        phases_[k] += frequencies[k];
        if (phases_[k] >= 1.0f) phases_[k] -= 1.0f;
        sum += gains[k] * free_level * 0.25f * dsplib::SineLookup(phases_[k]);
      }
    }

    const float w = 2.0f * dsplib::DrawUnitFloat() - 1.0f;
    noise_envelope_ *= noise_decay;
    const float noise_level = free_running ? free_level : noise_envelope_;
    const float c = noise_filter_.Process(2.0f * snappiness * noise_level * std::max(w, 0.0f)).bp;
    out[i] = c + modes_share * dsplib::SoftSaturate(sum);
  }
}

}  // namespace drumref

// ---- OscillatorSnareDrum.h
namespace drumref {

// Two folded triangle oscillators with a pitch envelope for the drum, plus
// filtered noise for the snares; a free-running mode plays both steadily.
class OscillatorSnareDrum {
 public:
  // Trapezoidal one-pole low-pass.
  struct OnePole {
    float g = 0.0314275101f;
    float normaliser = 1.0f / (1.0f + 0.0314275101f);
    float state = 0.0f;

    void Init() { *this = OnePole(); }
    void Set(float g_) {
      g = g_;
      normaliser = 1.0f / (1.0f + g);
    }
    float Process(float x) {
      const float y = (g * x + state) * normaliser;
      state = y + g * (x - y);
      return y;
    }
  };

  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // f0 in cycles per sample; snappiness is the noise share, 0..1.
  void Render(const EngineParameters& p, float f0, float snappiness, float* out, size_t size);

  float drum_amplitude() const { return drum_amplitude_; }
  float snare_amplitude() const { return snare_amplitude_; }

 private:
  float phase_1_ = 0.0f;
  float phase_2_ = 0.0f;
  float drum_amplitude_ = 0.0f;
  float snare_amplitude_ = 0.0f;
  float fm_envelope_ = 0.0f;
  float free_running_level_ = 0.0f;
  int32_t hold_remaining_ = 0;
  float sample_rate_ = 48000.0f;
  OnePole drum_lp_;
  OnePole noise_hp_;
  dsplib::StateVariableFilter noise_filter_;
};

}  // namespace drumref

// ---- OscillatorSnareDrum.cpp
namespace drumref {

namespace detail_16 {

// Triangle shifted down and soft-clipped into a rounded pulse.
inline float Wave(float phase) {
  const float a = 4.0f * (phase < 0.5f ? phase : 1.0f - phase) - 1.3f;
  return 2.0f * a / (1.0f + std::fabs(a));
}

}  // namespace detail_16
using namespace detail_16;

void OscillatorSnareDrum::Init() {
  phase_1_ = 0.0f;
  phase_2_ = 0.0f;
  drum_amplitude_ = 0.0f;
  snare_amplitude_ = 0.0f;
  fm_envelope_ = 0.0f;
  free_running_level_ = 0.0f;
  hold_remaining_ = 0;
  drum_lp_.Init();
  noise_hp_.Init();
  noise_filter_.Init();
}

void OscillatorSnareDrum::Render(const EngineParameters& p, float f0, float snappiness, float* out,
                                 size_t size) {
  dsplib::FlushQuietInPlace(free_running_level_, drum_amplitude_, snare_amplitude_, fm_envelope_,
                            drum_lp_.state);
  const bool free_running = drums::IsFreeRunning(p);
  const float u = p.morph;
  const float drum_ratio = dsplib::PitchRatioFromSemitones(
      -72.0f * u * (u * u - u + 1.0f) - 12.0f * p.timbre * p.timbre + 7.0f * p.harmonics);
  const float snare_ratio = dsplib::PitchRatioFromSemitones(-60.0f * p.morph - 7.0f * p.harmonics);
  const float sr = sample_rate_;
  const float drum_decay = 1.0f - drum_ratio / (0.015f * sr);
  const float snare_decay = 1.0f - snare_ratio / (0.01f * sr);
  const float fm_decay = 1.0f - 1.0f / (0.007f * sr);

  drum_lp_.Set(dsplib::FastTanPiFine(3.0f * f0));
  noise_hp_.Set(dsplib::FastTanPiFine(std::min(10.0f * f0, 0.5f)));
  noise_filter_.Set(dsplib::FastTanPiFine(std::min(35.0f * f0, 0.5f)),
                    1.0f / (0.5f + 2.0f * snappiness));
  const float drum_level = std::sqrt(1.0f - snappiness);
  const float noise_level = std::sqrt(snappiness);

  const float c = drums::Clamp((0.125f - f0) * 8.0f, 0.0f, 1.0f);
  const float fold = p.timbre * p.timbre * c * c;
  const bool folding = fold > 0.1f;
  const float fm_depth = 4.0f * p.timbre * p.timbre;

  if (drums::IsTriggered(p)) {
    drum_amplitude_ = snare_amplitude_ = 0.3f + 0.7f * p.accent_level;
    fm_envelope_ = 1.0f;
    phase_1_ = phase_2_ = 0.0f;
    hold_remaining_ = drums::SamplesIn(0.04f + 0.03f * p.morph, sr);
  }
  dsplib::BlockRamp level(&free_running_level_, p.accent_level * p.morph, size);

  for (size_t i = 0; i < size; ++i) {
    if (!free_running) {
      // The quiet end of the drum decays at half the rate: on every other
      // sample, counted back from the end of the block.
      const size_t j = size - 1 - i;
      if (drum_amplitude_ > 0.03f || (j & 1) == 0) drum_amplitude_ *= drum_decay;
      if (hold_remaining_ > 0) {
        --hold_remaining_;
      } else {
        snare_amplitude_ *= snare_decay;
      }
      fm_envelope_ *= fm_decay;
    } else {
      drum_amplitude_ = snare_amplitude_ = level.Next();
      fm_envelope_ = 0.0f;
    }

    const float v = f0 * (1.0f + fm_depth * fm_envelope_);
    if (folding) {
      // A phase that overshoots the limit folds back instead of wrapping;
      // the limit leans with where the two phases were.
      const float s1 = phase_1_ > 0.5f ? -1.0f : 1.0f;
      const float s2 = phase_2_ > 0.5f ? -1.0f : 1.0f;
      const float limit = 1.0f + 0.025f * fold * (s1 + s2);
      phase_1_ += v;
      phase_2_ += 1.47f * v;
      if (phase_1_ >= limit) phase_1_ = 1.0f - phase_1_;
      if (phase_2_ >= limit) phase_2_ = 1.0f - phase_2_;
    } else {
      phase_1_ += v;
      phase_2_ += 1.47f * v;
      if (phase_1_ >= 1.0f) phase_1_ -= 1.0f;
      if (phase_2_ >= 1.0f) phase_2_ -= 1.0f;
    }

    const float drum =
        drum_level * drum_amplitude_ * (0.6f * Wave(phase_1_) - 0.1f + 0.25f * Wave(phase_2_));
    const float body = drum_lp_.Process(drum);

    const float l = noise_filter_.Process(dsplib::DrawUnitFloat()).lp;
    const float noise = l - noise_hp_.Process(l) + 0.1f;
    out[i] = body + noise_level * noise * (fm_envelope_ + snare_amplitude_);
  }
}

}  // namespace drumref

// ---- SnareDrumEngine.h
namespace drumref {

// Two snare drums on the same controls: struck modes with a noise band on
// the main output, folded oscillators with filtered noise on the auxiliary
// one. Both shape their own amplitude.
class SnareDrumEngine : public Engine {
 public:
  void Init(dsplib::BufferAllocator* allocator) override;
  // State carries over an engine switch: a ringing snare resumes.
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  // Noise share from harmonics, 0..1.
  static float Snappiness(float harmonics);

  const ResonatorSnareDrum& resonator_drum() const { return resonator_drum_; }
  const OscillatorSnareDrum& oscillator_drum() const { return oscillator_drum_; }

 private:
  ResonatorSnareDrum resonator_drum_;
  OscillatorSnareDrum oscillator_drum_;
};

}  // namespace drumref

// ---- SnareDrumEngine.cpp
namespace drumref {

void SnareDrumEngine::Init(dsplib::BufferAllocator*) {
  resonator_drum_.Init();
  oscillator_drum_.Init();
}

void SnareDrumEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  resonator_drum_.SetSampleRate(rate);
  oscillator_drum_.SetSampleRate(rate);
}

float SnareDrumEngine::Snappiness(float harmonics) {
  return drums::Clamp(1.1f * harmonics - 0.05f, 0.0f, 1.0f);
}

void SnareDrumEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                             size_t size, bool*) {
  if (size == 0) return;
  const EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float snappiness = Snappiness(p.harmonics);
  resonator_drum_.Render(p, f0, snappiness, out, size);
  oscillator_drum_.Render(p, f0, snappiness, aux, size);
}

}  // namespace drumref
