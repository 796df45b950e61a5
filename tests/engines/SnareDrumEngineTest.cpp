/*
 * Tests for the snare engine, starting with the shared engine checks from the harness macros,
 * bounded here at 3.5. The timing, gain and decay tests read internal state through the engine's
 * accessors after each render. `TimbreBalancesTheModes` and `SnappinessFromHarmonics` call static
 * helpers with no rig at all. The last tests pass the engine to generic render checks for tails,
 * switching, clamping and empty blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DrumChecks.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "drums/ResonatorSnareDrum.h"
#include "drums/SnareDrumEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

using osc::SnareDrumEngine;
using namespace enginetest;

// The modes pass a soft saturator; the noise bands peak near 3.2.
QUORVEX_STANDARD_ENGINE_TESTS(SnareDrumEngine, 3.5f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(SnareDrumEngine)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(SnareDrumEngine, 3.5f)

using SnareRig = Rig<SnareDrumEngine>;

TEST(SnareDrumEngine, TakesNothingFromTheArena) {
  // The engine allocates nothing from the arena, so its used count stays 0 after Init.
  EXPECT_EQ(std::make_unique<Rig<osc::SnareDrumEngine>>()->allocator.used(), 0u);
}

TEST(SnareDrumEngine, StrikePulseAndSnareHoldLengths) {
  struct Case { float rate, morph; int pulse, hold; };
  const Case cases[] = {{48000.0f, 0.0f, 48, 1920},
                        {48000.0f, 0.5f, 48, 2640},
                        {48000.0f, 1.0f, 48, 3360},
                        {44100.0f, 0.0f, 44, 1764}};
  // These evaluate to 8.6 for the strike pulse and 0.86 for the snare amplitude while it is held.
  const float height = 3.0f + 7.0f * 0.8f;
  const float start = 0.3f + 0.7f * 0.8f;
  for (const auto& c : cases) {
    SnareRig rig(c.rate);
    auto p = Params(50.0f, 0.5f, c.morph, 0.5f);
    float out, aux;
    int pulse_end = -1, hold_end = -1;
    // The counter k starts at 1, so it gives the sample count since the trigger. The loop ends as
    // soon as the hold end is found.
    for (int k = 1; k < 5000 && hold_end < 0; ++k) {
      p.trigger_flags = k == 1 ? osc::TriggerEdge : 0;
      rig.Render(p, &out, &aux, 1);
      // The pulse end is the first sample whose pulse is no longer the full height. At that sample
      // it must have dropped by exactly 1.
      if (pulse_end < 0 && rig.engine.resonator_drum().pulse() != height) {
        pulse_end = k;
        EXPECT_FLOAT_EQ(rig.engine.resonator_drum().pulse(), height - 1.0f);
      }
      // The hold end is the last sample before the snare amplitude leaves its start value.
      if (rig.engine.oscillator_drum().snare_amplitude() != start) hold_end = k - 1;
    }
    // The pulse lasts 1 ms, truncated to 48 or 44 samples. The hold lasts 40 ms plus 30 ms times
    // morph: 1920, 2640 and 3360 samples at 48 kHz, 1764 at 44.1 kHz.
    EXPECT_EQ(pulse_end, c.pulse) << c.rate << " " << c.morph;
    EXPECT_EQ(hold_end, c.hold) << c.rate << " " << c.morph;
  }
}

TEST(SnareDrumEngine, TimbreBalancesTheModes) {
  struct Case { float timbre; float gains[5]; };
  // Up to timbre 0.66 only the two lowest modes sound. At 0.8333 the upper three get 0.5, 0.25 and
  // 0.0625, and at 1 all three are at 1.
  const Case cases[] = {
      {0.0f, {6.0f, 0.15f, 0.0f, 0.0f, 0.0f}},
      {0.5f, {1.78125f, 1.65f, 0.0f, 0.0f, 0.0f}},
      {0.66f, {1.50045f, 2.13f, 0.0f, 0.0f, 0.0f}},
      {0.8333333f, {1.25f, 1.8f, 0.5f, 0.25f, 0.0625f}},
      {1.0f, {1.0f, 1.45f, 1.0f, 1.0f, 1.0f}},
  };
  for (const auto& c : cases) {
    float gains[5];
    osc::ResonatorSnareDrum::ModeGains(c.timbre, gains);
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(gains[k], c.gains[k], 1e-5f) << c.timbre << " " << k;
  }
}

TEST(SnareDrumEngine, SnappinessFromHarmonics) {
  // Harmonics 0.04 still gives 0, so small settings leave snappiness at zero.
  const float cases[][2] = {{0.0f, 0.0f}, {0.04f, 0.0f}, {0.5f, 0.5f}, {0.95f, 0.995f},
                            {1.0f, 1.0f}};
  for (const auto& c : cases) EXPECT_NEAR(SnareDrumEngine::Snappiness(c[0]), c[1], 1e-6f) << c[0];
}

TEST(SnareDrumEngine, HarmonicsMovesBetweenDrumAndNoise) {
  // Harmonics 0: neither output draws on the noise it generates. Harmonics
  // 1: the modes and oscillators are gone, so the mode gains, drum decay and
  // folding (all from timbre) change nothing.
  ExpectStrikesAlikeOrNot<SnareDrumEngine>({
      {"no noise", Params(50, 0.7f, 0.4f, 0.0f), Params(50, 0.7f, 0.4f, 0.0f), 1, 987654321, true},
      {"some noise", Params(50, 0.7f, 0.4f, 0.3f), Params(50, 0.7f, 0.4f, 0.3f), 1, 987654321,
       false},
      {"noise alone", Params(50, 0.0f, 0.4f, 1.0f), Params(50, 1.0f, 0.4f, 1.0f), 77, 77, true},
      {"mostly noise", Params(50, 0.0f, 0.4f, 0.8f), Params(50, 1.0f, 0.4f, 0.8f), 77, 77, false},
  });
}

TEST(SnareDrumEngine, QuietDrumDecaysOnEverySecondSampleOfABlock) {
  // Above 0.03 the drum amplitude falls by kd per sample; below, only on the
  // 2nd, 4th, ... 12th sample of each 12-sample block.
  const float morph = 0.2f, timbre = 0.3f, harmonics = 0.4f;
  const float u = morph;
  // For morph 0.2, timbre 0.3 and harmonics 0.4 the exponent is about -10.38 semitones. This gives
  // kd of about 0.99924 per sample at 48 kHz.
  const float kd = 1.0f - dsplib::PitchRatioFromSemitones(-72.0f * u * (u * u - u + 1.0f) -
                                                          12.0f * timbre * timbre +
                                                          7.0f * harmonics) /
                              (0.015f * 48000.0f);
  SnareRig rig;
  auto p = Params(50.0f, timbre, morph, harmonics);
  p.trigger_flags = osc::TriggerEdge;
  float out[12], aux[12];
  rig.Render(p, out, aux);
  p.trigger_flags = 0;
  int loud = 0, quiet = 0;
  for (int b = 0; b < 2000; ++b) {
    const float before = rig.engine.oscillator_drum().drum_amplitude();
    rig.Render(p, out, aux);
    const float after = rig.engine.oscillator_drum().drum_amplitude();
    // While the drum is loud, all 12 samples of the block decay, giving a ratio of kd^12.
    if (after > 0.03f) {
      EXPECT_NEAR(after / before, std::pow(kd, 12.0f), 1e-5f) << b;
      ++loud;
    } else if (before <= 0.03f && after > 1e-15f) {
      EXPECT_NEAR(after / before, std::pow(kd, 6.0f), 1e-5f) << b;
      ++quiet;
    }
  }
  // Both regimes must actually occur often enough for the checks above to mean anything.
  EXPECT_GT(loud, 10);
  EXPECT_GT(quiet, 10);
}

TEST(SnareDrumEngine, FreeRunningPlaysTheFundamentalSteadily) {
  // Timbre 0 and harmonics 0: the main output is the lowest two modes, the
  // fundamental far the stronger; the aux oscillators have no pitch sweep.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    auto p = Params(57.0f, 0.0f, 1.0f, 0.0f);
    p.trigger_flags = osc::TriggerFreeRunning;
    // Note 57 corresponds to about 220.59 Hz. The main output must hold this pitch within 0.05 Hz
    // at every sample rate.
    EXPECT_NEAR(MeasureFrequency<SnareDrumEngine>(rate, p, Output::kMain), 220.585, 0.05)
        << rate;
  }
}

TEST(SnareDrumEngine, FreeRunningHoldsALevelSetByMorph) {
  ExpectSteadyFreeRunningLevels<SnareDrumEngine>(0.05f, 0.05f);
}

TEST(SnareDrumEngine, StruckDrumDiesAwayWithinASecond) {
  ExpectStrikeDiesAwayWithinASecond<SnareDrumEngine>();
}

TEST(SnareDrumEngine, TailsEndInZerosWithAndWithoutFlushToZero) {
  // Morph 1 rings for over a minute.
  ExpectTailsEndInZeros<SnareDrumEngine>({0.0f, 0.5f, 0.8f});
}

TEST(SnareDrumEngine, SwitchingAwayAndBackResumesTheDecay) {
  EXPECT_TRUE(SwitchResumesTheDecay<SnareDrumEngine>(Params(50.0f, 0.8f, 0.9f, 0.6f)));
}

TEST(SnareDrumEngine, OutOfRangeControlsActAsClamped) {
  EXPECT_TRUE(OutOfRangeControlsActAsClamped<SnareDrumEngine>());
}

TEST(SnareDrumEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderLeavesTheDrumAlone<SnareDrumEngine>(Params(50.0f, 0.7f, 0.1f, 0.9f)));
}
