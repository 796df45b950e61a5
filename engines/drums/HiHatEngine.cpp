#include "drums/HiHatEngine.h"

#include <algorithm>
#include <cstring>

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
  EngineParameters p = drums::ClampedControls(parameters);
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  while (size > 0) {
    const size_t pass = std::min(size, kMaxPass);
    out_voice_.Render(p, f0, scratch_, scratch_ + kMaxPass, out, pass);
    aux_voice_.Render(p, f0, scratch_, scratch_ + kMaxPass, aux, pass);
    p.trigger_flags &= ~TriggerEdge;  // a strike belongs to the first pass only
    out += pass;
    aux += pass;
    size -= pass;
  }
}

}  // namespace osc
