#pragma once

#include <cstddef>
#include <cstdint>

#include "ChordBank.h"
#include "Engine.h"
#include "HysteresisQuantizer.h"
#include "SteppedTriangleOscillator.h"
#include "SuperSquareOscillator.h"

namespace osc {

// An 8-bit console voice. Running free, it plays the chord bank's chord on
// five hard-synced squares (timbre: inversion, morph: pulse width and sync),
// slots 1 and 3 in inverted polarity. Given note starts, it steps an
// arpeggio through the chord on one square instead (timbre: pattern and
// range), each step restarting a decay whose speed the voice sets. Aux: a
// stepped triangle one octave below the root.
class ChiptuneEngine : public Engine {
 public:
  static constexpr int kNumSquares = ChordBank::kNumSlots;
  // The envelope shape that switches the envelope off.
  static constexpr float kNoEnvelope = 2.0f;

  enum ArpeggioMode : int32_t { kUp = 0, kDown = 1, kUpDown = 2, kRandom = 3 };

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override { chords_.Reset(); }
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;

  // Written by the voice before every render: 2.0 for no envelope, else the
  // decay speed (its magnitude; 2^(5 |s|) faster per unit) and, for positive
  // values, how far aux follows the envelope.
  void setChipEnvelope(float shape) { envelope_shape_ = shape; }

  // Tests compare the four-wide squares with the one-by-one path.
  void set_one_by_one(bool on) { one_by_one_ = on; }

  const ChordBank& chords() const { return chords_; }
  int32_t arpeggio_mode() const { return mode_; }
  int32_t arpeggio_range() const { return range_; }
  int32_t arpeggio_note() const { return note_; }
  int32_t arpeggio_octave() const { return octave_; }
  float envelope() const { return envelope_; }
  float aux_envelope_amount() const { return aux_envelope_amount_; }

 private:
  static constexpr size_t kSquareBlock = 32;
  static_assert(kNumSquares == 5, "four squares side by side and one alone");

  void StepArpeggio(float timbre, float harmonics);
  void ApplyEnvelope(float* out, float* aux, size_t size);

  SuperSquareOscillator squares_[kNumSquares];
  SteppedTriangleOscillator triangle_;
  ChordBank chords_;
  int32_t mode_ = kUp;
  int32_t range_ = 1;
  int32_t note_ = 0;
  int32_t octave_ = 0;
  int32_t direction_ = 1;
  HysteresisQuantizer arpeggio_quantizer_;
  float envelope_shape_ = kNoEnvelope;
  float envelope_ = 0.0f;
  float aux_envelope_amount_ = 0.0f;
  bool one_by_one_ = false;
};

}  // namespace osc
