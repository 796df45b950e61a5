#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "drums/OscillatorBassDrum.h"
#include "drums/ResonatorBassDrum.h"

namespace osc {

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

}  // namespace osc
