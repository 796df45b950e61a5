// The noise engine works out its per-sample coefficients four samples at a
// time and rings the note's band-pass from the response filter; every output
// bit must be that of the straightforward per-sample code below.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "NoiseEngine.h"
#include "RenderPasses.h"
#include "dsplib/Clamp.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"
#include "dsplib/StateVariableFilter.h"

namespace {

using osc::NoiseEngine;

// One sample at a time, three filters, as the engine rendered before.
struct ScalarNoise {
  // Two clocked noises: the first feeds the response filter and the first band-pass, and the
  // second feeds only the second band-pass.
  NoiseEngine::ClockedNoise noise_1, noise_2;
  dsplib::StateVariableFilter response_filter, band_pass_1, band_pass_2;
  float frequency_1 = 0.0f, frequency_2 = 0.0f, resonance = 0.0f, response = 0.0f;
  // Holds the second noise for one pass. It is never longer than kMaxBlock, because Render splits
  // larger requests into passes.
  float noise_2_buffer[NoiseEngine::kMaxBlock];
  float sample_rate = 48000.0f;

  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    osc::RenderInPasses(p, out, aux, size, NoiseEngine::kMaxBlock,
                        [this](const osc::EngineParameters& q, float* o, float* a, size_t n) {
                          RenderBlock(q, o, a, n);
                        });
  }

  void RenderBlock(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    using dsplib::Clamp;
    using dsplib::Clamp01;
    const float timbre = Clamp01(p.timbre);
    const float harmonics = Clamp01(p.harmonics);
    const float f1 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    // Harmonics spans two octaves either side of the note. At 0 the offset is -24 semitones, at
    // 0.5 it is the note itself, and at 1 it is +24.
    const float f2 =
        dsplib::NoteToCyclesPerSample(p.pitch + 48.0f * harmonics - 24.0f, sample_rate);
    // The clock pitch runs from base up to 128. With played notes and timbre 0.5 it is -24 + 152 x
    // 0.5 = 52; when free running it is 0 + 128 x 0.5 = 64.
    const float base = (p.trigger_flags & osc::TriggerFreeRunning) ? 0.0f : -24.0f;
    const float clock =
        dsplib::NoteToCyclesPerSample(base + (128.0f - base) * timbre, sample_rate);
    // Q goes from 0.5 at morph 0, through 0.5 x 32 = 16 at morph 0.5, to 0.5 x 1024 = 512 at morph
    // 1.
    const float q = 0.5f * dsplib::PitchRatioFromSemitones(120.0f * Clamp01(p.morph));
    // Setting the phase to 1 makes both noises take a fresh value on the block's first sample.
    if (p.trigger_flags & osc::TriggerEdge) {
      noise_1.phase = 1.0f;
      noise_2.phase = 1.0f;
    }
    // Aux serves as scratch space for the first noise until the loop overwrites it sample by
    // sample. The second clock is scaled by f2 / f1 so that it keeps pace with the second filter.
    noise_1.Render(Clamp(clock, 0.0f, 1.0f), aux, size);
    noise_2.Render(Clamp(clock * f2 / f1, 0.0f, 1.0f), noise_2_buffer, size);
    // Each ramp steps from its stored field toward the target over size samples and writes back
    // into that field, so the next block starts where this one ended.
    dsplib::BlockRamp f1_ramp(&frequency_1, f1, size);
    dsplib::BlockRamp f2_ramp(&frequency_2, f2, size);
    dsplib::BlockRamp q_ramp(&resonance, q, size);
    dsplib::BlockRamp response_ramp(&response, harmonics, size);
    for (size_t i = 0; i < size; ++i) {
      const float fa = f1_ramp.Next();
      const float fb = f2_ramp.Next();
      const float qr = q_ramp.Next();
      const float m = response_ramp.Next();
      const float gain = 1.0f / std::sqrt((qr + 0.5f) * 40.0f * fa);
      const float g1 = dsplib::FastTanPiExact(fa);
      // Only the second filter's cutoff is capped; the first uses fa unclamped.
      const float g2 = dsplib::FastTanPiExact(std::min(fb, NoiseEngine::kMaxCutoff));
      const float r = 1.0f / qr;
      response_filter.Set(g1, r);
      band_pass_1.g = g1;
      band_pass_1.r = r;
      // The first band-pass takes the response filter's coefficients, h included, rather than
      // working them out again.
      band_pass_1.h = response_filter.h;
      band_pass_2.Set(g2, r);
      const float x1 = gain * aux[i];
      const float x2 = gain * noise_2_buffer[i];
      const auto shaped = response_filter.Process(x1);
      // With m = 0 the weights are (1, 0, 0), pure low-pass. With m = 0.5 they are (0, 1, 0). With
      // m = 1 the high-pass gets weight -1, so it comes out inverted. With m = 0.25 the low-pass
      // and band-pass each get 0.5.
      out[i] = std::max(0.0f, 1.0f - 2.0f * m) * shaped.lp +
               (1.0f - 2.0f * std::fabs(m - 0.5f)) * shaped.bp +
               std::min(0.0f, 1.0f - 2.0f * m) * shaped.hp;
      // This overwrites aux[i] only after it has been read into x1 above.
      aux[i] = band_pass_1.Process(x1).bp + band_pass_2.Process(x2).bp;
    }
  }
};

