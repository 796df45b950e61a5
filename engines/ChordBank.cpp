/*
 * Builds and reads the chord tables kept in the arena: Init takes the three buffers and calls
 * Reset, which converts each chord's semitones to ratios and copies its note count.
 * ComputeSortedRatios folds the current chord into one octave, and ComputeChordInversion spreads
 * it over five slots for a continuous inversion.
 */
#include "ChordBank.h"

#include <algorithm>

#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"

namespace osc {

const float ChordBank::chords_[kNumChords][kNotesPerChord] = {
    {0.0f, 0.01f, 11.99f, 12.0f},  // octave
    {0.0f, 7.0f, 7.01f, 12.0f},    // fifth
    {0.0f, 5.0f, 7.0f, 12.0f},     // suspended fourth
    {0.0f, 3.0f, 7.0f, 12.0f},     // minor
    {0.0f, 3.0f, 7.0f, 10.0f},     // minor seventh
    {0.0f, 3.0f, 10.0f, 14.0f},    // minor ninth
    {0.0f, 3.0f, 10.0f, 17.0f},    // minor eleventh
    {0.0f, 2.0f, 9.0f, 16.0f},     // sixth-ninth
    {0.0f, 4.0f, 11.0f, 14.0f},    // major ninth
    {0.0f, 4.0f, 7.0f, 11.0f},     // major seventh
    {0.0f, 4.0f, 7.0f, 12.0f},     // major
};

namespace {
// These are the distinct notes counted from the bottom of the sorted ratios: the octave chord
// counts 1 and each triad 3, dropping its top octave.
constexpr int32_t kNoteCounts[ChordBank::kNumChords] = {1, 2, 3, 3, 4, 4, 4, 4, 4, 4, 3};
// 0.25 * 2^e for the octave exponents of an inversion, e = 0..5.
constexpr float kOctaveFactor[6] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
}  // namespace

void ChordBank::Init(dsplib::BufferAllocator* allocator) {
  ratios_ = allocator->Allocate<float>(kNumChords * kNotesPerChord);
  note_counts_ = allocator->Allocate<int32_t>(kNumChords);
  sorted_ratios_ = allocator->Allocate<float>(kNotesPerChord);
  quantizer_.Init(kNumChords, 0.075f, 11.0f, -0.5f);
  Reset();
}

void ChordBank::Reset() {
  if (ratios_ == nullptr || note_counts_ == nullptr || sorted_ratios_ == nullptr) return;
  for (int c = 0; c < kNumChords; ++c) {
    for (int n = 0; n < kNotesPerChord; ++n)
      ratios_[c * kNotesPerChord + n] = dsplib::PitchRatioFromSemitones(chords_[c][n]);
    note_counts_[c] = kNoteCounts[c];
  }
  ComputeSortedRatios();
}

void ChordBank::ComputeSortedRatios() {
  const float* r = ratios_ + chord() * kNotesPerChord;
  for (int n = 0; n < kNotesPerChord; ++n) {
    float v = r[n];
    while (v > 2.0f) v *= 0.5f;
    sorted_ratios_[n] = v;
  }
  std::sort(sorted_ratios_, sorted_ratios_ + kNotesPerChord);
}

uint32_t ChordBank::ComputeChordInversion(float inversion, float* ratios,
                                          float* amplitudes) const {
  inversion = std::min(std::max(inversion, 0.0f), 1.0f);
  const float* r = ratios_ + chord() * kNotesPerChord;
  // Example: inversion 0.325 gives k = 6, t ≈ 0.5, one rotation and moving 2. Notes 0 and 1 sit in
  // slots 3 and 4, below their homes; note 2 fades between home 1 and slot 0; note 3 stays in slot
  // 2; the mask holds slot 3.
  const int k = static_cast<int>(inversion * 20.0f);
  const float t = inversion * 20.0f - static_cast<float>(k);
  const int rotations = k / 4;
  const int moving = k % 4;
  uint32_t mask = 0;
  for (int i = 0; i < kNotesPerChord; ++i) {
    // (k + 3 - i) / 4 runs 0..5, taking each note from two octaves down at 0 to three up at 1.
    const float ratio = r[i] * kOctaveFactor[(k + 3 - i) / 4];
    const int home = (kNumSlots - rotations + i) % kNumSlots;
    const int below = (home + kNumSlots - 1) % kNumSlots;
    int slot;
    if (i < moving) {
      slot = below;
      ratios[below] = ratio;
      amplitudes[below] = 0.25f;
    } else if (i > moving) {
      slot = home;
      ratios[home] = ratio;
      amplitudes[home] = 0.25f;
    } else {
      slot = below;
      ratios[home] = ratio;
      amplitudes[home] = (1.0f - t) * 0.25f;
      ratios[below] = 2.0f * ratio;
      amplitudes[below] = t * 0.25f;
      if (i == 0) mask |= 1u << home;
    }
    if (i == 0) mask |= 1u << slot;
  }
  return mask;
}

}  // namespace osc
