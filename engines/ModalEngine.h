#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

// A bank of 24 tuned band-pass filters, the modes of a struck or bowed
// object, excited by a filtered impulse per note or by continuous dust.
// Harmonics spaces the modes (compressed, harmonic, stretched), timbre sets
// the brightness, morph the damping. Main: the modes; aux: the excitation.
class ModalEngine final : public Engine {
 public:
  static constexpr int kNumModes = 24;
  static constexpr int kLanes = 4;
  static constexpr int kNumGroups = kNumModes / kLanes;
  // The excitation buffer's length: longer calls are rendered in passes.
  static constexpr size_t kMaxBlock = 24;

  struct Modes {
    float frequency[kNumModes];  // cycles per sample
    float q[kNumModes];
    float gain[kNumModes];
  };
  // The modes for a fundamental f0, a structure, and brightness and damping
  // after the accent's boost.
  static void ComputeModes(float f0, float structure, float brightness, float damping,
                           const float* amplitudes, Modes* modes);

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  const float* amplitudes() const { return amplitude_; }
  float structure() const { return structure_; }
  const float* excitation_buffer() const { return excitation_; }
  // First and second integrator state of mode i.
  float mode_state(int i, int which) const { return state_[i / kLanes][which][i % kLanes]; }

 private:
  void RenderBlock(const EngineParameters& parameters, float* out, float* aux, size_t size);
  void UpdateFilters(float f0, float brightness, float damping);
  // Filters the excitation onto aux and runs the modes on it onto out.
  void RenderModes(const float* excitation, float* out, float* aux, size_t size);

  // The modes as filter coefficients, for the inputs in filter_key_.
  struct ModeFilters {
    alignas(16) float g[kNumModes];
    alignas(16) float h[kNumModes];
    alignas(16) float r_plus_g[kNumModes];
    alignas(16) float gain[kNumModes];
  };

  dsplib::StateVariableFilter excitation_filter_;
  float amplitude_[kNumModes] = {};
  // Per group of four modes: the four first states, then the four second.
  alignas(16) float state_[kNumGroups][2][kLanes] = {};
  float* excitation_ = nullptr;
  float structure_ = 0.0f;
  ModeFilters filters_ = {};
  float filter_key_[4] = {};
  bool filters_valid_ = false;
};

}  // namespace osc
