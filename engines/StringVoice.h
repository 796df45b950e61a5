#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/StateVariableFilter.h"

namespace dsplib {
class BufferAllocator;
}

namespace osc {

// One string: a delay-line loop one period long, closed by a DC blocker and a
// low-pass loop filter, excited by a noise burst (a pluck) or by continuous
// dust (bowing). Structure above 0.26 adds dispersion (stiffness), below 0.24
// a curved bridge that shortens the loop with the amplitude.
class StringVoice {
 public:
  static constexpr int kStringLength = 1024;
  static constexpr int kDispersionLength = 256;
  // Longest block one call renders.
  static constexpr size_t kMaxBlock = 24;

  // Takes the string line and the dispersion line from the arena; either is
  // null when the arena has no room left.
  void Init(dsplib::BufferAllocator* allocator, float rate);
  // Clears the lines and the loop; keeps the excitation filter, the delay
  // ramp and the burst count, so a note glides on from where it was.
  void Reset();
  void SetRate(float rate) { rate_ = rate; }

  // Adds size samples (at most kMaxBlock) of the string to out and of its
  // filtered excitation to aux. The excitation buffer (size floats, shared
  // by the strings) is overwritten.
  void Render(bool sustain, bool trigger, float accent, float f0, float structure, float brightness,
              float damping, float* excitation, float* out, float* aux, size_t size);

  // The same work split in two, so that several strings can run their
  // loops together: Prepare draws the block's excitation into `excitation`
  // and the dispersion jitter into `jitter` (kMaxBlock floats each) and
  // sets up the filters; it returns false when nothing is to be rendered.
  bool Prepare(bool sustain, bool trigger, float accent, float f0, float structure,
               float brightness, float damping, float* excitation, float* jitter, size_t size);
  // Runs the prepared strings sample by sample side by side (their
  // recursions then overlap in the processor) and adds their outputs to out
  // and aux in string order. The strings share one structure.
  template <int N>
  static void RenderPrepared(StringVoice* const* strings, const float* const* excitation,
                             const float* const* jitter, float* out, float* aux, size_t size);

  bool ready() const { return string_line_ != nullptr && dispersion_line_ != nullptr; }
  uint64_t burst_remaining() const { return burst_remaining_; }
  float delay() const { return delay_; }
  const float* string_line() const { return string_line_; }
  const float* dispersion_line() const { return dispersion_line_; }
  const dsplib::StateVariableFilter& excitation_filter() const { return excitation_filter_; }
  const dsplib::StateVariableFilter& loop_filter() const { return loop_filter_; }

 private:
  struct Lane;
  template <int N, bool kDispersion>
  static void RenderLanes(StringVoice* const* strings, const float* const* excitation,
                          const float* const* jitter, float* out, float* aux, size_t size);
  void FlushQuietState();

  dsplib::StateVariableFilter excitation_filter_;
  int32_t string_write_ = 0;
  float* string_line_ = nullptr;
  int32_t dispersion_write_ = 0;
  float* dispersion_line_ = nullptr;
  dsplib::StateVariableFilter loop_filter_;
  float dc_pole_ = 0.0f;
  float dc_input_ = 0.0f;
  float dc_output_ = 0.0f;
  float delay_ = 100.0f;
  float dispersion_noise_ = 0.0f;
  float curved_bridge_ = 0.0f;
  float rate_ = 48000.0f;
  float clock_phase_ = 0.0f;
  float current_sample_ = 0.0f;
  float previous_sample_ = 0.0f;
  uint64_t burst_remaining_ = 0;

  // Set by Prepare for the block being rendered.
  struct BlockSetup {
    bool dispersion = false;
    float clock = 1.0f;
    float delay_step = 0.0f;
    float stretch_point = 0.0f;
    float noise_amount = 0.0f;
    float noise_coefficient = 0.0f;
    float allpass = 0.0f;
    float correction = 0.0f;
    float stretch = 1.0f;
    float bridge_amount = 0.0f;
  } block_;
};

extern template void StringVoice::RenderPrepared<1>(StringVoice* const*, const float* const*,
                                                    const float* const*, float*, float*, size_t);
extern template void StringVoice::RenderPrepared<3>(StringVoice* const*, const float* const*,
                                                    const float* const*, float*, float*, size_t);

}  // namespace osc
