/*
 * Plays one patch of the bank through two FM voices that take turns, one block of at most
 * kMaxBlockSize samples at a time. BeginBlock quantizes harmonics to a patch, applies the trigger
 * and gate flags to the voices and their LFOs, and primes bus 0 with the carried half. It then
 * flips render_turn_, so consecutive blocks go to the two voices in turn. The chosen voice renders
 * 2 x size samples, and FinishBlock saturates the first half into out and aux and keeps the second
 * half in carry_. RenderTogether runs these same steps for several engines so their feedback
 * chains run side by side.
 */
#include "sixop/SixOpEngine.h"

#include <cstring>
#include <type_traits>

#include "RenderPasses.h"
#include "dsplib/BaseRate.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Interpolation.h"
#include "sixop/FeedbackLanes.h"

namespace osc {

namespace {

// rate_ is sample_rate times this ratio, so at the base sample rate it equals 47872.34, the value
// rate_ starts with.
constexpr float kInternalRateRatio = 47872.34f / dsplib::kBaseSampleRate;

}  // namespace

int SixOpEngine::PatchQuantizer::Process(float harmonics) {
  // With scale 32 and offset -0.5, harmonics 0.5 gives 0.5 x 1.02 x 32 - 0.5 = 15.82; the 1.02
  // stretch lets the top step, 31, be reached already near harmonics 0.97.
  float x = harmonics * 1.02f * scale + offset;
  // Hysteresis pulls x toward the current index: from index 0, 15.82 becomes 15.815, then +0.5
  // truncates to 16; near a step boundary x must pass it by 0.005 before the index changes.
  if (x > static_cast<float>(index)) {
    x -= hysteresis;
  } else {
    x += hysteresis;
  }
  x += 0.5f;
  // Clamped before the conversion: a latched harmonics far outside 0..1
  // (or NaN) must not overflow the integer.
  if (!(x >= 0.0f)) {
    index = 0;
  } else if (x >= static_cast<float>(num_steps)) {
    index = num_steps - 1;
  } else {
    index = static_cast<int32_t>(x);
  }
  return index;
}

void SixOpEngine::Init(dsplib::BufferAllocator* allocator) {
  quantizer_ = PatchQuantizer();
  algorithms_.Init();
  // Three buses of 2 x kMaxBlockSize floats, matching the offsets that Buses hands out.
  work_ = allocator->Allocate<float>(3 * 2 * kMaxBlockSize);
  carry_ = allocator->Allocate<float>(3 * kMaxBlockSize);
  patches_ = allocator->Allocate<fm::Patch>(fm::kPatchesPerBank);
  // Starts at 1 so that the first edge switches to voice 0.
  active_voice_ = 1;
  render_turn_ = 0;
  // Until a bank arrives every slot holds the initial voice.
  if (patches_ != nullptr) LoadUserData(nullptr);
  Reset();
}

void SixOpEngine::Reset() {
  rate_ = sample_rate * kInternalRateRatio;
  for (auto& v : voice_) v.Reset(&algorithms_, rate_);
  // The carry buffer lives in the arena that the other engines of the voice
  // share: start from silence rather than another engine's samples.
  if (carry_ != nullptr) std::memset(carry_, 0, 3 * kMaxBlockSize * sizeof(float));
}

void SixOpEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  Reset();
}

void SixOpEngine::LoadUserData(const uint8_t* user_data) {
  if (patches_ == nullptr) return;
  if (user_data == nullptr) {
    uint8_t init_voice[fm::kPackedVoiceSize];
    fm::PackInitVoice(init_voice);
    for (int k = 0; k < fm::kPatchesPerBank; ++k) patches_[k].Unpack(init_voice);
  } else {
    for (int k = 0; k < fm::kPatchesPerBank; ++k) {
      // The bank is kPatchesPerBank packed records of kPackedVoiceSize bytes laid end to end; the
      // caller must supply all of them.
      patches_[k].Unpack(user_data + fm::kPackedVoiceSize * static_cast<size_t>(k));
    }
  }
  // The records keep their addresses: forget them so the next load counts.
  for (auto& v : voice_) v.ForgetPatch();
}

void SixOpEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                         size_t size, bool*) {
  if (patches_ == nullptr || work_ == nullptr) {
    if (size > 0) {
      std::memset(out, 0, size * sizeof(float));
      std::memset(aux, 0, size * sizeof(float));
    }
    return;
  }
  // The work buffer holds three buses of 2 x 16 samples: longer requests are
  // rendered in pieces, the note start going with the first piece only.
  RenderInPasses(this, &SixOpEngine::RenderBlock, parameters, out, aux, size, kMaxBlockSize);
}

void SixOpEngine::RenderBlock(const EngineParameters& p, float* out, float* aux,
                              size_t size) {
  fm::FMVoice& voice = BeginBlock(p, size);
  float* buses[4];
  Buses(size, buses);
  // Twice the block length: the first half completes this call's output, and the second half is
  // carried into the next call.
  voice.Render(buses, 2 * size);
  FinishBlock(out, aux, size);
}

