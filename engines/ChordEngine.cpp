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
  float frequencies[kNumSlots], wavetable_gains[kNumSlots], divide_down_gains[kNumSlots];
  for (int k = 0; k < kNumSlots; ++k) {
    frequencies[k] = ratios[k] * f0;
    const float fade = Clamp((morph_smoothed_ - kChangeover[k]) * 50.0f, 0.0f, 1.0f);
    const float anti_alias = Clamp(4.0f - 32.0f * frequencies[k], 0.0f, 1.0f);
    const float divide_down_gain = (1.0f - fade) * anti_alias;
    wavetable_gains[k] = fade != 0.0f ? fade * amplitudes[k] : 0.0f;
    divide_down_gains[k] = divide_down_gain != 0.0f ? divide_down_gain * amplitudes[k] : 0.0f;
    active_[k] = (fade != 0.0f ? 1u : 0u) | (divide_down_gain != 0.0f ? 2u : 0u);
  }
  if (size <= kGroupedBlock && !slot_by_slot_) {
    RenderGrouped(frequencies, wavetable_gains, divide_down_gains, scan, registration, root_mask,
                  out, aux, size);
  } else {
    for (int k = 0; k < kNumSlots; ++k) {
      // Slots sharing an output add up.
      float* destination = (root_mask >> k) & 1u ? aux : out;
      if (active_[k] & 1u)
        wavetable_[k].Render(frequencies[k], wavetable_gains[k], scan, destination, size);
      if (active_[k] & 2u)
        divide_down_[k].Render(frequencies[k], divide_down_gains[k], registration, destination,
                               size);
    }
  }

  for (size_t i = 0; i < size; ++i) {
    out[i] += aux[i];
    aux[i] *= 3.0f;
  }
}

// Every oscillator adds exactly one value per sample, so each renders into a
// cleared buffer of its own and the buffers are added to the outputs in the
// slot order of the one-by-one path: the same sums, bit for bit, with the
// divide-down oscillators four at a time.
void ChordEngine::RenderGrouped(const float* frequencies, const float* wavetable_gains,
                                const float* divide_down_gains, float scan,
                                const float* registration, uint32_t root_mask, float* out,
                                float* aux, size_t size) {
  float wavetable_out[kNumSlots][kGroupedBlock];
  float divide_down_out[kNumSlots][kGroupedBlock];
  DivideDownOscillator* group[kNumSlots];
  float* group_out[kNumSlots];
  float group_frequencies[kNumSlots], group_gains[kNumSlots];
  int grouped = 0;
  for (int k = 0; k < kNumSlots; ++k) {
    if (active_[k] & 1u) {
      std::memset(wavetable_out[k], 0, size * sizeof(float));
      wavetable_[k].Render(frequencies[k], wavetable_gains[k], scan, wavetable_out[k], size);
    }
    if (active_[k] & 2u) {
      std::memset(divide_down_out[k], 0, size * sizeof(float));
      group[grouped] = &divide_down_[k];
      group_out[grouped] = divide_down_out[k];
      group_frequencies[grouped] = frequencies[k];
      group_gains[grouped] = divide_down_gains[k];
      ++grouped;
    }
  }
  int first = 0;
  if (grouped >= 4) {
    DivideDownOscillator::RenderFour(group, group_frequencies, group_gains, registration,
                                     group_out, size);
    first = 4;
  }
  for (int j = first; j < grouped; ++j)
    group[j]->Render(group_frequencies[j], group_gains[j], registration, group_out[j], size);

  for (int k = 0; k < kNumSlots; ++k) {
    float* destination = (root_mask >> k) & 1u ? aux : out;
    if (active_[k] & 1u)
      for (size_t i = 0; i < size; ++i) destination[i] += wavetable_out[k][i];
    if (active_[k] & 2u)
      for (size_t i = 0; i < size; ++i) destination[i] += divide_down_out[k][i];
  }
}

}  // namespace osc
