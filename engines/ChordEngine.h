#pragma once

#include <cstddef>
#include <cstdint>

#include "ChordBank.h"
#include "ChordWavetableOscillator.h"
#include "DivideDownOscillator.h"
#include "Engine.h"

namespace osc {

// The chord that harmonics selects, voiced over five slots: timbre sets the
// inversion, morph the sound. Over the lower half of morph every slot is a
// divide-down oscillator whose registration morph chooses; over the upper
// half the slots change over, one by one, to small wavetable oscillators that
// morph scans. Main: all slots; aux: the slots holding the chord's root.
class ChordEngine : public Engine {
 public:
  static constexpr int kNumSlots = ChordBank::kNumSlots;

  void Init(dsplib::BufferAllocator* allocator) override;
  // Rebuilds the chord tables only: oscillator phases carry on.
  void Reset() override { chords_.Reset(); }
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Tests compare the grouped path with the slot-by-slot one it stands for.
  void set_slot_by_slot(bool on) { slot_by_slot_ = on; }

  const ChordBank& chords() const { return chords_; }
  const DivideDownOscillator& divide_down(int slot) const { return divide_down_[slot]; }
  const ChordWavetableOscillator& wavetable_oscillator(int slot) const { return wavetable_[slot]; }

 private:
  // Blocks up to this size render through RenderGrouped; longer ones slot by
  // slot.
  static constexpr size_t kGroupedBlock = 32;

  void RenderGrouped(const float* frequencies, const float* wavetable_gains,
                     const float* divide_down_gains, float scan, const float* registration,
                     uint32_t root_mask, float* out, float* aux, size_t size);

  DivideDownOscillator divide_down_[kNumSlots];
  ChordWavetableOscillator wavetable_[kNumSlots];
  ChordBank chords_;
  float morph_smoothed_ = 0.0f;
  float timbre_smoothed_ = 0.0f;
  // Per slot: bit 0 the wavetable oscillator sounds this block, bit 1 the
  // divide-down oscillator.
  uint32_t active_[kNumSlots] = {};
  // Stand-ins for the spare lanes of a four-wide render, set up afresh each
  // time they are used; members, as locals they were zeroed on every call.
  ChordWavetableOscillator spare_wavetables_[3];
  DivideDownOscillator spare_divide_downs_[3];
  bool slot_by_slot_ = false;
};

}  // namespace osc
