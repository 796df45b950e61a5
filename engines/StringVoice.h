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
  void SetRate(float rate) {
    state_.rate = rate;
    settings_.valid = false;
  }

  // Adds size samples (at most kMaxBlock) of the string to out and of its
  // filtered excitation to aux. The excitation buffer (size floats, shared
  // by the strings) is overwritten.
  void Render(bool sustain, bool trigger, float accent, float f0, float structure, float brightness,
              float damping, float* excitation, float* out, float* aux, size_t size);

  // The loop's shape, the same for every string of a block.
  struct LoopShape {
    bool dispersion = false;
    float stretch_point = 0.0f;
    float noise_amount = 0.0f;
    float noise_coefficient = 0.0f;
    float allpass = 0.0f;
    float correction = 0.0f;
    float bridge_amount = 0.0f;
  };

  // What a block's settings take from the controls alone, the same for
  // every string; worked out again only when the controls change their bits.
  struct Controls {
    void Set(float accent, float structure, float brightness, float damping);

    // Counts the changes, so that a string knows when its settings are stale.
    uint32_t generation = 0;
    float accent = 0.0f;
    float brightness = 0.0f;  // as given
    float bright = 0.0f;      // after the accent
    float cutoff_ratio = 1.0f;  // loop cutoff over f0
    bool open = false;          // near full damping the loop filter opens,
    float opening = 0.0f;       // by this much
    float delay_shift = 1.0f;   // the loop filter's delay, per loop length
    LoopShape shape;

   private:
    uint32_t key_[4] = {};
    bool valid_ = false;
  };

  // The same work split in two, so that several strings can run their
  // loops together: Prepare draws the block's excitation into `excitation`
  // and the dispersion jitter into `jitter` (kMaxBlock floats each) and
  // sets up the filters for `controls`, set for this block; it returns false
  // when nothing is to be rendered.
  bool Prepare(const Controls& controls, bool sustain, bool trigger, float f0, float* excitation,
               float* jitter, size_t size);
  // Runs the prepared strings sample by sample side by side (their
  // recursions then overlap in the processor) and adds their outputs to out
  // and aux in string order. The strings share one structure. Without
  // shortcuts every step takes the general path (the same bits, for
  // comparing).
  template <int N>
  static void RenderPrepared(StringVoice* const* strings, const float* const* excitation,
                             const float* const* jitter, float* out, float* aux, size_t size,
                             bool shortcuts = true);

  // RenderPrepared of `sounding` strings that also moves `idle_count` idle
  // strings through the block as AdvanceIdle does, in the same loop when
  // every clock is 1: their steps then overlap with the loops' recursions
  // instead of waiting on their own. Three strings at most in all.
  static void RenderWithIdle(StringVoice* const* strings, const float* const* excitation,
                             const float* const* jitter, int sounding, StringVoice* const* idle,
                             const float* const* idle_jitter, int idle_count, float* out,
                             float* aux, size_t size);

  // True after Prepare when the string is silent through and through (its
  // lines, filters and this block's excitation all exactly 0): rendering it
  // would add +0 to every sample, so AdvanceIdle can stand in for it.
  bool idle() const { return block_.idle; }
  // True after Prepare when this block's excitation and its filter's state
  // are all +0.
  bool quiet_excitation() const { return block_.quiet_excitation; }
  // `size` draws of the shared generator, the same words in the same order
  // as DrawUnitFloat one at a time.
  static void DrawUnitFloats(float* out, size_t size);
  // Moves an idle string through the prepared block without its audio: the
  // loop length, the jitter and the write positions advance as in a render.
  // Without shortcuts it takes the general path (the same bits).
  void AdvanceIdle(const float* jitter, size_t size, bool shortcuts = true);

  bool ready() const { return state_.string_line != nullptr && state_.dispersion_line != nullptr; }
  uint64_t burst_remaining() const { return state_.burst_remaining; }
  float delay() const { return state_.delay; }
  const float* string_line() const { return state_.string_line; }
  const float* dispersion_line() const { return state_.dispersion_line; }
  const dsplib::StateVariableFilter& excitation_filter() const { return state_.excitation_filter; }
  const dsplib::StateVariableFilter& loop_filter() const { return state_.loop_filter; }

 private:
  struct Lane;
  struct IdleLane;
  struct DispersionSplit;
  template <int N, int M, bool kDispersion>
  static void RenderLanesWithIdle(StringVoice* const* strings, const float* const* excitation,
                                  const float* const* jitter, StringVoice* const* idle,
                                  const float* const* idle_jitter, float* out, float* aux,
                                  size_t size);
  template <int N, bool kDispersion>
  static void RenderLanes(StringVoice* const* strings, const float* const* excitation,
                          const float* const* jitter, float* out, float* aux, size_t size,
                          bool shortcuts);
  // True when the loop's filters and the lines are all exactly +0 (asked
  // once the excitation is known to be quiet).
  bool Silent();
  void FlushQuietState();
  // The settings of a string for the controls and f0.
  void UpdateCoefficients(const Controls& controls, float f0);

  struct State {
    dsplib::StateVariableFilter excitation_filter;
    int32_t string_write = 0;
    float* string_line = nullptr;
    int32_t dispersion_write = 0;
    float* dispersion_line = nullptr;
    dsplib::StateVariableFilter loop_filter;
    float dc_pole = 0.0f;
    float dc_input = 0.0f;
    float dc_output = 0.0f;
    float delay = 100.0f;  // loop length in string-clock samples, ramped
    float dispersion_noise = 0.0f;
    float curved_bridge = 0.0f;
    float rate = 48000.0f;
    float clock_phase = 0.0f;
    float current_sample = 0.0f;
    float previous_sample = 0.0f;
    uint64_t burst_remaining = 0;
  } state_;
  // Takes a string's state back after its loop ran in a lane.
  void EndLoop(const State& after);

  // Both lines hold only +0: set when a look through them found so, kept
  // while the string is skipped, dropped when its loop runs again.
  bool lines_silent_ = true;
  // Writes to wait before the lines are looked through again.
  int32_t scan_wait_ = 0;

  // Set by Prepare for the block being rendered.
  struct BlockSetup : LoopShape {
    float clock = 1.0f;
    float delay_step = 0.0f;
    float stretch = 1.0f;
    bool idle = false;
    // The excitation filter's state and this block's excitation are +0.
    bool quiet_excitation = false;
  } block_;

  static DispersionSplit SplitLoop(State& v, const BlockSetup& b, float jitter);
  static DispersionSplit SplitSteadyLoop(State& v, const BlockSetup& b, float jitter);
  template <bool kEveryStep, typename Split>
  static void AdvanceSteps(State& v, const BlockSetup& b, const float* jitter, size_t size,
                           Split split);

  // What UpdateCoefficients keeps besides block_ and the loop filter's
  // coefficients, and the controls and f0 they were worked out for.
  struct Settings {
    const Controls* controls = nullptr;
    uint32_t generation = 0;
    uint32_t f0 = 0;
    bool valid = false;
    float clock = 1.0f;
    float delay_target = 0.0f;
  } settings_;
  // The controls of Render.
  Controls controls_;
};

extern template void StringVoice::RenderPrepared<1>(StringVoice* const*, const float* const*,
                                                    const float* const*, float*, float*, size_t, bool);
extern template void StringVoice::RenderPrepared<2>(StringVoice* const*, const float* const*,
                                                    const float* const*, float*, float*, size_t, bool);
extern template void StringVoice::RenderPrepared<3>(StringVoice* const*, const float* const*,
                                                    const float* const*, float*, float*, size_t, bool);

}  // namespace osc