// Comparing bytes rather than values means -0 versus +0, and differing NaN bits, count as
// mismatches.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Case {
  const char* name;
  float rate;
  size_t size;
  // Controls over the run: from the first set to the second, linearly.
  float pitch[2], timbre[2], morph[2], harmonics[2];
};

}  // namespace

TEST(NoiseEngine, RendersTheBitsOfThePerSampleArithmetic) {
  const Case cases[] = {
      {"moving, 12", 48000.0f, 12, {24.0f, 96.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}},
      {"moving, 1", 48000.0f, 1, {40.0f, 80.0f}, {0.3f, 0.9f}, {0.0f, 1.0f}, {1.0f, 0.0f}},
      {"moving, 7", 44100.0f, 7, {60.0f, 30.0f}, {1.0f, 0.2f}, {0.5f, 0.9f}, {0.2f, 0.8f}},
      {"moving, 31 in passes", 96000.0f, 31, {0.0f, 120.0f}, {0.5f, 0.5f}, {0.2f, 0.7f},
       {0.5f, 1.0f}},
      {"extremes, 5", 22050.0f, 5, {-119.0f, 120.0f}, {-0.5f, 1.5f}, {1.5f, -0.5f},
       {-1.0f, 2.0f}},
      {"highest note at 192 kHz, 13", 192000.0f, 13, {120.0f, 120.0f}, {1.0f, 1.0f},
       {1.0f, 1.0f}, {1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto rig = std::make_unique<enginetest::Rig<NoiseEngine>>(c.rate);
    auto reference = std::make_unique<ScalarNoise>();
    reference->sample_rate = c.rate;
    std::vector<float> out(c.size), aux(c.size), ref_out(c.size), ref_aux(c.size);
    constexpr int kBlocks = 600;
    for (int b = 0; b < kBlocks; ++b) {
      const float x = static_cast<float>(b) / kBlocks;
      const auto at = [x](const float (&range)[2]) { return range[0] + (range[1] - range[0]) * x; };
      // Notes start and stop, then the clock runs free.
      const int32_t flags = b % 150 == 0 ? enginetest::kNoteOn
                            : b < 300    ? osc::TriggerGateHigh
                                         : osc::TriggerFreeRunning;
      const auto p = enginetest::WithTrigger(
          enginetest::Params(at(c.pitch), at(c.timbre), at(c.morph), at(c.harmonics)), flags);
      // The random generator is shared state. Restoring it makes the reference draw exactly the
      // values the engine drew, and the reference leaves it wherever it ends.
      const uint32_t state = dsplib::Random::rng_state_;
      rig->Render(p, out.data(), aux.data(), c.size);
      dsplib::Random::rng_state_ = state;
      reference->Render(p, ref_out.data(), ref_aux.data(), c.size);
      // ASSERT stops this case at the first differing block, so only the earliest divergence is
      // reported.
      ASSERT_TRUE(SameBits(out, ref_out)) << "block " << b;
      ASSERT_TRUE(SameBits(aux, ref_aux)) << "block " << b;
    }
  }
}
