#include "ChiptuneEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

namespace osc {

namespace {

using dsplib::Clamp;

// Decay speeds beyond this would read past the pitch-ratio table (60 |s|
// semitones) and, at low rates, turn the per-sample factor negative.
constexpr float kFastestEnvelope = 2.0f;

inline bool Outside(int32_t value, int32_t count) { return value < 0 || value >= count; }

}  // namespace

void ChiptuneEngine::Init(dsplib::BufferAllocator* allocator) {
  for (auto& square : squares_) square.Init();
  triangle_.Init();
  chords_.Init(allocator);
  mode_ = kUp;
  range_ = 1;
  note_ = 0;
  octave_ = 0;
  direction_ = 1;
  arpeggio_quantizer_.Init(12, 0.075f, 12.0f, -0.5f);
  envelope_shape_ = kNoEnvelope;
  envelope_ = 0.0f;
  aux_envelope_amount_ = 0.0f;
}

void ChiptuneEngine::StepArpeggio(float timbre, float harmonics) {
  chords_.SelectChord(harmonics);
  chords_.ComputeSortedRatios();
  const int32_t q = arpeggio_quantizer_.Process(timbre);
  mode_ = q / 3;
  range_ = 1 << (q % 3);
  const int32_t c = chords_.note_count(chords_.chord());
  if (c == 1 && range_ == 1) {
    note_ = 0;
    octave_ = 0;
    return;
  }
  switch (mode_) {
    case kUp:
    case kDown:
      direction_ = mode_ == kUp ? 1 : -1;
      note_ += direction_;
      if (Outside(note_, c)) {
        octave_ += direction_;
        note_ = direction_ > 0 ? 0 : c - 1;
      }
      if (Outside(octave_, range_)) octave_ = direction_ > 0 ? 0 : range_ - 1;
      break;
    case kUpDown:
      note_ += direction_;
      // Settles within three rounds for every chord and range but the single
      // note in one octave, which returned above; the bound is a backstop.
      for (int round = 0; round < 4; ++round) {
        if (Outside(note_, c)) {
          octave_ += direction_;
          note_ = direction_ > 0 ? 0 : c - 1;
        }
        if (!Outside(octave_, range_)) break;
        if (direction_ > 0) {
          note_ = c - 2;
          octave_ = range_ - 1;
        } else {
          note_ = 1;
          octave_ = 0;
        }
        direction_ = -direction_;
      }
      break;
    default: {
      const int32_t note = note_, octave = octave_;
      do {
        const uint32_t state = dsplib::DrawWord();
        octave_ = static_cast<int32_t>((state >> 4) & static_cast<uint32_t>(range_ - 1));
        note_ = static_cast<int32_t>((state >> 20) % static_cast<uint32_t>(c));
      } while (note_ == note && octave_ == octave);
      break;
    }
  }
}

void ChiptuneEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                            size_t size, bool* already_enveloped) {
  const bool free_running = (parameters.trigger_flags & TriggerFreeRunning) != 0;
  if (already_enveloped != nullptr) *already_enveloped = !free_running;
  if (size == 0) return;

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate);
  const float timbre = Clamp(parameters.timbre, 0.0f, 1.0f);
  const float shape = Clamp(parameters.morph, 0.0f, 1.0f) * 0.995f;
  float triangle_frequency;
  if (free_running) {
    chords_.SelectChord(parameters.harmonics);
    float ratios[kNumSquares], amplitudes[kNumSquares];
    chords_.ComputeChordInversion(timbre, ratios, amplitudes);
    float frequencies[kNumSquares];
    for (int k = 0; k < kNumSquares; ++k) frequencies[k] = ratios[k] * f0;
    // Short blocks render four squares side by side into buffers of their
    // own and add all five in one pass; longer ones one square at a time
    // through aux. Either way every square is added in slot order to a
    // cleared 0, slots 1 and 3 in inverted polarity.
    if (size <= kSquareBlock && !one_by_one_) {
      float squares[kNumSquares][kSquareBlock];
      float* rendered[kNumSquares];
      for (int k = 0; k < kNumSquares; ++k) rendered[k] = squares[k];
      SuperSquareOscillator::RenderFour(squares_, frequencies, shape, rendered, size);
      squares_[4].Render(frequencies[4], shape, rendered[4], size);
      const float* g = amplitudes;
      for (size_t i = 0; i < size; ++i) {
        float x = 0.0f + squares[0][i] * g[0];
        x -= squares[1][i] * g[1];
        x += squares[2][i] * g[2];
        x -= squares[3][i] * g[3];
        out[i] = x + squares[4][i] * g[4];
      }
    } else {
      std::memset(out, 0, size * sizeof(float));
      for (int k = 0; k < kNumSquares; ++k) {
        squares_[k].Render(frequencies[k], shape, aux, size);
        const float gain = amplitudes[k];
        if (k % 2 == 0)
          for (size_t i = 0; i < size; ++i) out[i] += aux[i] * gain;
        else
          for (size_t i = 0; i < size; ++i) out[i] -= aux[i] * gain;
      }
    }
    triangle_frequency = f0 * 0.5f;
  } else {
    if (parameters.trigger_flags & TriggerEdge) {
      StepArpeggio(timbre, parameters.harmonics);
      envelope_ = 1.0f;
    }
    // The stepper keeps both inside their ranges; held here all the same, as
    // they index a table and shift a bit.
    const int32_t note = std::min(std::max(note_, 0), ChordBank::kNotesPerChord - 1);
    const float octave = static_cast<float>(1 << std::min(std::max(octave_, 0), 3));
    squares_[0].Render(chords_.sorted_ratios()[note] * f0 * octave, shape, out, size);
    triangle_frequency = f0 * 0.5f * octave;
  }
  triangle_.Render(triangle_frequency, aux, size);
  if (envelope_shape_ != kNoEnvelope) ApplyEnvelope(out, aux, size);
}

void ChiptuneEngine::ApplyEnvelope(float* out, float* aux, size_t size) {
  const float s = Clamp(envelope_shape_, -kFastestEnvelope, kFastestEnvelope);
  const float speed = std::fabs(s);
  const float target = Clamp(20.0f * s, 0.0f, 1.0f);
  const float decay = std::max(
      0.0f, 1.0f - (2.0f / sample_rate) * speed * dsplib::PitchRatioFromSemitones(60.0f * speed));
  float envelope = envelope_;
  float amount = aux_envelope_amount_;
  for (size_t i = 0; i < size; ++i) {
    amount += (target - amount) * 0.01f;
    envelope *= decay;
    out[i] *= envelope;
    aux[i] *= 1.0f + (envelope - 1.0f) * amount;
  }
  // Long decays settle on zero instead of lingering in denormals.
  envelope_ = dsplib::FlushQuiet(envelope);
  aux_envelope_amount_ = std::fabs(amount - target) < dsplib::kQuietThreshold ? target : amount;
}

}  // namespace osc
