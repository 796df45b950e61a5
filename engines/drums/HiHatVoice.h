#pragma once

#include <cmath>
#include <cstddef>
#include <type_traits>

#include "Engine.h"
#include "drums/DrumControls.h"
#include "drums/RingModNoise.h"
#include "drums/SquareClusterNoise.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"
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

}  // namespace osc
