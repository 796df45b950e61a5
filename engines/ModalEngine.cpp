/*
 * Renders a struck or dust-driven resonator in passes of at most kMaxBlock samples. Each pass
 * glides the structure, builds an excitation (one impulse on a trigger edge, or dust when
 * free-running), then low-passes it with the excitation filter. It refreshes the 24 mode filters
 * only when their inputs change and runs them as six four-lane state-variable band-passes. The
 * weighted band-pass outputs are summed onto out and the filtered excitation is written to aux.
 * Filter states, the excitation filter and the cached coefficients carry over between passes.
 */
#include "ModalEngine.h"

#include <algorithm>
#include <cstring>

#include "RenderPasses.h"
#include "ResonatorDsp.h"
#include "ResonatorTables.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Float4.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"

namespace osc {

namespace {

using dsplib::Clamp01;

}  // namespace

// Without an allocator the excitation buffer stays null, and each block then leaves out and aux
// cleared. Clearing filters_valid_ makes the first block compute coefficients.
void ModalEngine::Init(dsplib::BufferAllocator* allocator) {
  excitation_ = allocator ? allocator->Allocate<float>(kMaxBlock) : nullptr;
  structure_ = 0.0f;
  filters_valid_ = false;
  Reset();
}

void ModalEngine::Reset() {
  excitation_filter_.Init();
  // 0.125 (1 + cos(k w)) with cos w = 0.9964, by the cosine recurrence in
  // single precision: the higher modes start a little quieter.
  float previous = 0.4982f;
  // Worked: k = 0 gives (0.5 + 0.5)·0.25 = 0.25. For k = 1, current = 1.9928·0.5 - 0.4982 =
  // 0.4982, giving 0.24955.
  float current = 0.5f;
  for (int k = 0; k < kNumModes; ++k) {
    amplitude_[k] = (current + 0.5f) * 0.25f;
    const float next = 1.9928f * current - previous;
    previous = current;
    current = next;
  }
  // Only states are cleared here; the cached coefficients depend on the inputs alone and stay
  // valid.
  for (auto& group : state_)
    for (auto& states : group)
      for (float& s : states) s = 0.0f;
}

void ModalEngine::ComputeModes(float f0, float structure, float brightness, float damping,
                               const float* amplitudes, Modes* modes) {
  // Structure indexes the stiffness table over 0..64. Negative k compresses the modes and positive
  // k stretches them, and each mode adds k to the stretch while k shrinks by decay.
  float k = dsplib::TableLerp(lut_stiffness, Clamp01(structure) * 64.0f);
  const float decay = k < 0.0f ? 0.93f : 0.98f;
  // Dividing by 1 + k + k·decay pins the third mode to 3·f0: its stretch is exactly that sum and
  // its harmonic is 3·step. With k = 0 every mode is a plain harmonic of f0.
  const float step = f0 / (1.0f + k + k * decay);
  const float ratio = dsplib::PitchRatioFromSemitones(79.7f * damping);
  float q = 500.0f * ratio * ratio;
  // High modes lose resonance faster in a dark, damped object.
  const float x = (1.0f - 0.3f * structure) * brightness * (1.0f - 0.3f * damping);
  // For the clamped inputs x lies in [0, 1], so loss runs from 0.15 (x = 0) to 1 (x = 1, no
  // falloff). q is multiplied by it once per mode.
  const float loss = 0.15f + 0.85f * x * (2.0f - x);
  float harmonic = step;
  float stretch = 1.0f;
  for (int i = 0; i < kNumModes; ++i) {
    // Modes are held at 0.499, where the (1 - 2f) factor nearly silences them: f = 0.499 keeps
    // 0.002 of its amplitude.
    const float f = std::min(stretch * harmonic, 0.499f);
    modes->frequency[i] = f;
    modes->q[i] = 1.0f + f * q;
    modes->gain[i] = (1.0f - 2.0f * f) * amplitudes[i];
    stretch += k;
    k *= decay;
    harmonic += step;
    q *= loss;
  }
}

void ModalEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                         bool*) {
  RenderInPasses(this, &ModalEngine::RenderBlock, parameters, out, aux, size, kMaxBlock);
}

void ModalEngine::RenderBlock(const EngineParameters& p, float* out, float* aux, size_t size) {
  // Outputs are cleared before any early return, so a call of size zero or without a buffer still
  // leaves defined output.
  if (size > 0) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
  }
  // The structure glides 1% of the way to the harmonics per block, not per sample.
  structure_ += 0.01f * (Clamp01(p.harmonics) - structure_);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float timbre = Clamp01(p.timbre);
  const float morph = Clamp01(p.morph);
  const float accent = Clamp01(p.accent_level);
  // The accent brightens and lengthens the strike.
  const float brightness = timbre + 0.25f * accent * (1.0f - timbre);
  const float damping = morph + 0.25f * accent * (1.0f - morph);

  const bool free_running = (p.trigger_flags & TriggerFreeRunning) != 0;
  const float range = free_running ? 36.0f : 60.0f;
  const float multiple = free_running ? 4.0f : 2.0f;
  // brightness·(2 - brightness) - 0.5 lies in [-0.5, 0.5], so the cutoff sits within ±18 semitones
  // of 4·f0 (dust) or ±30 of 2·f0, capped at 0.499.
  const float c = std::min(
      multiple * f0 *
          dsplib::PitchRatioFromSemitones(range * (brightness * (2.0f - brightness) - 0.5f)),
      0.499f);
  if (size == 0 || excitation_ == nullptr) return;

  float* excitation = excitation_;
  if (free_running) {
    // Dust: sparse impulses whose density follows the raw timbre.
    const float t2 = timbre * timbre;
    // Timbre 0 gives density 0.00005 and timbre 1 gives 1. The sparsest dust gets nearly four
    // times the accent as amplitude.
    const float density = 0.99995f * t2 * t2 + 0.00005f;
    RenderDust(density, (4.0f - 3.0f * density) * accent, excitation, size);
  } else {
    std::fill(excitation, excitation + size, 0.0f);
    if (p.trigger_flags & TriggerEdge)
      excitation[0] = (0.12f + 0.08f * accent) * (1.0f - 0.5f * damping) *
                      dsplib::PitchRatioFromSemitones(24.0f * c * c) / c;
  }
  excitation_filter_.Set(dsplib::FastTanPiFine(c), free_running ? 1.42857146f : 0.666666687f);
  UpdateFilters(f0, brightness, damping);
  RenderModes(excitation, out, aux, size);

  // The flushed states are the ones carried into the next block.
  dsplib::FlushQuietInPlace(excitation_filter_.s1);
  dsplib::FlushQuietInPlace(excitation_filter_.s2);
  for (auto& group : state_)
    for (auto& states : group)
      for (float& s : states) dsplib::FlushQuietInPlace(s);
}

