#pragma once

#include <cstddef>

#include "Engine.h"
#include "VariableShapeOscillator.h"

namespace osc {

// A cosine read at a distorted phase, at twice the sample rate. Main: the
// modulator hard-synced to and windowed by the carrier, with the carrier
// phase itself warped (phase distortion). Aux: free-running modulator and
// carrier (phase modulation).
class PhaseDistortionEngine : public Engine {
 public:
  // The phase buffer holds four phases per output sample; longer blocks are
  // rendered in chunks.
  static constexpr size_t kMaxPass = 24;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // out[i] = the mean of the cosines at phases 2i and 2i + 1 (dsplib's
  // lookup, bit for bit).
  static void AverageCosinePairs(const float* phases, float* out, size_t size);

 private:
  void RenderPass(const EngineParameters& parameters, float* out, float* aux, size_t size);

  VariableShapeOscillator synced_;
  VariableShapeOscillator free_;
  float* phases_ = nullptr;
};

}  // namespace osc
