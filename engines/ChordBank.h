#pragma once

#include <cstddef>
#include <cstdint>

#include "HysteresisQuantizer.h"

namespace dsplib { class BufferAllocator; }

namespace osc {

// The chord memory of the chord, string machine and chiptune engines: eleven
// four-note chords as frequency ratios, chord selection from harmonics with
// hysteresis, voicing over five slots for an inversion, and the chord's
// notes folded into one octave.
class ChordBank {
 public:
  static constexpr int kNumChords = 11;
  static constexpr int kNotesPerChord = 4;
  static constexpr int kNumSlots = 5;
  // Semitones above the root.
  static const float chords_[kNumChords][kNotesPerChord];

  // Takes the ratios (176 bytes), note counts (44) and sorted ratios (16)
  // from the arena, in this order, and sets up the quantiser.
  void Init(dsplib::BufferAllocator* allocator);
  // Rebuilds the arena tables (another engine may have overwritten them);
  // the current chord stays.
  void Reset();

  // Chord index for a harmonics value; becomes the current chord.
  int SelectChord(float harmonics) { return quantizer_.Process(harmonics * 1.02f); }
  // The current chord's ratios, each halved down to at most 2, ascending.
  void ComputeSortedRatios();
  // Voices the current chord over five slots for an inversion 0..1: each
  // 0.05 raises one more note by an octave, lowest first, fading between
  // two neighbouring slots. Writes all five slots; returns the mask of the
  // slots that carry the root.
  uint32_t ComputeChordInversion(float inversion, float* ratios, float* amplitudes) const;

  int chord() const { return quantizer_.index; }
  float ratio(int chord, int note) const { return ratios_[chord * kNotesPerChord + note]; }
  const float* sorted_ratios() const { return sorted_ratios_; }
  int note_count(int chord) const { return note_counts_[chord]; }
  const void* arena_block(int k) const {
    return k == 0 ? static_cast<const void*>(ratios_)
                  : (k == 1 ? static_cast<const void*>(note_counts_) : sorted_ratios_);
  }

 private:
  HysteresisQuantizer quantizer_;
  float* ratios_ = nullptr;
  float* sorted_ratios_ = nullptr;
  int32_t* note_counts_ = nullptr;
};

}  // namespace osc
