/*
 * Tests the hi-hat engine. Harness macros run the standard checks, and the remaining tests inspect
 * the engine's scratch placement in the arena, its silence without an arena, its envelope levels
 * one sample after a strike, its band-pass coefficients per timbre and rate, and how fast it draws
 * held noise. Several tests read or set dsplib::Random::rng_state_, the generator state shared by
 * both voices, so that draws can be counted or two renders can start from the same noise.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DrumChecks.h"
#include "EngineHarness.h"
#include "drums/HiHatEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"
#include "dsplib/StateVariableFilter.h"

using osc::HiHatEngine;
using namespace enginetest;

// The main amplifier saturates at 1.1 times a level of up to 2.
QUORVEX_STANDARD_ENGINE_TESTS(HiHatEngine, 2.5f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(HiHatEngine)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(HiHatEngine, 2.5f)

namespace {

using HatRig = Rig<HiHatEngine>;

// Draws of the shared generator between two of its states.
long DrawsBetween(uint32_t from, uint32_t to) {
  // Steps the generator's recurrence from `from` until it reaches `to` and counts the steps. Equal
  // states give 0. The ten-million cap returns the cap instead of looping forever when `to` is
  // never reached.
  long n = 0;
  while (from != to && n < 10000000) {
    from = from * 1664525u + 1013904223u;
    ++n;
  }
  return n;
}

}  // namespace

TEST(HiHatEngine, ScratchIs192BytesOfTheArena) {
  HatRig rig;
  // Initialising the rig must take exactly 192 bytes from the allocator.
  EXPECT_EQ(rig.allocator.used(), 192u);
  const auto* scratch = reinterpret_cast<const uint8_t*>(rig.engine.scratch());
  ASSERT_NE(scratch, nullptr);
  // Together with the next check, this puts the whole 192-byte scratch block inside the arena's
  // byte array.
  EXPECT_GE(scratch, rig.arena.bytes);
  EXPECT_LE(scratch + 192, rig.arena.bytes + sizeof(rig.arena.bytes));
}

TEST(HiHatEngine, NoArenaRendersSilence) {
  HiHatEngine engine;
  engine.Init(nullptr);
  float out[12], aux[12];
  bool flag = false;
  auto p = Params(60.0f, 0.5f, 0.5f, 0.5f);
  p.trigger_flags = osc::TriggerEdge;
  engine.Render(p, out, aux, 12, &flag);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i] + aux[i], 0.0f);
}

TEST(HiHatEngine, StrikeStartsTheEnvelopes) {
  // After one sample each envelope has decayed once: the main one always by
  // kd1, the aux one by kd2 once it starts at or below half level.
  struct Case { float accent, morph, start; };
  // With accent 1 and morph 0, both voices start at 2. The main voice then decays once by kd1 = 1
  // - 0.003 = 0.997, giving 1.994. The middle case starts at 0.45, at or below half, so its aux
  // voice decays by kd2 instead.
  const Case cases[] = {{1.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.45f}, {0.8f, 0.5f, 1.505f}};
  for (const auto& c : cases) {
    HatRig rig;
    auto p = Params(60.0f, 0.5f, c.morph, 0.5f);
    p.accent_level = c.accent;
    p.trigger_flags = osc::TriggerEdge;
    float out, aux;
    rig.Render(p, &out, &aux, 1);
    // A higher morph lowers the pitch ratio, which shrinks the per-sample decay step and lengthens
    // the decay. At morph 1 the ratio is the one for -84 semitones.
    const float kd1 = 1.0f - 0.003f * dsplib::PitchRatioFromSemitones(-84.0f * c.morph);
    const float kd2 = 1.0f - 0.0025f * dsplib::PitchRatioFromSemitones(-36.0f * c.morph);
    EXPECT_NEAR(rig.engine.out_voice().envelope(), c.start * kd1, 1e-6f) << c.start;
    EXPECT_NEAR(rig.engine.aux_voice().envelope(), c.start * (c.start > 0.5f ? kd1 : kd2), 1e-6f)
        << c.start;
  }
}

TEST(HiHatEngine, TimbreSetsTheFilterCutoffAtEveryRate) {
  // The filters work at a fixed internal 48 kHz: 150 Hz to 9.6 kHz there,
  // the same fractions of any other rate.
  struct Case { float timbre, cutoff, damping; };
  // The cutoffs are 150/48000 = 0.003125 and 9600/48000 = 0.2. The main voice's damping falls from
  // 1/3 to 1/6 as timbre rises.
  const Case cases[] = {{0.0f, 0.003125f, 1.0f / 3.0f}, {1.0f, 0.2f, 1.0f / 6.0f}};
  for (const auto& c : cases)
    for (float rate : {22050.0f, 48000.0f, 96000.0f}) {
      HatRig rig(rate);
      RenderBlocks(rig, Params(60.0f, c.timbre, 0.5f, 0.5f), 1);
      const float g = dsplib::FastTanPiExact(c.cutoff);
      EXPECT_NEAR(rig.engine.out_voice().band_pass().g, g, 1e-6f * g) << c.timbre << " " << rate;
      EXPECT_NEAR(rig.engine.aux_voice().band_pass().g, g, 1e-6f * g) << c.timbre << " " << rate;
      EXPECT_NEAR(rig.engine.out_voice().band_pass().r, c.damping, 1e-6f) << c.timbre;
      // The aux voice's band-pass damping stays at 1 whatever the timbre.
      EXPECT_EQ(rig.engine.aux_voice().band_pass().r, 1.0f) << c.timbre;
    }
}

TEST(HiHatEngine, HarmonicsClockTheHeldNoise) {
  // Each voice draws a new held sample at (32 - 16 h^2) f0 per sample,
  // whether or not harmonics lets it into the sound.
  struct Case { float harmonics, rate_in_f0; };
  // With rate 32 - 16 h², harmonics 0.5 gives 32 - 4 = 28 draws per cycle of f0.
  const Case cases[] = {{0.0f, 32.0f}, {0.5f, 28.0f}, {1.0f, 16.0f}};
  for (const auto& c : cases) {
    HatRig rig;
    const float f0 = dsplib::NoteToCyclesPerSample(40.0f, 48000.0f);
    const uint32_t before = dsplib::Random::rng_state_;
    RenderBlocks(rig, Params(40.0f, 0.5f, 0.5f, c.harmonics), 4000);
    const long draws = DrawsBetween(before, dsplib::Random::rng_state_);
    // The expected count is two voices times 48000 samples times the per-sample draw rate, within
    // two draws.
    EXPECT_NEAR(static_cast<double>(draws), 2.0 * 48000.0 * c.rate_in_f0 * f0, 2.0)
        << c.harmonics;
  }
}

TEST(HiHatEngine, HarmonicsZeroHasNoClockedNoise) {
  // At harmonics 0 the two strikes must match, and at 0.2 they must differ.
  ExpectStrikesAlikeOrNot<HiHatEngine>({
      {"no held noise", Params(60, 0.6f, 0.4f, 0.0f), Params(60, 0.6f, 0.4f, 0.0f), 1, 987654321,
       true},
      {"some held noise", Params(60, 0.6f, 0.4f, 0.2f), Params(60, 0.6f, 0.4f, 0.2f), 1, 987654321,
       false},
  });
}

TEST(HiHatEngine, FreeRunningHoldsALevelSetByMorph) {
  ExpectSteadyFreeRunningLevels<HiHatEngine>(0.04f, 0.03f, 72.0f);
}

TEST(HiHatEngine, StruckHatDiesAwayWithinASecond) {
  ExpectStrikeDiesAwayWithinASecond<HiHatEngine>();
}

TEST(HiHatEngine, TailsEndInZerosWithAndWithoutFlushToZero) {
  ExpectTailsEndInZeros<HiHatEngine>({0.0f, 0.5f, 1.0f});
}

TEST(HiHatEngine, LongCallsRenderInPassesAndStrikeOnce) {
  // One call of 60 samples against passes of 24, 24 and 12, of which only
  // the first carries the strike.
  for (int32_t flags : {osc::TriggerEdge | osc::TriggerGateHigh, +osc::TriggerFreeRunning}) {
    HatRig a, b;
    auto p = Params(66.0f, 0.7f, 0.9f, 0.3f);
    std::vector<float> out_a(60), aux_a(60), out_b(60), aux_b(60);
    // Both rigs start from the same generator state so that their noise draws line up.
    dsplib::Random::rng_state_ = 5u;
    p.trigger_flags = flags;
    a.Render(p, out_a.data(), aux_a.data(), 60);
    dsplib::Random::rng_state_ = 5u;
    b.Render(p, out_b.data(), aux_b.data(), 24);
    // Clearing the edge after the first pass makes the strike happen once, as it does in the
    // single 60-sample call.
    p.trigger_flags = flags & ~osc::TriggerEdge;
    b.Render(p, out_b.data() + 24, aux_b.data() + 24, 24);
    b.Render(p, out_b.data() + 48, aux_b.data() + 48, 12);
    EXPECT_EQ(out_a, out_b) << flags;
    EXPECT_EQ(aux_a, aux_b) << flags;
  }
}

TEST(HiHatEngine, SwitchingAwayAndBackResumesTheDecay) {
  EXPECT_TRUE(SwitchResumesTheDecay<HiHatEngine>(Params(70.0f, 0.5f, 0.9f, 0.3f)));
}

TEST(HiHatEngine, OutOfRangeControlsActAsClamped) {
  EXPECT_TRUE(OutOfRangeControlsActAsClamped<HiHatEngine>());
}

TEST(HiHatEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderLeavesTheDrumAlone<HiHatEngine>(Params(60.0f, 0.7f, 0.1f, 0.9f)));
}
