#include "NoiseEngine.h"

#include <algorithm>
#include <cmath>

#include "Float4Select.h"
#include "RandomJumps.h"
#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"

namespace osc {

namespace {

using dsplib::Clamp;
using dsplib::Clamp01;
using dsplib::Float4;

constexpr auto kJumps = RandomJumps<2 * NoiseEngine::kMaxBlock>::Make();

float UnitFloat(uint32_t word) { return static_cast<float>(word) * (1.0f / 4294967296.0f); }

// dsplib::FastTanPiExact, lane by lane in the same order.
Float4 TanPiExact(Float4 f) {
  const Float4 f2 = f * f;
  const auto c = [](float x) { return Float4::Fill(x); };
  return f * (c(3.14159274f) +
              f2 * (c(10.3353662f) +
                    f2 * (c(40.8206978f) +
                          f2 * (c(161.205307f) + f2 * (c(86.4620361f) + f2 * c(2799.88354f))))));
}

}  // namespace

float NoiseEngine::ClockedNoise::Next(float f, float r) {
  // Between 0.25 and 0.5 cycles per sample the steps fade into raw noise.
  const float fade = Clamp(4.0f * (f - 0.25f), 0.0f, 1.0f);
  phase += f;
  float current = next_sample;
  float next;
  if (phase >= 1.0f) {
    phase -= 1.0f;
    const float t = phase / f;
    const float d = r - sample;
    current += d * dsplib::StepCorrectionCurrent(t);
    next = r + d * dsplib::StepCorrectionFollowing(t);
    sample = r;
  } else {
    next = sample;
  }
  next_sample = next;
  return current + fade * (r - current);
}

void NoiseEngine::ClockedNoise::Render(float frequency_target, float* out, size_t size) {
  dsplib::BlockRamp clock(&frequency, frequency_target, size);
  for (size_t i = 0; i < size; ++i) {
    const float f = clock.Next();
    out[i] = Next(f, 2.0f * dsplib::DrawUnitFloat() - 1.0f);
  }
}

void NoiseEngine::Init(dsplib::BufferAllocator* allocator) {
  noise_1_.Init();
  noise_2_.Init();
  response_filter_.Init();
  band_pass_2_.Init();
  frequency_1_ = 0.0f;
  frequency_2_ = 0.0f;
  resonance_ = 0.0f;
  response_ = 0.0f;
  noise_2_buffer_ = allocator ? allocator->Allocate<float>(kMaxBlock) : nullptr;
}

void NoiseEngine::Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
                         bool*) {
  RenderInPasses(this, &NoiseEngine::RenderBlock, parameters, out, aux, size, kMaxBlock);
}

