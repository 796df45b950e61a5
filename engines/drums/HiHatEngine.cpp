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
                   out_voice_.Render(q, f0, scratch_, scratch_ + kMaxPass, o, n);
                   aux_voice_.Render(q, f0, scratch_, scratch_ + kMaxPass, a, n);
                 });
}

}  // namespace osc
