/*
 * Chooses and mixes speech models according to harmonics. Over the lowest third of its range it
 * crossfades either the formant model or the LPC vowels with the three-formant model; above that,
 * a quantizer steps through the LPC vowels and the word banks. Longer renders are cut into chunks
 * that fit the arena buffers the three-formant model writes into. Init must run with the allocator
 * before any render, and word_bank_ is initialised before lpc_, which receives a pointer to it.
 */
#include "speech/SpeechEngine.h"

#include <algorithm>

#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Pitch.h"
#include "speech/WordBanks.h"

namespace osc {

namespace {

inline float Smoothstep(float x) { return x * x * (3.0f - 2.0f * x); }

// Harmonics x 6 above this enters the word-bank range.
constexpr float kWordBankStart = 2.0f;
constexpr float kWordBankScale = 0.275f;

}  // namespace

// Hysteresis pulls u 0.1 towards the current index, so a change needs u to pass 0.1 beyond the
// midpoint. At index 1, u = 1.55 stays at 1 and u = 1.65 gives 2; the result is clamped to 0..5.
int SpeechEngine::BankQuantizer::Process(float value) {
  float u = value * scale + offset;
  u += u > static_cast<float>(index) ? -hysteresis : hysteresis;
  int q = static_cast<int>(u + 0.5f);
  q = std::min(std::max(q, 0), num_steps - 1);
  index = q;
  return q;
}

void SpeechEngine::Init(dsplib::BufferAllocator* allocator) {
  quantizer_ = BankQuantizer();
  naive_.Init();
  sam_.Init();
  word_bank_.Init(allocator, word_banks_, kNumWordBanks);
  lpc_.Init(&word_bank_);
  sam_excitation_ = allocator->Allocate<float>(kMaxBlockSize);
  sam_output_ = allocator->Allocate<float>(kMaxBlockSize);
  prosody_amount_ = 0.0f;
  speed_ = 0.0f;
}

void SpeechEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  naive_.SetSampleRate(rate);
  sam_.SetSampleRate(rate);
  lpc_.SetSampleRate(rate);
}

void SpeechEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                          size_t size, bool* already_enveloped) {
  // The model buffers hold 24 samples; a longer call renders in chunks, the
  // note start in the first.
  if (size == 0) return;
  RenderInPasses(parameters, out, aux, size, kMaxBlockSize,
                 [this, already_enveloped](const EngineParameters& p, float* o, float* a,
                                           size_t n) {
                   RenderChunk(p, o, a, n, already_enveloped);
                 });
}

void SpeechEngine::RenderChunk(const EngineParameters& p, float* out, float* aux, size_t size,
                               bool* already_enveloped) {
  // If the frame store or either buffer is missing, the chunk is silent.
  if (!word_bank_.ready() || sam_excitation_ == nullptr || sam_output_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const bool free_running = (p.trigger_flags & TriggerFreeRunning) != 0;
  const bool edge = (p.trigger_flags & TriggerEdge) != 0;
  // The click and the consonant answer a bare edge only, which the voice
  // never sends: it marks note starts with the gate bit as well.
  const bool note_start = p.trigger_flags == TriggerEdge;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float x = 6.0f * std::min(std::max(p.harmonics, 0.0f), 1.0f);

  if (x <= kWordBankStart) {
    *already_enveloped = false;
    float position;
    if (x <= 1.0f) {
      naive_.Render(note_start, f0, p.morph, p.timbre, out, aux, size);
      position = x;
    } else {
      lpc_.Render(free_running, edge, -1, f0, 0.0f, 0.0f, p.morph, p.timbre, 1.0f, aux, out,
                  size);
      position = kWordBankStart - x;
    }
    sam_.Render(note_start, f0, p.morph, p.timbre, sam_excitation_, sam_output_, size);
    // Applying smoothstep twice sharpens the crossfade: position 0.25 gives 0.156, then about
    // 0.066, while 0 and 1 stay fixed. So x = 0 is pure formant filtering, x = 1 the three-formant
    // model and x = 2 the LPC vowels.
    const float w = Smoothstep(Smoothstep(position));
    for (size_t i = 0; i < size; ++i) {
      aux[i] += (sam_excitation_[i] - aux[i]) * w;
      out[i] += (sam_output_[i] - out[i]) * w;
    }
    return;
  }

  // (x - 2) x 0.275 reaches 1.1 at full harmonics, which the quantizer clamps to its top step.
  // Index 0 plays the LPC vowels as bank -1, and indices 1 to 5 play the five banks.
  const int index = quantizer_.Process((x - kWordBankStart) * kWordBankScale);
  const bool enveloped = index > 0 && !free_running;
  *already_enveloped = enveloped;
  lpc_.Render(free_running, edge, index - 1, f0, prosody_amount_, speed_, p.morph, p.timbre,
              enveloped ? p.accent_level : 1.0f, aux, out, size);
}

}  // namespace osc
