#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "NoiseEngine.h"
#include "dsplib/Pitch.h"

using osc::NoiseEngine;

// The level compensation 1 / sqrt(40 f1 (Q + 0.5)) keeps band-passed noise
// near unit level, but at the lowest notes the high-pass response passes
// nearly all of the noise with that gain: a few hundred at pitch -119. Both
// outputs go through the voice's peak limiter.
QUORVEX_STANDARD_ENGINE_TESTS(NoiseEngine, 1000.0f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(NoiseEngine)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(NoiseEngine, 1000.0f)

namespace {

using Rig = enginetest::Rig<NoiseEngine>;
using enginetest::kNoteOn;
using enginetest::Params;
using enginetest::RenderBlocks;
using enginetest::WithTrigger;

// Power of x at f cycles per sample (Goertzel), per sample.
double PowerAt(const std::vector<float>& x, double f) {
  const double w = 2.0 * M_PI * f, k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (float v : x) {
    const double s = v + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return (s1 * s1 + s2 * s2 - k * s1 * s2) / static_cast<double>(x.size() * x.size());
}

// Renders on a fresh thread, so the random sequence starts the same.
std::vector<float> RenderAux(float rate, const osc::EngineParameters& p, int blocks) {
  return enginetest::RenderWithFlushToZero<NoiseEngine>(
      false, rate, [p, blocks](Rig& rig, std::vector<float>& samples) {
        const auto r = RenderBlocks(rig, p, blocks);
        samples = r.aux;
      });
}

}  // namespace

TEST(NoiseEngine, TakesTheSecondNoiseBufferFromTheArena) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 96u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.noise_2_buffer()), rig.arena.bytes);
}

TEST(NoiseEngine, TimbreSetsTheNoiseClock) {
  struct Case {
    float rate;
    float timbre;
    int32_t flags;
    float clock_pitch;
    float clock;  // cycles per sample, to three places where given
  };
  const Case cases[] = {
      // Pitch 128: a fast staircase, short of white noise even at 44.1 kHz.
      {48000.0f, 1.0f, osc::TriggerFreeRunning, 128.0f, 0.277f},
      {44100.0f, 1.0f, osc::TriggerGateHigh, 128.0f, 0.302f},
      // Pitch 0 (8.2 Hz) free running, pitch -24 (2 Hz) with played notes.
      {48000.0f, 0.0f, osc::TriggerFreeRunning, 0.0f, 8.2f / 48000.0f},
      {48000.0f, 0.0f, osc::TriggerGateHigh, -24.0f, 2.05f / 48000.0f},
  };
  for (const auto& c : cases) {
    Rig rig(c.rate);
    RenderBlocks(rig, WithTrigger(Params(60.0f, c.timbre, 0.5f, 0.5f), c.flags), 1);
    const float clock = dsplib::NoteToCyclesPerSample(c.clock_pitch, c.rate);
    EXPECT_NEAR(clock, c.clock, 0.003f * c.clock) << c.rate << " " << c.timbre;
    EXPECT_NEAR(rig.engine.noise(0).frequency, clock, 1e-5f * clock);
    // At harmonics 0.5 the second filter sits on the note: the same clock.
    EXPECT_NEAR(rig.engine.noise(1).frequency, clock, 1e-5f * clock);
  }
}

TEST(NoiseEngine, ControlsRampToTheirTargetsInOneBlock) {
  struct Case {
    float pitch, morph, harmonics, q, f2_semitones;
  };
  const Case cases[] = {{60.0f, 0.0f, 0.0f, 0.5f, -24.0f},
                        {60.0f, 1.0f, 1.0f, 512.0f, 24.0f},
                        {69.0f, 0.5f, 0.75f, 16.0f, 12.0f}};
  for (const auto& c : cases) {
    Rig rig;
    RenderBlocks(rig, Params(c.pitch, 0.5f, c.morph, c.harmonics), 1);
    const float f1 = dsplib::NoteToCyclesPerSample(c.pitch, 48000.0f);
    const float f2 = dsplib::NoteToCyclesPerSample(c.pitch + c.f2_semitones, 48000.0f);
    EXPECT_NEAR(rig.engine.frequency_1(), f1, 1e-6f * f1);
    EXPECT_NEAR(rig.engine.frequency_2(), f2, 1e-6f * f2);
    EXPECT_NEAR(rig.engine.resonance(), c.q, 1e-5f * c.q);
    EXPECT_NEAR(rig.engine.response(), c.harmonics, 1e-6f);
  }
}

TEST(NoiseEngine, NoteStartTakesANewValueInBothNoises) {
  // Played notes at timbre 0: a 2 Hz clock holds each value for 0.5 s.
  Rig rig;
  const auto p = Params(60.0f, 0.0f, 0.5f, 0.5f);
  RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), 200);
  const float held[] = {rig.engine.noise(0).sample, rig.engine.noise(1).sample};
  RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), 10);
  EXPECT_EQ(rig.engine.noise(0).sample, held[0]);
  EXPECT_EQ(rig.engine.noise(1).sample, held[1]);
  RenderBlocks(rig, WithTrigger(p, osc::TriggerEdge | osc::TriggerGateHigh), 1);
  for (int n = 0; n < 2; ++n) {
    EXPECT_NE(rig.engine.noise(n).sample, held[n]) << n;
    // The tick fell on the block's first sample.
    EXPECT_NEAR(rig.engine.noise(n).phase, 12.0f * rig.engine.noise(n).frequency, 1e-6f) << n;
  }
}

