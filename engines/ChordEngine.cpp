/*
 * Renders the chord engine block by block. Render smooths morph and timbre, then asks the chord
 * bank for each slot's ratio, amplitude and root bit. From these it sets the gains of every slot's
 * divide-down and wavetable oscillator. The slots then render either through RenderGrouped, which
 * runs oscillators of a kind four at a time into per-slot buffers, or one by one. Both paths add
 * root slots into aux and the rest into out, and out finally takes aux in. active_, written in
 * Render before either path, tells both paths which oscillators sound.
 */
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

// The allocator goes only to the chord bank. The smoothed controls start at 0, so the first blocks
// glide up to the inputs.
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
  // Each block closes a tenth of the gap: a jump from 0 to 1 reads 0.1 after one block and about
  // 0.65 after ten.
  morph_smoothed_ += (morph - morph_smoothed_) * 0.1f;
  timbre_smoothed_ += (timbre - timbre_smoothed_) * 0.1f;

  chords_.SelectChord(parameters.harmonics);

  // Rows 6..7 at morph 0, row 0 from morph 1 / 2.15 on.
  const float x = std::max(0.0f, 1.0f - 2.15f * morph_smoothed_) * 6.999f;
  float registration[DivideDownOscillator::kNumRegistrations];
  // Example: smoothed morph 0.2 gives x = 0.57 × 6.999 ≈ 3.99, which is almost all row 4.
  DivideDownOscillator::InterpolateRegistration(registrations, 8, x, registration);

  float ratios[kNumSlots], amplitudes[kNumSlots];
  const uint32_t root_mask = chords_.ComputeChordInversion(timbre_smoothed_, ratios, amplitudes);

  // Both paths only add to these buffers.
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate) * 0.998f;
  // Scan stays 0 up to morph 0.535 and reaches about 1 at morph 1.
  const float scan = std::max(0.0f, (morph_smoothed_ - 0.535f) * 2.15f);
  float frequencies[kNumSlots], wavetable_gains[kNumSlots], divide_down_gains[kNumSlots];
  for (int k = 0; k < kNumSlots; ++k) {
    frequencies[k] = ratios[k] * f0;
    // A slot crosses over within 0.02 of morph: slot 1 (0.47) is half and half at 0.48 and all
    // wavetable from 0.49.
    const float fade = Clamp((morph_smoothed_ - kChangeover[k]) * 50.0f, 0.0f, 1.0f);
    // Divide-down gain is full up to 3/32 cycle per sample and gone from 1/8 on; 0.11 gives 4 -
    // 3.52 = 0.48.
    const float anti_alias = Clamp(4.0f - 32.0f * frequencies[k], 0.0f, 1.0f);
    const float divide_down_gain = (1.0f - fade) * anti_alias;
    // An oscillator with gain exactly 0 gets a clear bit and is not rendered, so its phase and
    // ramps stay where they were.
    wavetable_gains[k] = fade != 0.0f ? fade * amplitudes[k] : 0.0f;
    divide_down_gains[k] = divide_down_gain != 0.0f ? divide_down_gain * amplitudes[k] : 0.0f;
    active_[k] = (fade != 0.0f ? 1u : 0u) | (divide_down_gain != 0.0f ? 2u : 0u);
  }
  // The grouped path's stack buffers hold only kGroupedBlock samples.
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

  // out now carries every slot; aux, which holds the root slots alone, is tripled.
  for (size_t i = 0; i < size; ++i) {
    out[i] += aux[i];
    aux[i] *= 3.0f;
  }
}

