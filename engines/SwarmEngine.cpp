#include "SwarmEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"

namespace osc {

static_assert(sizeof(SwarmVoice) == 64, "eight voices fill 512 bytes of the arena");

void SwarmEngine::Init(dsplib::BufferAllocator* allocator) {
  voices_ = allocator->Allocate<SwarmVoice>(kNumVoices);
  Reset();
}

void SwarmEngine::Reset() {
  if (voices_ == nullptr) return;
  for (int i = 0; i < kNumVoices; ++i)
    new (&voices_[i]) SwarmVoice(static_cast<float>(i - 3) / 3.0f);
}

float SwarmEngine::Density(float timbre, size_t size, float sample_rate) {
  return dsplib::NoteToCyclesPerSample(120.0f * timbre, sample_rate) * 0.025f *
         static_cast<float>(size);
}

float SwarmEngine::SizeRatio(float morph) {
  const float m = std::min(std::max(morph, 0.0f), 1.0f);
  return dsplib::PitchRatioFromSemitones((1.0f - m) * 84.0f) * 0.25f;
}

void SwarmEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  if (size == 0) return;
  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));
  if (voices_ == nullptr) return;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float density = Density(p.timbre, size, sample_rate);
  const float h = std::min(std::max(p.harmonics, 0.0f), 1.0f);
  const float spread = h * h * h;
  const bool burst_mode = (p.trigger_flags & TriggerFreeRunning) == 0;
  const bool start_burst = (p.trigger_flags & TriggerEdge) != 0;
  // Voice after voice, as the draws of the grain steps must come in that
  // order; then the oscillators of all voices side by side, which adds into
  // each sample in the same order as rendering voice after voice would.
  SwarmVoice::Steps steps[kNumVoices];
  float size_ratio = SizeRatio(p.morph);
  for (int v = 0; v < kNumVoices; ++v) {
    steps[v] =
        voices_[v].BeginBlock(f0, density, burst_mode, start_burst, spread, size_ratio, size);
    size_ratio *= 0.97f;
  }
  for (size_t i = 0; i < size; ++i)
    for (int v = 0; v < kNumVoices; ++v) voices_[v].Tick(steps[v], out + i, aux + i);
}

}  // namespace osc
