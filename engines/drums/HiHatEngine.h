#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "drums/HiHatVoice.h"

namespace osc {

// Two hi-hats on the same controls: the square cluster on the main output,
// the ring modulator on the auxiliary one. Both shape their own amplitude.
class HiHatEngine : public Engine {
 public:
  // Samples per pass through the ring modulator's temporaries (then the
  // clocked noise); longer calls render in passes.
  static constexpr size_t kMaxPass = 24;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override {}
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  using OutVoice = HiHatVoice<HiHatStyle::kSquareCluster>;
  using AuxVoice = HiHatVoice<HiHatStyle::kRingMod>;

  const OutVoice& out_voice() const { return out_voice_; }
  const AuxVoice& aux_voice() const { return aux_voice_; }
  const float* scratch() const { return scratch_; }

 private:
  OutVoice out_voice_;
  AuxVoice aux_voice_;
  float* scratch_ = nullptr;
};

}  // namespace osc