void SixOpEngine::Buses(size_t size, float* buses[4]) const {
  // Each bus is 2 x size floats laid end to end from work_, so short blocks use only the front of
  // the buffer.
  buses[0] = work_;
  buses[1] = work_ + 2 * size;
  buses[2] = work_ + 4 * size;
  buses[3] = work_ + 4 * size;
}

fm::FMVoice& SixOpEngine::BeginBlock(const EngineParameters& p, size_t size) {
  const fm::Patch* patch = &patches_[quantizer_.Process(p.harmonics)];
  const float n = static_cast<float>(size);

  // Free-running: voice 0's LFO is scrubbed to a position set by morph, both voices load the
  // current patch with their gates low, and voice 1 copies voice 0's LFO outputs so the two move
  // together.
  if (p.trigger_flags & TriggerFreeRunning) {
    fm::FMVoice& v0 = voice_[0];
    fm::FMVoice& v1 = voice_[1];
    v0.lfo().Scrub(p.morph * 2.0f * rate_);
    v0.LoadPatch(patch);
    auto& p0 = v0.parameters();
    p0.scrub = true;
    p0.gate = false;
    p0.note = p.pitch;
    p0.velocity = p.accent_level;
    p0.timbre = p.timbre;
    p0.morph = p.morph;
    v0.SetLfoOutputs(v0.lfo());

    v1.LoadPatch(patch);
    auto& p1 = v1.parameters();
    p1.scrub = false;
    p1.gate = false;
    p1.note = p.pitch;
    p1.velocity = p.accent_level;
    p1.timbre = p.timbre;
    p1.morph = p.morph;
    v1.SetLfoOutputs(v0.lfo());
  } else {
    if (p.trigger_flags & TriggerEdge) {
      // Each edge hands the new note to the other voice; the previous one keeps sounding with its
      // gate low.
      active_voice_ = 1 - active_voice_;
      fm::FMVoice& v = voice_[active_voice_];
      v.LoadPatch(patch);
      // The LFO phase restarts only when the patch asks for it; the delay always restarts.
      if (v.lfo().reset_phase) v.lfo().RestartPhase();
      v.lfo().RestartDelay();
    }
    fm::FMVoice& active = voice_[active_voice_];
    active.parameters().note = p.pitch;
    active.parameters().velocity = p.accent_level;
    active.parameters().morph = p.morph;
    // The active LFO advances by the block length before the loop, so a voice sharing its patch
    // can copy those outputs without stepping again.
    active.lfo().Step(n);

    const bool gate_high = (p.trigger_flags & TriggerGateHigh) != 0;
    for (int i = 0; i < 2; ++i) {
      fm::FMVoice& v = voice_[i];
      auto& vp = v.parameters();
      vp.timbre = p.timbre;
      vp.scrub = false;
      vp.gate = i == active_voice_ && gate_high;
      // Patch records are compared by address, so only a voice on the very same record shares the
      // active LFO; any other voice steps its own.
      if (v.patch() == active.patch()) {
        v.SetLfoOutputs(active.lfo());
      } else {
        v.lfo().Step(n);
        v.SetLfoOutputs(v.lfo());
      }
    }
  }

  float* bus0 = work_;
  if (size > 0) {
    // With size 16, bus 0 samples 0..15 come from carry_ and 16..31 start silent.
    std::memcpy(bus0, carry_, size * sizeof(float));
    std::memset(bus0 + size, 0, size * sizeof(float));
  }

  // This flips every block, whatever active_voice_ is, so each voice's carried second half
  // overlaps the other voice's next block.
  render_turn_ = 1 - render_turn_;
  return voice_[render_turn_];
}

void SixOpEngine::FinishBlock(float* out, float* aux, size_t size) {
  const float* bus0 = work_;
  size_t s = 0;
#if defined(SIXOP_SSE2)
  // Four samples at a time: the same operations lane by lane, the branches
  // as selections.
  for (; s + 4 <= size; s += 4) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 minus_one = _mm_set1_ps(-1.0f);
    // Input is scaled by 0.25 into x(27 + x^2)/(27 + 9x^2); at x = 3 (a bus value of 12) this
    // gives 3 x 36 / 108 = 1, and beyond ±3 the selections hold ±1.
    const __m128 x = _mm_mul_ps(_mm_loadu_ps(bus0 + s), _mm_set1_ps(0.25f));
    const __m128 x2 = _mm_mul_ps(x, x);
    const __m128 rational =
        _mm_div_ps(_mm_mul_ps(x, _mm_add_ps(_mm_set1_ps(27.0f), x2)),
                   _mm_add_ps(_mm_set1_ps(27.0f), _mm_mul_ps(_mm_set1_ps(9.0f), x2)));
    const __m128 below = _mm_cmplt_ps(x, _mm_set1_ps(-3.0f));
    const __m128 above = _mm_cmpgt_ps(x, _mm_set1_ps(3.0f));
    __m128 y = _mm_or_ps(_mm_and_ps(below, minus_one), _mm_andnot_ps(below, rational));
    y = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, y));
    const __m128 over = _mm_cmpgt_ps(y, one);
    const __m128 under = _mm_cmplt_ps(y, minus_one);
    y = _mm_or_ps(_mm_and_ps(under, minus_one), _mm_andnot_ps(under, y));
    y = _mm_or_ps(_mm_and_ps(over, one), _mm_andnot_ps(over, y));
    _mm_storeu_ps(out + s, y);
    _mm_storeu_ps(aux + s, y);
  }