TEST(NoiseEngine, HarmonicsMorphsTheResponseFromLowToHighPass) {
  // Noise through a resonant filter at f1: the low-pass keeps what lies two
  // octaves below the note, the high-pass what lies two octaves above, the
  // band-pass peaks on the note.
  const float f1 = dsplib::NoteToCyclesPerSample(60.0f, 48000.0f);
  double power[3][3];  // harmonics 0, 0.5, 1 at f1 / 4, f1, 4 f1
  const float harmonics[] = {0.0f, 0.5f, 1.0f};
  for (int h = 0; h < 3; ++h) {
    const auto r = enginetest::OnFreshThread([&] {
      Rig rig;
      const auto p = WithTrigger(Params(60.0f, 1.0f, 0.45f, harmonics[h]), osc::TriggerFreeRunning);
      RenderBlocks(rig, p, 100);
      return RenderBlocks(rig, p, 4000);
    });
    const double at[] = {f1 / 4.0, f1, 4.0 * f1};
    for (int k = 0; k < 3; ++k) power[h][k] = PowerAt(r.out, at[k]);
  }
  EXPECT_GT(power[0][0], 10.0 * power[0][2]);
  EXPECT_GT(power[2][2], 10.0 * power[2][0]);
  EXPECT_GT(power[1][1], 10.0 * std::max(power[1][0], power[1][2]));
}

TEST(NoiseEngine, SecondBandPassFollowsHarmonics) {
  // Harmonics 1: the second band-pass two octaves above the note.
  const float f1 = dsplib::NoteToCyclesPerSample(48.0f, 48000.0f);
  const auto r = enginetest::OnFreshThread([] {
    Rig rig;
    const auto p = WithTrigger(Params(48.0f, 1.0f, 0.6f, 1.0f), osc::TriggerFreeRunning);
    RenderBlocks(rig, p, 100);
    return RenderBlocks(rig, p, 4000);
  });
  EXPECT_GT(PowerAt(r.aux, 4.0 * f1), 10.0 * PowerAt(r.aux, 2.0 * f1));
  EXPECT_GT(PowerAt(r.aux, f1), 10.0 * PowerAt(r.aux, 2.0 * f1));
}

TEST(NoiseEngine, SecondFilterIsHeldBelowHalfTheRate) {
  // At 22.05 kHz, pitch 120 puts the second filter above half the rate for
  // harmonics 0.8 (0.875 cycles per sample) and 1 (0.959). Both are held at
  // the same cutoff, and both second noises run at the top clock, so once
  // the first block's ramp has rung out the two aux outputs agree.
  const auto a = RenderAux(22050.0f, WithTrigger(Params(120.0f, 1.0f, 0.0f, 0.8f), 2), 400);
  const auto b = RenderAux(22050.0f, WithTrigger(Params(120.0f, 1.0f, 0.0f, 1.0f), 2), 400);
  const float level = enginetest::Rms(a.data(), a.size());
  EXPECT_GT(level, 0.01f);
  for (size_t i = 2400; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-4f * level) << i;
}

TEST(NoiseEngine, FirstBlockAfterInitStaysFinite) {
  // The controls start at 0 and take one ramp step before their first use.
  for (float rate : {22050.0f, 48000.0f, 192000.0f})
    for (float morph : {0.0f, 1.0f})
      for (float pitch : {-119.0f, 60.0f, 120.0f}) {
        Rig rig(rate);
        const auto r = RenderBlocks(rig, Params(pitch, 0.5f, morph, 0.5f), 1);
        for (size_t i = 0; i < r.out.size(); ++i)
          ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i]))
              << rate << " " << morph << " " << pitch;
      }
}

TEST(NoiseEngine, OverwrittenArenaDoesNotReachTheSound) {
  Rig rig;
  const auto p = Params(60.0f, 0.7f, 0.5f, 0.3f);
  for (int b = 0; b < 50; ++b) {
    std::memset(rig.arena.bytes, 0xFF, sizeof(rig.arena.bytes));  // NaN pattern
    const auto r = RenderBlocks(rig, p, 1);
    for (size_t i = 0; i < r.out.size(); ++i)
      ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i])) << b;
  }
}

TEST(NoiseEngine, SameWithAndWithoutFlushToZero) {
  for (float morph : {0.0f, 1.0f})
    for (float pitch : {0.0f, 60.0f, 120.0f}) {
      const auto scenario = [pitch, morph](Rig& rig, std::vector<float>& samples) {
        for (int seq = 0; seq < 4; ++seq)
          for (int b = 0; b < 2000; ++b) {
            const auto r = RenderBlocks(
                rig, WithTrigger(Params(pitch, 0.3f, morph, 0.7f), enginetest::TriggerFor(seq, b)),
                1);
            samples.insert(samples.end(), r.out.begin(), r.out.end());
            samples.insert(samples.end(), r.aux.begin(), r.aux.end());
          }
      };
      const auto plain = enginetest::RenderWithFlushToZero<NoiseEngine>(false, 48000.0f, scenario);
      const auto flushed = enginetest::RenderWithFlushToZero<NoiseEngine>(true, 48000.0f, scenario);
      EXPECT_EQ(enginetest::CountSubnormals(plain), 0u) << pitch << " " << morph;
      EXPECT_EQ(0, std::memcmp(plain.data(), flushed.data(), plain.size() * sizeof(float)))
          << pitch << " " << morph;
    }
}

TEST(NoiseEngine, LongBlockRendersAsChunks) {
  EXPECT_TRUE(enginetest::LongBlockRendersAsChunks<NoiseEngine>(
      Params(60.0f, 0.7f, 0.3f, 0.8f), 24));
}
