#include "StringEngine.h"

#include <algorithm>
#include <cstring>

#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Pitch.h"

namespace osc {

namespace {

using dsplib::Clamp01;

}  // namespace

void StringEngine::Init(dsplib::BufferAllocator* allocator) {
  excitation_ = allocator ? allocator->Allocate<float>(kMaxBlock) : nullptr;
  for (auto& v : voices_) v.Init(allocator, sample_rate);
  history_ = allocator ? allocator->Allocate<float>(kHistoryLength) : nullptr;
  for (float& f : voice_frequency_) f = 0.01f;
  active_voice_ = 2;
  Reset();
}

void StringEngine::Reset() {
  if (history_) std::memset(history_, 0, kHistoryLength * sizeof(float));
  history_index_ = 0;
  for (auto& v : voices_) v.Reset();
}

void StringEngine::SetSampleRate(float rate) {
  sample_rate = rate;
  for (auto& v : voices_) v.SetRate(rate);
  Reset();
}

void StringEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                          bool*) {
  RenderInPasses(this, &StringEngine::RenderBlock, parameters, out, aux, size, kMaxBlock);
}

void StringEngine::RenderBlock(const EngineParameters& p, float* out, float* aux, size_t size) {
  if (size > 0) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
  }
  if (excitation_ == nullptr || history_ == nullptr) return;

  const bool edge = (p.trigger_flags & TriggerEdge) != 0;
  const bool free_running = (p.trigger_flags & TriggerFreeRunning) != 0;
  if (edge) {
    // The string that rings on keeps the pitch it had a few blocks ago, so a
    // glide into the new note does not drag it along. Right after a reset
    // the history is still empty: the string then keeps its own pitch, where
    // a frequency of 0 would stop its loop and hold its last sample.
    const float earlier = history_[(history_index_ + 14) % kHistoryLength];
    if (earlier > 0.0f) voice_frequency_[active_voice_] = earlier;
    active_voice_ = (active_voice_ + 1) % kNumVoices;
  }
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  voice_frequency_[active_voice_] = f0;
  history_[history_index_] = f0;
  history_index_ = (history_index_ + kHistoryLength - 1) % kHistoryLength;

  // The strings draw their excitations into buffers of their own, the last
  // one into the shared buffer: the three loops then run side by side.
  const float timbre = Clamp01(p.timbre);
  float own_excitation[kNumVoices - 1][kMaxBlock];
  float* excitation[kNumVoices];
  float jitter[kNumVoices][kMaxBlock];
  StringVoice* strings[kNumVoices];
  const float* excitation_lanes[kNumVoices];
  const float* jitter_lanes[kNumVoices];
  controls_.Set(Clamp01(p.accent_level), Clamp01(p.harmonics), timbre * timbre, Clamp01(p.morph));
  bool rendered = true;
  for (int v = 0; v < kNumVoices; ++v) {
    const bool active = v == active_voice_;
    excitation[v] = v < kNumVoices - 1 ? own_excitation[v] : excitation_;
    rendered &= voices_[v].Prepare(controls_, free_running && active, edge && active,
                                   voice_frequency_[v], excitation[v], jitter[v], size);
  }
  if (!rendered) return;
  // A silent string would add +0 to every sample, which changes nothing:
  // only the others run their loops.
  int sounding = 0;
  int idle = 0;
  StringVoice* idle_strings[kNumVoices];
  const float* idle_jitter[kNumVoices];
  for (int v = 0; v < kNumVoices; ++v) {
    if (skip_idle_strings_ && voices_[v].idle()) {
      idle_strings[idle] = &voices_[v];
      idle_jitter[idle] = jitter[v];
      ++idle;
      continue;
    }
    strings[sounding] = &voices_[v];
    excitation_lanes[sounding] = excitation[v];
    jitter_lanes[sounding] = jitter[v];
    ++sounding;
  }
  if (shortcuts_) {
    StringVoice::RenderWithIdle(strings, excitation_lanes, jitter_lanes, sounding, idle_strings,
                                idle_jitter, idle, out, aux, size);
    return;
  }
  for (int v = 0; v < idle; ++v) idle_strings[v]->AdvanceIdle(idle_jitter[v], size, false);
  switch (sounding) {
    case 3:
      StringVoice::RenderPrepared<3>(strings, excitation_lanes, jitter_lanes, out, aux, size,
                                        shortcuts_);
      break;
    case 2:
      StringVoice::RenderPrepared<2>(strings, excitation_lanes, jitter_lanes, out, aux, size,
                                        shortcuts_);
      break;
    case 1:
      StringVoice::RenderPrepared<1>(strings, excitation_lanes, jitter_lanes, out, aux, size,
                                        shortcuts_);
      break;
    default:
      break;
  }
}

}  // namespace osc