#endif
  for (; s < size; ++s) {
    // The saturator's rational form can round one ulp past 1 near its knee.
    float y = dsplib::SoftSaturate(bus0[s] * 0.25f);
    y = y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
    out[s] = aux[s] = y;
  }
  // The second half of bus 0 becomes the first half of the next call's bus 0.
  if (size > 0) std::memcpy(carry_, bus0 + size, size * sizeof(float));
}

void SixOpEngine::RenderTogether(SixOpEngine* const* engines,
                                 const EngineParameters* const* parameters, float* const* out,
                                 float* const* aux, int count, size_t size) {
  for (int first = 0; first < count; first += kMaxTogether) {
    // With 11 engines, the groups are 8 and 3.
    const int m = count - first < kMaxTogether ? count - first : kMaxTogether;
    SixOpEngine* const* e = engines + first;
    // The controls of every engine first, in the order the engines come:
    // they alone draw from the shared random generator.
    bool together[kMaxTogether] = {};
    fm::FMVoice* voices[kMaxTogether] = {};
    bool renders[kMaxTogether] = {};
    int chain_first[kMaxTogether] = {};
    int chain_length[kMaxTogether] = {};
    for (int k = 0; k < m; ++k) {
      SixOpEngine& engine = *e[k];
      // What does not fit one block renders alone, as Render would.
      together[k] = engine.patches_ != nullptr && engine.work_ != nullptr && size > 0 &&
                    size <= kMaxBlockSize;
      if (!together[k]) {
        engine.Render(*parameters[first + k], out[first + k], aux[first + k], size, nullptr);
        continue;
      }
      voices[k] = &engine.BeginBlock(*parameters[first + k], size);
      // A voice that does not render, or has no feedback call, gets chain length 0 and joins no
      // chain group.
      renders[k] = voices[k]->Prepare(2 * size);
      if (!renders[k] || !voices[k]->FindFeedbackCall(&chain_first[k], &chain_length[k])) {
        chain_length[k] = 0;
      }
    }
    // The feedback chains, side by side by length.
    alignas(16) float chain_out[kMaxTogether][2 * kMaxBlockSize];
    fm::FeedbackChain<1> chains1[kMaxTogether];
    fm::FeedbackChain<2> chains2[kMaxTogether];
    fm::FeedbackChain<3> chains3[kMaxTogether];
    // The length comes in as integral_constant so that n is a compile-time template argument; each
    // call gathers the engines with that chain length, runs them in one pass and hands each result
    // back to its voice.
    const auto run = [&](auto* chains, auto length) {
      constexpr int n = decltype(length)::value;
      fm::FeedbackChain<n>* lanes[kMaxTogether];
      float* lane_out[kMaxTogether];
      int owner[kMaxTogether];
      int count_n = 0;
      for (int k = 0; k < m; ++k) {
        if (chain_length[k] != n) continue;
        voices[k]->BeginFeedback(chains[k], chain_first[k], 2 * size);
        lanes[count_n] = &chains[k];
        lane_out[count_n] = chain_out[k];
        owner[count_n] = k;
        ++count_n;
      }
      if (count_n == 0) return;
      fm::RunFeedbackChains<n>(lanes, lane_out, count_n, 2 * size);
      for (int j = 0; j < count_n; ++j) voices[owner[j]]->EndFeedback(*lanes[j], chain_first[owner[j]]);
    };
    run(chains1, std::integral_constant<int, 1>());
    run(chains2, std::integral_constant<int, 2>());
    run(chains3, std::integral_constant<int, 3>());
    for (int k = 0; k < m; ++k) {
      if (!together[k]) continue;
      SixOpEngine& engine = *e[k];
      if (renders[k]) {
        float* buses[4];
        engine.Buses(size, buses);
        voices[k]->RenderCalls(buses, 2 * size, chain_length[k] > 0 ? chain_out[k] : nullptr);
      }
      // This runs even when the voice did not render, so the carried half still reaches out and
      // carry_ still moves on.
      engine.FinishBlock(out[first + k], aux[first + k], size);
    }
  }
}

}  // namespace osc
