#include "drums/HiHatEngine.h"

#include <algorithm>
#include <cstring>

#include "RenderPasses.h"
#include "drums/DrumControls.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"

namespace osc {

void HiHatEngine::Init(dsplib::BufferAllocator* allocator) {
  out_voice_.Init();
  aux_voice_.Init();
  scratch_ = allocator ? allocator->Allocate<float>(2 * kMaxPass) : nullptr;
}

void HiHatEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                         bool*) {
  if (size == 0) return;
  if (scratch_ == nullptr) {
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));
    return;
  }
  const EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  RenderInPasses(p, out, aux, size, kMaxPass,
                 [this, f0](const EngineParameters& q, float* o, float* a, size_t n) {
                   // Both voices in one sample loop: their filter chains
                   // overlap instead of running one after the other.
                   float* held_out = scratch_;
                   float* held_aux = scratch_ + kMaxPass;
                   out_voice_.Begin(q, f0, held_out, held_aux, o, n);
                   aux_voice_.Begin(q, f0, held_out, held_aux, a, n);
                   out_voice_.DrawHeldNoise(held_out, n);
                   aux_voice_.DrawHeldNoise(held_aux, n);
                   OutVoice::Pass out_pass(out_voice_, q, n);
                   AuxVoice::Pass aux_pass(aux_voice_, q, n);
                   // The square cluster's saturation divides; it runs four
                   // samples at a time between its two filter loops. Its
                   // gains take the clocked noise's place once it is read.
                   float* gains = held_out;
                   for (size_t i = 0; i < n; ++i) {
                     o[i] = out_pass.Filter(o[i], held_out[i]);
                     gains[i] = out_pass.Gain();
                     a[i] = aux_pass.Step(a[i], held_aux[i]);
                   }
                   OutVoice::Pass::SaturateAll(o, gains, n);
                   if (!out_pass.at_rest())
                     for (size_t i = 0; i < n; ++i) o[i] = out_pass.HighPass(o[i]);
                 });
}

}  // namespace osc
