#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "dsplib/Float4.h"

#include "Engine.h"
#include "drums/DrumControls.h"
#include "drums/DrumRandom.h"
#include "drums/RingModNoise.h"
#include "drums/SquareClusterNoise.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/SameBits.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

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
    tuned_ = false;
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
    Begin(p, f0, temporary_1, temporary_2, out, size);
    DrawHeldNoise(temporary_1, size);
    Pass pass(*this, p, size);
    for (size_t i = 0; i < size; ++i) out[i] = pass.Step(out[i], temporary_1[i]);
  }

  // A render in three steps, so that two voices can share one sample loop:
  // the metallic noise into out and the filters tuned, then the clocked
  // noise of every sample into held (the shared generator's draws, in the
  // order a whole render makes them), then a Pass over the samples.
  void Begin(const EngineParameters& p, float f0, float* temporary_1, float* temporary_2,
             float* out, size_t size) {
    dsplib::FlushQuietInPlace(envelope_, free_running_level_, band_pass_.s1, band_pass_.s2,
                              high_pass_.s1, high_pass_.s2);
    if (drums::IsTriggered(p)) envelope_ = StartLevel(p.accent_level, p.morph);

    if constexpr (kStyle == HiHatStyle::kSquareCluster) {
      metallic_.Render(f0, out, size);
    } else {
      metallic_.Render(f0, temporary_1, temporary_2, out, size);
    }

    // Held controls give the same coefficients: worked out only on a change
    // (compared bit for bit, so signed zeros and NaNs work them out again).
    if (!tuned_ || !dsplib::SameBits(p.timbre, tuned_timbre_)) {
      const float g = dsplib::FastTanPiExact(Cutoff(p.timbre, rate_));
      const float damping =
          kStyle == HiHatStyle::kSquareCluster ? 1.0f / (3.0f + 3.0f * p.timbre) : 1.0f;
      band_pass_.Set(g, damping);
      high_pass_.Set(g, 2.0f);
      tuned_timbre_ = p.timbre;
    }
    if (!tuned_ || !dsplib::SameBits(p.morph, tuned_morph_)) {
      fast_decay_ = 1.0f - 0.003f * dsplib::PitchRatioFromSemitones(-84.0f * p.morph);
      slow_decay_ = 1.0f - 0.0025f * dsplib::PitchRatioFromSemitones(-36.0f * p.morph);
      tuned_morph_ = p.morph;
    }
    tuned_ = true;

    h2_ = p.harmonics * p.harmonics;
    clock_ = drums::Clamp((32.0f - 16.0f * h2_) * f0, 0.0f, 0.5f);
  }

  void DrawHeldNoise(float* held, size_t size) {
    float clock_phase = clock_phase_;
    float held_noise = held_noise_;
    drums::LocalRandom random;
    for (size_t i = 0; i < size; ++i) {
      clock_phase += clock_;
      if (clock_phase >= 1.0f) {
        clock_phase -= 1.0f;
        held_noise = random.DrawUnitFloat() - 0.5f;
      }
      held[i] = held_noise;
    }
    clock_phase_ = clock_phase;
    held_noise_ = held_noise;
  }

  // The per-sample states in registers for one pass (out may alias the
  // members), written back when the pass ends.
  class Pass {
   public:
    Pass(HiHatVoice& voice, const EngineParameters& p, size_t size)
        : voice_(voice),
          h2_(voice.h2_),
          fast_decay_(voice.fast_decay_),
          slow_decay_(voice.slow_decay_),
          free_running_(drums::IsFreeRunning(p)),
          level_(&voice.free_running_level_, p.accent_level * p.morph, size),
          envelope_(voice.envelope_),
          band_pass_(voice.band_pass_),
          high_pass_(voice.high_pass_),
          at_rest_(!free_running_ && envelope_ == 0.0f && high_pass_.s1 == 0.0f &&
                   high_pass_.s2 == 0.0f) {}
    ~Pass() {
      voice_.envelope_ = envelope_;
      voice_.band_pass_ = band_pass_;
      voice_.high_pass_ = high_pass_;
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    float Step(float metallic, float held_noise) {
      float x = Filter(metallic, held_noise);
      const float gain = Gain();
      if constexpr (kStyle == HiHatStyle::kSquareCluster) {
        x = Saturate(x, gain);
      } else {
        x *= gain;
      }
      return HighPass(x);
    }

    // Step in parts, so that the square cluster's division can run four
    // samples at a time between the two filter recurrences.
    float Filter(float metallic, float held_noise) {
      const float x = band_pass_.Process(metallic).bp;
      return x + h2_ * (held_noise - x);
    }
    float Gain() {
      if (kStyle == HiHatStyle::kSquareCluster || envelope_ > 0.5f) {
        envelope_ *= fast_decay_;
      } else {
        envelope_ *= slow_decay_;
      }
      return free_running_ ? level_.Next() : envelope_;
    }
    static float Saturate(float x, float gain) {
      const float y = x * (x > 0.0f ? 4.0f : 0.1f);
      return gain * (y / (1.0f + std::fabs(y)) + 0.1f);
    }
    // Saturate of every sample: x[i] becomes Saturate(x[i], gain[i]).
    static void SaturateAll(float* x, const float* gain, size_t size) {
      size_t i = 0;
#if defined(__SSE2__) && defined(DSPLIB_FLOAT4_SSE2)
      const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
      const __m128 above = _mm_set1_ps(4.0f), below = _mm_set1_ps(0.1f);
      const __m128 sign = _mm_set1_ps(-0.0f);
      for (; i + 4 <= size; i += 4) {
        const __m128 v = _mm_loadu_ps(x + i);
        const __m128 positive = _mm_cmpgt_ps(v, zero);
        const __m128 factor =
            _mm_or_ps(_mm_and_ps(positive, above), _mm_andnot_ps(positive, below));
        const __m128 y = _mm_mul_ps(v, factor);
        const __m128 q = _mm_div_ps(y, _mm_add_ps(one, _mm_andnot_ps(sign, y)));
        _mm_storeu_ps(x + i, _mm_mul_ps(_mm_loadu_ps(gain + i), _mm_add_ps(q, below)));
      }
#endif
      for (; i < size; ++i) x[i] = Saturate(x[i], gain[i]);
    }
    // A rung-out amplifier feeds the high-pass a signed zero, which it
    // passes on unchanged, staying at rest itself.
    float HighPass(float x) {
      if (at_rest_) return x;
      return high_pass_.Process(x).hp;
    }
    bool at_rest() const { return at_rest_; }

   private:
    HiHatVoice& voice_;
    const float h2_;
    const float fast_decay_;
    const float slow_decay_;
    const bool free_running_;
    dsplib::BlockRamp level_;
    float envelope_;
    dsplib::StateVariableFilter band_pass_;
    dsplib::StateVariableFilter high_pass_;
    const bool at_rest_;
  };

  float envelope() const { return envelope_; }
  const dsplib::StateVariableFilter& band_pass() const { return band_pass_; }

 private:
  float envelope_ = 0.0f;
  float clock_phase_ = 0.0f;
  float held_noise_ = 0.0f;
  float free_running_level_ = 0.0f;
  // Set by Begin for the pass.
  float h2_ = 0.0f;
  float clock_ = 0.0f;
  float fast_decay_ = 1.0f;
  float slow_decay_ = 1.0f;
  // The controls the filters and decays were last worked out for.
  bool tuned_ = false;
  float tuned_timbre_ = 0.0f;
  float tuned_morph_ = 0.0f;
  // Filter cutoffs are fixed fractions of this rate.
  float rate_ = 48000.0f;
  MetallicNoise metallic_;
  dsplib::StateVariableFilter band_pass_;
  dsplib::StateVariableFilter high_pass_;
};

}  // namespace osc