// Every oscillator adds exactly one value per sample, so each renders into a
// cleared buffer of its own and the buffers are added to the outputs in the
// slot order of the one-by-one path: the same sums, bit for bit, with the
// oscillators of a kind four at a time (spare lanes run stand-ins whose
// output is dropped).
void ChordEngine::RenderGrouped(const float* frequencies, const float* wavetable_gains,
                                const float* divide_down_gains, float scan,
                                const float* registration, uint32_t root_mask, float* out,
                                float* aux, size_t size) {
  // Only the first size samples of an active slot's buffers are cleared and read.
  float wavetable_out[kNumSlots][kGroupedBlock];
  float divide_down_out[kNumSlots][kGroupedBlock];
  float dropped[kGroupedBlock];
  // The active oscillators of each kind, in slot order, with room to pad out to four lanes.
  ChordWavetableOscillator* wavetables[8];
  DivideDownOscillator* divide_downs[8];
  float* wavetable_outs[8];
  float* divide_down_outs[8];
  float wavetable_f[8], wavetable_g[8], divide_down_f[8], divide_down_g[8];
  int num_wavetables = 0, num_divide_downs = 0;
  for (int k = 0; k < kNumSlots; ++k) {
    if (active_[k] & 1u) {
      std::memset(wavetable_out[k], 0, size * sizeof(float));
      wavetables[num_wavetables] = &wavetable_[k];
      wavetable_outs[num_wavetables] = wavetable_out[k];
      wavetable_f[num_wavetables] = frequencies[k];
      wavetable_g[num_wavetables] = wavetable_gains[k];
      ++num_wavetables;
    }
    if (active_[k] & 2u) {
      std::memset(divide_down_out[k], 0, size * sizeof(float));
      divide_downs[num_divide_downs] = &divide_down_[k];
      divide_down_outs[num_divide_downs] = divide_down_out[k];
      divide_down_f[num_divide_downs] = frequencies[k];
      divide_down_g[num_divide_downs] = divide_down_gains[k];
      ++num_divide_downs;
    }
  }

  // Lanes count..3 get freshly reset spares at frequency 0.001 and gain 0. They all write into
  // dropped, which is never read, so they may share it.
  const auto pad = [&](auto* oscillators, auto* spares, float** outs, float* f, float* g,
                       int count) {
    std::memset(dropped, 0, size * sizeof(float));
    for (int j = count; j < 4; ++j) {
      spares[j - count].Init();
      oscillators[j] = &spares[j - count];
      outs[j] = dropped;
      f[j] = 0.001f;
      g[j] = 0.0f;
    }
  };
  int first = 0;
  // Two or more oscillators go through RenderFour; with five, the fifth renders alone below, and a
  // single one also renders alone.
  if (num_wavetables >= 2) {
    if (num_wavetables < 4)
      pad(wavetables, spare_wavetables_, wavetable_outs, wavetable_f, wavetable_g, num_wavetables);
    ChordWavetableOscillator::RenderFour(wavetables, wavetable_f, wavetable_g, scan,
                                         wavetable_outs, size);
    first = 4;
  }
  for (int j = first; j < num_wavetables; ++j)
    wavetables[j]->Render(wavetable_f[j], wavetable_g[j], scan, wavetable_outs[j], size);

  first = 0;
  if (num_divide_downs >= 2) {
    if (num_divide_downs < 4)
      pad(divide_downs, spare_divide_downs_, divide_down_outs, divide_down_f, divide_down_g,
          num_divide_downs);
    DivideDownOscillator::RenderFour(divide_downs, divide_down_f, divide_down_g, registration,
                                     divide_down_outs, size);
    first = 4;
  }
  for (int j = first; j < num_divide_downs; ++j)
    divide_downs[j]->Render(divide_down_f[j], divide_down_g[j], registration,
                            divide_down_outs[j], size);

  for (int k = 0; k < kNumSlots; ++k) {
    float* destination = (root_mask >> k) & 1u ? aux : out;
    if (active_[k] & 1u)
      for (size_t i = 0; i < size; ++i) destination[i] += wavetable_out[k][i];
    if (active_[k] & 2u)
      for (size_t i = 0; i < size; ++i) destination[i] += divide_down_out[k][i];
  }
}

}  // namespace osc
