#include "GrainEngine.h"

#include <algorithm>

#include "dsplib/Pitch.h"
#include "dsplib/StateVariableFilter.h"

namespace osc {

void GrainEngine::Init(dsplib::BufferAllocator*) {
  for (auto& g : grainlets_) g.Init();
  z_.Init();
  main_filter_ = HighPass();
  aux_filter_ = HighPass();
}

namespace {
// Out of range, harmonics would read past the pitch table and could make the
// bleed -1, a division by zero; a huge morph would overflow the window's
// family index.
float ClampUnit(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
}  // namespace

float GrainEngine::SecondFormantRatio(float harmonics) {
  return dsplib::PitchRatioFromSemitones(48.0f * ClampUnit(harmonics) - 24.0f);
}

float GrainEngine::Bleed(float harmonics) {
  const float h = ClampUnit(harmonics);
  const float x = h < 0.5f ? 1.0f - 2.0f * h : 0.0f;
  return x * (2.0f - x);
}

// High notes pull the shape towards 0.33, where the window is widest.
float GrainEngine::CarrierShape(float morph, float f0) {
  return 0.33f + (ClampUnit(morph) - 0.33f) * std::max(0.0f, 1.0f - 24.0f * f0);
}

void GrainEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  if (size == 0) return;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float f1 = dsplib::NoteToCyclesPerSample(24.0f + 84.0f * p.timbre, sample_rate);
  const float f2 = f1 * SecondFormantRatio(p.harmonics);
  const float bleed = Bleed(p.harmonics);
  const float shape = CarrierShape(p.morph, f0);

  // The two grainlets always get the same carrier, so it is worked out once
  // (unless their carriers' bits ever differ).
  if (GrainletOscillator::SameCarrier(grainlets_[0], grainlets_[1])) {
    GrainletOscillator::RenderPair(grainlets_[0], grainlets_[1], f0, f1, f2, shape, bleed, out,
                                   aux, size);
  } else {
    grainlets_[0].Render(f0, f1, shape, bleed, out, size);
    grainlets_[1].Render(f0, f2, shape, bleed, aux, size);
  }

  // The grainlets' sum and both high-passes run as the Z oscillator hands
  // out its samples, so the filters' dependency chains overlap its work;
  // on copies, whose state the compiler can keep in registers (out and aux
  // might alias the members).
  const float g = dsplib::FastTanPiCoarse(0.3f * f0);
  HighPass main_filter = main_filter_;
  HighPass aux_filter = aux_filter_;
  main_filter.Set(g);
  aux_filter.Set(g);
  ZOscillator z = z_;
  z.Render(f0, dsplib::NoteToCyclesPerSample(p.pitch + 96.0f * p.timbre, sample_rate), p.morph,
           p.harmonics, size, [&](size_t i, float x) {
             out[i] = main_filter.Process(out[i] + aux[i]);
             aux[i] = aux_filter.Process(x);
           });
  z_ = z;
  main_filter_ = main_filter;
  aux_filter_ = aux_filter;
}

}  // namespace osc
