#pragma once

#include <cstddef>
#include <cstdint>

#include "ChordBank.h"
#include "DivideDownOscillator.h"
#include "Engine.h"

namespace osc {

// A string machine: the four notes of the chord that harmonics selects on
// divide-down oscillators whose registration morph chooses, notes 1 and 3 on
// one channel and 2 and 4 on the other, each channel low-passed with a
// cutoff that follows the note and timbre, cross-mixed and passed through a
// three-tap stereo ensemble whose amount and depth timbre also sets.
// Main: the first channel; aux: the second.
class StringMachineEngine : public Engine {
 public:
  // One divide-down oscillator per lane of DivideDownOscillator::RenderFour.
  static constexpr int kNumVoices = 4;
  static constexpr size_t kDelaySize = 1024;

  void Init(dsplib::BufferAllocator* allocator) override;
  // Rebuilds the chord tables and silences the ensemble's delay line; the
  // oscillators, filters and modulation run on.
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Chamberlin state-variable low-pass of one channel.
  struct Filter {
    float f = 0.0f;
    float damping = 1.0f;
    float lowpass = 0.0f;
    float bandpass = 0.0f;
  };

  const ChordBank& chords() const { return chords_; }
  const Filter& filter(int k) const { return filter_[k]; }
  float ensemble_amount() const { return ensemble_amount_; }
  float ensemble_depth() const { return ensemble_depth_; }
  const float* delay_line() const { return delay_; }
  float* mutable_delay_line() { return delay_; }

 private:
  ChordBank chords_;
  int32_t write_index_ = 0;
  float* delay_ = nullptr;
  float ensemble_amount_ = 0.0f;
  float ensemble_depth_ = 0.0f;
  uint32_t slow_phase_ = 0;
  uint32_t fast_phase_ = 0;
  DivideDownOscillator voices_[kNumVoices];
  Filter filter_[2];
  float morph_smoothed_ = 0.0f;
};

}  // namespace osc