void NoiseEngine::RenderBlock(const EngineParameters& p, float* out, float* aux, size_t size) {
  if (noise_2_buffer_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float timbre = Clamp01(p.timbre);
  const float harmonics = Clamp01(p.harmonics);
  const float f1 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float f2 = dsplib::NoteToCyclesPerSample(p.pitch + 48.0f * harmonics - 24.0f, sample_rate);
  // A played note starts the clock two octaves lower.
  const float base = (p.trigger_flags & TriggerFreeRunning) ? 0.0f : -24.0f;
  const float clock = dsplib::NoteToCyclesPerSample(base + (128.0f - base) * timbre, sample_rate);
  const float q = 0.5f * dsplib::PitchRatioFromSemitones(120.0f * Clamp01(p.morph));

  if (p.trigger_flags & TriggerEdge) {
    noise_1_.phase = 1.0f;
    noise_2_.phase = 1.0f;
  }
  if (size == 0) return;
  // The first noise draws its words for the block, then the second; worked
  // out from the generator's state, they feed one loop with the filters.
  alignas(16) uint32_t words[2 * kMaxBlock];
  kJumps.Peek(words, 2 * size);
  dsplib::Random::rng_state_ = words[2 * size - 1];

  // The controls' ramps, then what depends neither on the noises nor on the
  // filters four samples at a time (the tail of the last four repeats the
  // last sample), leaving the noises and the filters' recurrences to one
  // loop, where they overlap.
  constexpr size_t kRows = kMaxBlock;
  alignas(16) float fa[kRows], fb[kRows], qr[kRows], m[kRows];
  {
    dsplib::BlockRamp f1_ramp(&frequency_1_, f1, size);
    dsplib::BlockRamp f2_ramp(&frequency_2_, f2, size);
    dsplib::BlockRamp q_ramp(&resonance_, q, size);
    dsplib::BlockRamp response_ramp(&response_, harmonics, size);
    for (size_t i = 0; i < size; ++i) {
      fa[i] = f1_ramp.Next();
      fb[i] = f2_ramp.Next();
      qr[i] = q_ramp.Next();
      m[i] = response_ramp.Next();
    }
  }
  const size_t padded = (size + 3) & ~size_t{3};
  for (size_t i = size; i < padded; ++i) {
    fa[i] = fa[size - 1];
    fb[i] = fb[size - 1];
    qr[i] = qr[size - 1];
    m[i] = m[size - 1];
  }
  alignas(16) float gain[kRows], g1[kRows], g2[kRows], r[kRows], h1[kRows], h2[kRows];
  alignas(16) float lp_gain[kRows], bp_gain[kRows], hp_gain[kRows];
  const Float4 zero = Float4::Fill(0.0f);
  const Float4 half = Float4::Fill(0.5f);
  const Float4 one = Float4::Fill(1.0f);
  const Float4 two = Float4::Fill(2.0f);
  for (size_t i = 0; i < padded; i += 4) {
    const Float4 a = Float4::Load(fa + i);
    const Float4 qv = Float4::Load(qr + i);
    const Float4 mv = Float4::Load(m + i);
    // Keeps the level even from the flattest to the most resonant filter.
    Divide(one, Sqrt((qv + half) * Float4::Fill(40.0f) * a)).Store(gain + i);
    const Float4 ga = TanPiExact(a);
    // Two octaves above the highest notes the second filter would reach half
    // the rate (at rates below about 42.3 kHz), past which the tangent's
    // polynomial no longer follows the tangent: it is held just below.
    const Float4 gb = TanPiExact(Min(Float4::Load(fb + i), Float4::Fill(kMaxCutoff)));
    const Float4 rv = Divide(one, qv);
    ga.Store(g1 + i);
    gb.Store(g2 + i);
    rv.Store(r + i);
    Divide(one, one + rv * ga + ga * ga).Store(h1 + i);
    Divide(one, one + rv * gb + gb * gb).Store(h2 + i);
    const Float4 tilt = one - two * mv;
    Max(zero, tilt).Store(lp_gain + i);
    (one - two * Abs(mv - half)).Store(bp_gain + i);
    Min(zero, tilt).Store(hp_gain + i);
  }

  // The band-pass at the note on the first noise is the response filter's
  // own band-pass: same input, same coefficients, same state.
  dsplib::StateVariableFilter shaper = response_filter_;
  dsplib::StateVariableFilter band_pass = band_pass_2_;
  ClockedNoise noise_1 = noise_1_;
  ClockedNoise noise_2 = noise_2_;
  {
    dsplib::BlockRamp clock_1(&noise_1.frequency, Clamp(clock, 0.0f, 1.0f), size);
    dsplib::BlockRamp clock_2(&noise_2.frequency, Clamp(clock * f2 / f1, 0.0f, 1.0f), size);
    for (size_t i = 0; i < size; ++i) {
      const float n1 = noise_1.Next(clock_1.Next(), 2.0f * UnitFloat(words[i]) - 1.0f);
      const float n2 = noise_2.Next(clock_2.Next(), 2.0f * UnitFloat(words[size + i]) - 1.0f);
      noise_2_buffer_[i] = n2;
      const float x1 = gain[i] * n1;
      const float x2 = gain[i] * n2;
      shaper.g = g1[i];
      shaper.r = r[i];
      shaper.h = h1[i];
      band_pass.g = g2[i];
      band_pass.r = r[i];
      band_pass.h = h2[i];
      const auto shaped = shaper.Process(x1);
      out[i] = lp_gain[i] * shaped.lp + bp_gain[i] * shaped.bp + hp_gain[i] * shaped.hp;
      aux[i] = shaped.bp + band_pass.Process(x2).bp;
    }
  }
  response_filter_ = shaper;
  band_pass_2_ = band_pass;
  noise_1_ = noise_1;
  noise_2_ = noise_2;
}

}  // namespace osc
