#include "NoiseEngine.h"

#include <algorithm>
#include <cmath>

#include "RenderPasses.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"

namespace osc {

namespace {

using dsplib::Clamp;
using dsplib::Clamp01;

}  // namespace

void NoiseEngine::ClockedNoise::Render(float frequency_target, float* out, size_t size) {
  dsplib::BlockRamp clock(&frequency, frequency_target, size);
  for (size_t i = 0; i < size; ++i) {
    const float f = clock.Next();
    // One draw per sample whether or not the clock ticks.
    const float r = 2.0f * dsplib::DrawUnitFloat() - 1.0f;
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
    out[i] = current + fade * (r - current);
    next_sample = next;
  }
}

void NoiseEngine::Init(dsplib::BufferAllocator* allocator) {
  noise_1_.Init();
  noise_2_.Init();
  response_filter_.Init();
  band_pass_1_.Init();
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
  float* noise_2 = noise_2_buffer_;
  noise_1_.Render(Clamp(clock, 0.0f, 1.0f), aux, size);
  noise_2_.Render(Clamp(clock * f2 / f1, 0.0f, 1.0f), noise_2, size);

  dsplib::BlockRamp f1_ramp(&frequency_1_, f1, size);
  dsplib::BlockRamp f2_ramp(&frequency_2_, f2, size);
  dsplib::BlockRamp q_ramp(&resonance_, q, size);
  dsplib::BlockRamp response_ramp(&response_, harmonics, size);
  for (size_t i = 0; i < size; ++i) {
    const float fa = f1_ramp.Next();
    const float fb = f2_ramp.Next();
    const float qr = q_ramp.Next();
    const float m = response_ramp.Next();
    // Keeps the level even from the flattest to the most resonant filter.
    const float gain = 1.0f / std::sqrt((qr + 0.5f) * 40.0f * fa);
    const float g1 = dsplib::FastTanPiExact(fa);
    // Two octaves above the highest notes the second filter would reach half
    // the rate (at rates below about 42.3 kHz), past which the tangent's
    // polynomial no longer follows the tangent: it is held just below.
    const float g2 = dsplib::FastTanPiExact(std::min(fb, kMaxCutoff));
    const float r = 1.0f / qr;
    response_filter_.Set(g1, r);
    band_pass_1_.g = g1;
    band_pass_1_.r = r;
    band_pass_1_.h = response_filter_.h;
    band_pass_2_.Set(g2, r);

    const float x1 = gain * aux[i];
    const float x2 = gain * noise_2[i];
    const auto shaped = response_filter_.Process(x1);
    out[i] = std::max(0.0f, 1.0f - 2.0f * m) * shaped.lp +
             (1.0f - 2.0f * std::fabs(m - 0.5f)) * shaped.bp +
             std::min(0.0f, 1.0f - 2.0f * m) * shaped.hp;
    aux[i] = band_pass_1_.Process(x1).bp + band_pass_2_.Process(x2).bp;
  }
}

}  // namespace osc
