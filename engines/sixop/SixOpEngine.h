#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "sixop/FmAlgorithms.h"
#include "sixop/FmPatch.h"
#include "sixop/FmVoice.h"

namespace osc {

// Plays a 32-patch DX7-format bank. Harmonics picks the patch; two voices
// alternate so the previous note rings on under the next one. Each call
// renders one voice for twice the call's length; the halves overlap through
// the carry buffer.
class SixOpEngine final : public Engine {
 public:
  static constexpr size_t kMaxBlockSize = 16;

  struct PatchQuantizer {
    int32_t num_steps = 32;
    float hysteresis = 0.005f;
    float scale = 32.0f;
    float offset = -0.5f;
    int32_t index = 0;

    int Process(float harmonics);
  };

  SixOpEngine() = default;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t* user_data) override;
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  // Renders several engines (one per voice) together: the feedback loop
  // makes every sample of its chain wait for the one before, so one engine
  // alone leaves the processor idle; the chains of different engines run
  // side by side. Each engine gets exactly what its own Render gives.
  static constexpr int kMaxTogether = 8;
  static void RenderTogether(SixOpEngine* const* engines,
                             const EngineParameters* const* parameters, float* const* out,
                             float* const* aux, int count, size_t size);

  // Read-outs for tests and tools.
  const fm::Algorithms<6>& algorithms() const { return algorithms_; }
  const fm::Patch* patch(int index) const { return patches_ ? &patches_[index & 31] : nullptr; }
  fm::FMVoice& voice(int index) { return voice_[index & 1]; }
  int patch_index() const { return quantizer_.index; }
  int active_voice() const { return active_voice_; }
  int render_turn() const { return render_turn_; }
  float internal_rate() const { return rate_; }

 private:
  void RenderBlock(const EngineParameters& parameters, float* out, float* aux, size_t size);
  // RenderBlock in steps: the controls and the buses (returns the voice
  // whose turn it is), then the voice's operators, then the output.
  fm::FMVoice& BeginBlock(const EngineParameters& parameters, size_t size);
  void Buses(size_t size, float* buses[4]) const;
  void FinishBlock(float* out, float* aux, size_t size);

  PatchQuantizer quantizer_;
  fm::Algorithms<6> algorithms_;
  fm::Patch* patches_ = nullptr;
  fm::FMVoice voice_[2];
  float* work_ = nullptr;
  float* carry_ = nullptr;
  int32_t active_voice_ = 1;
  int32_t render_turn_ = 0;
  float rate_ = 47872.34f;
};

}  // namespace osc
