#include "ChordEngine.h"

#include <algorithm>
#include <cstring>

#include "dsplib/Clamp.h"
#include "dsplib/Pitch.h"

namespace osc {

namespace {

using dsplib::Clamp;

// Saw and square at the note, at 2x and at 4x.
constexpr float registrations[8][6] = {
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
    {0.33f, 0.0f, 0.33f, 0.0f, 0.33f, 0.0f},
    {0.33f, 0.0f, 0.0f, 0.33f, 0.0f, 0.33f},
    {0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    {0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f},
    {0.0f, 0.1f, 0.1f, 0.0f, 0.2f, 0.6f},
};

// Morph positions at which each slot starts changing over to its wavetable
// oscillator: slots 1, 2, 3, 4, then 0.
constexpr float kChangeover[ChordEngine::kNumSlots] = {0.55f, 0.47f, 0.49f, 0.51f, 0.53f};

}  // namespace

void ChordEngine::Init(dsplib::BufferAllocator* allocator) {
  for (int k = 0; k < kNumSlots; ++k) {
    divide_down_[k].Init();
    wavetable_[k].Init();
  }
  chords_.Init(allocator);
  morph_smoothed_ = 0.0f;
  timbre_smoothed_ = 0.0f;
}

void ChordEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  if (size == 0) return;
  const float morph = Clamp(parameters.morph, 0.0f, 1.0f);
  const float timbre = Clamp(parameters.timbre, 0.0f, 1.0f);
  morph_smoothed_ += (morph - morph_smoothed_) * 0.1f;
  timbre_smoothed_ += (timbre - timbre_smoothed_) * 0.1f;

  chords_.SelectChord(parameters.harmonics);

  // Rows 6..7 at morph 0, row 0 from morph 1 / 2.15 on.
  const float x = std::max(0.0f, 1.0f - 2.15f * morph_smoothed_) * 6.999f;
  float registration[DivideDownOscillator::kNumRegistrations];
  DivideDownOscillator::InterpolateRegistration(registrations, 8, x, registration);

  float ratios[kNumSlots], amplitudes[kNumSlots];
  const uint32_t root_mask = chords_.ComputeChordInversion(timbre_smoothed_, ratios, amplitudes);

  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate) * 0.998f;
  const float scan = std::max(0.0f, (morph_smoothed_ - 0.535f) * 2.15f);
  for (int k = 0; k < kNumSlots; ++k) {
    // Slots sharing an output add up.
    float* destination = (root_mask >> k) & 1u ? aux : out;
    const float f = ratios[k] * f0;
    const float fade = Clamp((morph_smoothed_ - kChangeover[k]) * 50.0f, 0.0f, 1.0f);
    const float anti_alias = Clamp(4.0f - 32.0f * f, 0.0f, 1.0f);
    const float divide_down_gain = (1.0f - fade) * anti_alias;
    if (fade != 0.0f) wavetable_[k].Render(f, fade * amplitudes[k], scan, destination, size);
    if (divide_down_gain != 0.0f)
      divide_down_[k].Render(f, divide_down_gain * amplitudes[k], registration, destination, size);
  }

  for (size_t i = 0; i < size; ++i) {
    out[i] += aux[i];
    aux[i] *= 3.0f;
  }
}

}  // namespace osc
