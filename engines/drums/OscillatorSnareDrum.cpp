#include "drums/OscillatorSnareDrum.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "drums/DrumControls.h"
#include "drums/DrumRandom.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

// Triangle shifted down and soft-clipped into a rounded pulse.
inline float Wave(float phase) {
  const float a = 4.0f * (phase < 0.5f ? phase : 1.0f - phase) - 1.3f;
  return 2.0f * a / (1.0f + std::fabs(a));
}

}  // namespace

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

  // The states live in registers for the block: out may alias members.
  float phase_1 = phase_1_;
  float phase_2 = phase_2_;
  float drum_amplitude = drum_amplitude_;
  float snare_amplitude = snare_amplitude_;
  float fm_envelope = fm_envelope_;
  int32_t hold_remaining = hold_remaining_;
  OnePole drum_lp = drum_lp_;
  OnePole noise_hp = noise_hp_;
  dsplib::StateVariableFilter noise_filter = noise_filter_;
  drums::LocalRandom random;
  // Drum and snare envelopes that have died away leave an exact +0 in every
  // sample (the low-pass of the drum stays at rest); the oscillators and the
  // noise filters run on, as they are heard again on the next strike.
  const bool silent = !free_running && drum_amplitude_ == 0.0f && snare_amplitude_ == 0.0f &&
                      fm_envelope_ == 0.0f && drum_lp_.state == 0.0f;
  const auto run = [&](auto sounding) {
    for (size_t i = 0; i < size; ++i) {
      if (!free_running) {
        // The quiet end of the drum decays at half the rate: on every other
        // sample, counted back from the end of the block.
        const size_t j = size - 1 - i;
        if (drum_amplitude > 0.03f || (j & 1) == 0) drum_amplitude *= drum_decay;
        if (hold_remaining > 0) {
          --hold_remaining;
        } else {
          snare_amplitude *= snare_decay;
        }
        fm_envelope *= fm_decay;
      } else {
        drum_amplitude = snare_amplitude = level.Next();
        fm_envelope = 0.0f;
      }

      const float v = f0 * (1.0f + fm_depth * fm_envelope);
      if (folding) {
        // A phase that overshoots the limit folds back instead of wrapping;
        // the limit leans with where the two phases were.
        const float s1 = phase_1 > 0.5f ? -1.0f : 1.0f;
        const float s2 = phase_2 > 0.5f ? -1.0f : 1.0f;
        const float limit = 1.0f + 0.025f * fold * (s1 + s2);
        phase_1 += v;
        phase_2 += 1.47f * v;
        if (phase_1 >= limit) phase_1 = 1.0f - phase_1;
        if (phase_2 >= limit) phase_2 = 1.0f - phase_2;
      } else {
        phase_1 += v;
        phase_2 += 1.47f * v;
        if (phase_1 >= 1.0f) phase_1 -= 1.0f;
        if (phase_2 >= 1.0f) phase_2 -= 1.0f;
      }

      const float l = noise_filter.Process(random.DrawUnitFloat()).lp;
      const float high = noise_hp.Process(l);
      if constexpr (decltype(sounding)::value) {
        const float drum =
            drum_level * drum_amplitude * (0.6f * Wave(phase_1) - 0.1f + 0.25f * Wave(phase_2));
        const float body = drum_lp.Process(drum);
        const float noise = l - high + 0.1f;
        out[i] = body + noise_level * noise * (fm_envelope + snare_amplitude);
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
  phase_1_ = phase_1;
  phase_2_ = phase_2;
  drum_amplitude_ = drum_amplitude;
  snare_amplitude_ = snare_amplitude;
  fm_envelope_ = fm_envelope;
  hold_remaining_ = hold_remaining;
  drum_lp_ = drum_lp;
  noise_hp_ = noise_hp;
  noise_filter_ = noise_filter;
}

}  // namespace osc
