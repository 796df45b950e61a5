#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "drums/OscillatorSnareDrum.h"
#include "drums/ResonatorSnareDrum.h"

namespace osc {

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

}  // namespace osc
