#include "ModalEngine.h"

#include <algorithm>

#include "RenderPasses.h"
#include "ResonatorDsp.h"
#include "ResonatorTables.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"

namespace osc {

namespace {

using dsplib::Clamp01;

}  // namespace

void ModalEngine::Init(dsplib::BufferAllocator* allocator) {
  excitation_ = allocator ? allocator->Allocate<float>(kMaxBlock) : nullptr;
  structure_ = 0.0f;
  Reset();
}

void ModalEngine::Reset() {
  excitation_filter_.Init();
  // 0.125 (1 + cos(k w)) with cos w = 0.9964, by the cosine recurrence in
  // single precision: the higher modes start a little quieter.
  float previous = 0.4982f;
  float current = 0.5f;
  for (int k = 0; k < kNumModes; ++k) {
    amplitude_[k] = (current + 0.5f) * 0.25f;
    const float next = 1.9928f * current - previous;
    previous = current;
    current = next;
  }
  for (auto& group : state_)
    for (auto& states : group)
      for (float& s : states) s = 0.0f;
}

void ModalEngine::ComputeModes(float f0, float structure, float brightness, float damping,
                               const float* amplitudes, Modes* modes) {
  float k = dsplib::TableLerp(lut_stiffness, Clamp01(structure) * 64.0f);
  const float decay = k < 0.0f ? 0.93f : 0.98f;
  const float step = f0 / (1.0f + k + k * decay);
  const float ratio = dsplib::PitchRatioFromSemitones(79.7f * damping);
  float q = 500.0f * ratio * ratio;
  // High modes lose resonance faster in a dark, damped object.
  const float x = (1.0f - 0.3f * structure) * brightness * (1.0f - 0.3f * damping);
  const float loss = 0.15f + 0.85f * x * (2.0f - x);
  float harmonic = step;
  float stretch = 1.0f;
  for (int i = 0; i < kNumModes; ++i) {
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
  if (size > 0) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
  }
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
  const float c = std::min(
      multiple * f0 *
          dsplib::PitchRatioFromSemitones(range * (brightness * (2.0f - brightness) - 0.5f)),
      0.499f);
  if (size == 0 || excitation_ == nullptr) return;

  float* excitation = excitation_;
  if (free_running) {
    // Dust: sparse impulses whose density follows the raw timbre.
    const float t2 = timbre * timbre;
    const float density = 0.99995f * t2 * t2 + 0.00005f;
    RenderDust(density, (4.0f - 3.0f * density) * accent, excitation, size);
  } else {
    std::fill(excitation, excitation + size, 0.0f);
    if (p.trigger_flags & TriggerEdge)
      excitation[0] = (0.12f + 0.08f * accent) * (1.0f - 0.5f * damping) *
                      dsplib::PitchRatioFromSemitones(24.0f * c * c) / c;
  }
  excitation_filter_.Set(dsplib::FastTanPiFine(c), free_running ? 1.42857146f : 0.666666687f);
  FoldedLowPassInPlace(excitation_filter_, excitation, size);
  for (size_t s = 0; s < size; ++s) aux[s] += excitation[s];

  Modes modes;
  ComputeModes(f0, structure_, brightness, damping, amplitude_, &modes);
  RenderModes(modes, excitation, out, size);

  dsplib::FlushQuietInPlace(excitation_filter_.s1);
  dsplib::FlushQuietInPlace(excitation_filter_.s2);
  for (auto& group : state_)
    for (auto& states : group)
      for (float& s : states) dsplib::FlushQuietInPlace(s);
}

void ModalEngine::RenderModes(const Modes& modes, const float* excitation, float* out,
                              size_t size) {
  alignas(16) float g[kNumModes], h[kNumModes], r_plus_g[kNumModes], gain[kNumModes];
  for (int i = 0; i < kNumModes; ++i) {
    dsplib::StateVariableFilter f;
    f.Set(dsplib::FastTanPiFine(modes.frequency[i]), 1.0f / modes.q[i]);
    g[i] = f.g;
    h[i] = f.h;
    r_plus_g[i] = f.r + f.g;
    gain[i] = modes.gain[i];
  }
  alignas(16) float s1[kNumModes], s2[kNumModes];
  for (int j = 0; j < kNumGroups; ++j)
    for (int l = 0; l < kLanes; ++l) {
      s1[j * kLanes + l] = state_[j][0][l];
      s2[j * kLanes + l] = state_[j][1][l];
    }

  // Sample by sample through all groups of four, so the six groups' chains
  // overlap; each group's weighted band-pass outputs are summed in mode
  // order and added to the output group by group.
  for (size_t s = 0; s < size; ++s) {
    const float x = excitation[s];
    float sum = out[s];
    for (int j = 0; j < kNumGroups; ++j) {
      float w[kLanes];
      for (int l = 0; l < kLanes; ++l) {
        const int i = j * kLanes + l;
        const float hp = (x - r_plus_g[i] * s1[i] - s2[i]) * h[i];
        const float bp = g[i] * hp + s1[i];
        s1[i] = g[i] * hp + bp;
        const float lp = g[i] * bp + s2[i];
        s2[i] = g[i] * bp + lp;
        w[l] = bp * gain[i];
      }
      sum += ((w[0] + w[1]) + w[2]) + w[3];
    }
    out[s] = sum;
  }

  for (int j = 0; j < kNumGroups; ++j)
    for (int l = 0; l < kLanes; ++l) {
      state_[j][0][l] = s1[j * kLanes + l];
      state_[j][1][l] = s2[j * kLanes + l];
    }
}

}  // namespace osc
