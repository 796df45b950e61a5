#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/Random.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// Random impulses ("dust") ringing a resonant band-pass, retuned at random
// around the centre frequency at the first impulse of each call.
class Particle {
 public:
  // Constants of one call.
  struct Block {
    float density;    // firing probability per sample
    float gain;       // 1 / density: impulse heights spread over [0, 1]
    float frequency;  // centre frequency, cycles per sample
    float spread;     // random detuning range, semitones
    float q;
  };

  // Longest block whose particles RenderAll rings side by side.
  static constexpr size_t kMaxInterleavedBlock = 12;
  static constexpr int kMaxInterleavedParticles = 6;

  void Init() {
    pre_gain_ = 0.0f;
    filter_.Init();
  }

  // Adds the filtered impulses to out and the raw impulses to aux; sync fires
  // on the first sample.
  void Render(bool sync, float density, float gain, float frequency, float spread, float q,
              float* out, float* aux, size_t size) {
    RenderBlock(sync, {density, gain, frequency, spread, q}, out, aux, size);
  }

  // Renders count particles in order, exactly as count calls of Render would.
  // The random draws do not depend on the filters, so for short blocks all
  // impulses are drawn first (the words computed from the generator's state
  // by jumps) and the filters then ring side by side as vector lanes instead
  // of one long dependency chain after another.
  // With post, each sample of out then goes through it (its chain overlaps
  // the particles' own).
  static void RenderAll(Particle* particles, int count, bool sync, float density, float gain,
                        float frequency, float spread, float q, float* out, float* aux,
                        size_t size, dsplib::StateVariableFilter* post = nullptr);

  float pre_gain() const { return pre_gain_; }
  const dsplib::StateVariableFilter& filter() const { return filter_; }

 private:
  struct Tuning {
    float g, r, pre_gain;
  };

  void RenderBlock(bool sync, const Block& block, float* out, float* aux, size_t size);
  static float UnitFloat(uint32_t word) { return static_cast<float>(word) * (1.0f / 4294967296.0f); }
  // The first threshold of a call.
  template <typename Draws>
  static float FirstThreshold(bool sync, float density, Draws& draws) {
    const uint32_t word = draws.Word();
    return sync ? density : UnitFloat(word);
  }
  // This sample's impulse height, then the next sample's threshold. On the
  // call's first firing it also draws the detuning into *retune.
  template <typename Draws>
  static float Fire(float* threshold, bool* tuned, const Block& block, Tuning* retune,
                    Draws& draws) {
    float amplitude = 0.0f;
    const float s = *threshold;
    if (block.density >= s) {
      // Uniform in [0, 1]: the draw is below density whenever it fires.
      amplitude = s * block.gain;
      if (!*tuned) {
        *tuned = true;
        *retune = DrawTuning(block, UnitFloat(draws.Word()));
      }
    }
    *threshold = UnitFloat(draws.Word());
    return amplitude;
  }
  static Tuning DrawTuning(const Block& block, float v);
  void Apply(const Tuning& t) {
    filter_.Set(t.g, t.r);
    pre_gain_ = t.pre_gain;
  }
  float Ring(float amplitude) { return filter_.Process(amplitude * pre_gain_).bp; }

  float pre_gain_ = 0.0f;
  dsplib::StateVariableFilter filter_;
};

}  // namespace osc