void ModalEngine::UpdateFilters(float f0, float brightness, float damping) {
  // Held notes keep their inputs block after block (once the structure has
  // glided in): their filters are then still the ones in place.
  const float key[4] = {f0, structure_, brightness, damping};
  // Comparing the bits means only an exact repeat of all four inputs skips the work.
  if (filters_valid_ && std::memcmp(key, filter_key_, sizeof(key)) == 0) return;
  std::memcpy(filter_key_, key, sizeof(key));
  filters_valid_ = true;
  Modes modes;
  ComputeModes(f0, structure_, brightness, damping, amplitude_, &modes);
  ModeFilters& m = filters_;
  for (int i = 0; i < kNumModes; ++i) {
    dsplib::StateVariableFilter f;
    // Only g, h, r + g and the gain are kept, the values RenderModes reads per mode.
    f.Set(dsplib::FastTanPiFine(modes.frequency[i]), 1.0f / modes.q[i]);
    m.g[i] = f.g;
    m.h[i] = f.h;
    m.r_plus_g[i] = f.r + f.g;
    m.gain[i] = modes.gain[i];
  }
}

void ModalEngine::RenderModes(const float* excitation, float* out, float* aux, size_t size) {
  using dsplib::Float4;
  const float* const g = filters_.g;
  const float* const h = filters_.h;
  const float* const r_plus_g = filters_.r_plus_g;
  const float* const gain = filters_.gain;
  Float4 s1[kNumGroups], s2[kNumGroups];
  for (int j = 0; j < kNumGroups; ++j) {
    s1[j] = Float4::Load(state_[j][0]);
    s2[j] = Float4::Load(state_[j][1]);
  }

  // The filter and the mode states run in locals and are stored back after the loop.
  dsplib::StateVariableFilter filter = excitation_filter_;
  const float filter_r_plus_g = filter.r + filter.g;

  // The four modes of a group run as four lanes. Their weighted band-pass
  // outputs are kept, then summed four samples at a time after a transpose:
  // per sample, in mode order within a group, group by group onto out. The
  // excitation filter runs in the same loop, so that its chain overlaps the
  // modes' work.
  constexpr size_t kPadded = kMaxBlock + kLanes - 1;
  alignas(16) float weighted[kPadded][kNumGroups][kLanes];
  for (size_t s = 0; s < size; ++s) {
    const float e = FoldedLowPass(filter, filter_r_plus_g, excitation[s]);
    aux[s] += e;
    const Float4 x = Float4::Fill(e);
    for (int j = 0; j < kNumGroups; ++j) {
      const Float4 gj = Float4::Load(g + kLanes * j);
      // This is the state-variable update: hp from the input and both states, then bp and lp each
      // as g times their input plus a state, with each state moved on to g·input + output.
      const Float4 hp = (x - Float4::Load(r_plus_g + kLanes * j) * s1[j] - s2[j]) *
                        Float4::Load(h + kLanes * j);
      const Float4 bp = gj * hp + s1[j];
      s1[j] = gj * hp + bp;
      const Float4 lp = gj * bp + s2[j];
      s2[j] = gj * bp + lp;
      (bp * Float4::Load(gain + kLanes * j)).Store(weighted[s][j]);
    }
  }
  excitation_filter_ = filter;
  for (int j = 0; j < kNumGroups; ++j) {
    s1[j].Store(state_[j][0]);
    s2[j].Store(state_[j][1]);
  }

  // sums starts from out, which RenderBlock cleared. Rows from size up to the next multiple of
  // four are zeroed in sums and weighted, so the last transpose adds zeros; kPadded leaves room
  // for them.
  alignas(16) float sums[kPadded];
  std::copy(out, out + size, sums);
  const size_t rounded = (size + kLanes - 1) / kLanes * kLanes;
  for (size_t s = size; s < rounded; ++s) {
    sums[s] = 0.0f;
    for (auto& group : weighted[s])
      for (float& w : group) w = 0.0f;
  }
  for (size_t s = 0; s < rounded; s += kLanes) {
    Float4 sum = Float4::Load(sums + s);
    for (int j = 0; j < kNumGroups; ++j) {
      Float4 a = Float4::Load(weighted[s][j]);
      Float4 b = Float4::Load(weighted[s + 1][j]);
      Float4 c = Float4::Load(weighted[s + 2][j]);
      Float4 d = Float4::Load(weighted[s + 3][j]);
      // After the transpose a, b, c and d each hold one mode across four samples, so each lane
      // sums one sample's four modes.
      Float4::Transpose(a, b, c, d);
      sum = sum + (((a + b) + c) + d);
    }
    sum.Store(sums + s);
  }
  std::copy(sums, sums + size, out);
}

}  // namespace osc
