/*
 * Tests the bass drum engine, which holds a resonator drum and an oscillator drum whose state the
 * tests read through accessors. The shared macros and checks cover bounds, determinism, tails,
 * switching and clamping. The local tests time the strike's pulses and holds in samples, and check
 * the overdrive gain targets and their ramp from zero. They also check the resonance and body
 * decay set by morph, the fixed click filter and the free-running pitch. SamplesUntil strikes once
 * and then steps one sample at a time, so its counts are exact sample lengths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DrumChecks.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "drums/BassDrumEngine.h"
#include "drums/ResonatorBassDrum.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"

using osc::BassDrumEngine;
using namespace enginetest;

// The overdrive's post-gain tops out at 2.856 (drive 0) and the oscillator
// drum's body stays within 0.3 + 3 of zero.
QUORVEX_STANDARD_ENGINE_TESTS(BassDrumEngine, 3.5f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(BassDrumEngine)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(BassDrumEngine, 3.5f)

namespace {

using BassRig = Rig<BassDrumEngine>;

// Renders one sample at a time after a strike and returns the 1-based index
// of the first sample for which done() holds.
template <typename Done>
int SamplesUntil(BassRig& rig, Done done) {
  osc::EngineParameters p = Params(48.0f, 0.5f, 0.5f, 0.5f);
  float out, aux;
  // Gives up after 1999 samples and returns -1, so a condition that never holds fails the
  // comparison instead of looping forever.
  for (int k = 1; k < 2000; ++k) {
    // The edge is set only on the first sample, so the drum is struck once and every later sample
    // renders untriggered.
    p.trigger_flags = k == 1 ? osc::TriggerEdge : 0;
    rig.Render(p, &out, &aux, 1);
    if (done(rig.engine)) return k;
  }
  return -1;
}

}  // namespace

TEST(BassDrumEngine, TakesNothingFromTheArena) {
  // The rig's allocator counts the bytes the engine took from the arena; 0 means both drums keep
  // all their state inside the engine.
  EXPECT_EQ(std::make_unique<Rig<osc::BassDrumEngine>>()->allocator.used(), 0u);
}

TEST(BassDrumEngine, PulseAndHoldLengthsFollowTheRate) {
  struct Case { float rate; int pulse, fm_pulse, hold, phase_hold; };
  // At 48 kHz the pulse and the body hold last 48 samples and the sweep pulse lasts six times
  // that, 288; at 44.1 kHz they last 44 and 264.
  const Case cases[] = {{48000.0f, 48, 288, 48, 62}, {44100.0f, 44, 264, 44, 57}};
  // The expected pulse height is 8.6 and the body envelope's start level is 0.86.
  const float height = 3.0f + 7.0f * 0.8f;
  const float start = 0.3f + 0.7f * 0.8f;
  for (const auto& c : cases) {
    {
      BassRig rig(c.rate);
      // The pulse steps down by 1 on its last sample.
      EXPECT_EQ(SamplesUntil(rig, [&](const BassDrumEngine& e) {
                  // The index returned is the first sample where the pulse has left its height,
                  // which equals the pulse length because the pulse drops on its own last sample.
                  return e.resonator_drum().pulse() != height;
                }), c.pulse) << c.rate;
      EXPECT_FLOAT_EQ(rig.engine.resonator_drum().pulse(), height - 1.0f) << c.rate;
    }
    {
      // The sweep pulse ends with a small negative kick.
      BassRig rig(c.rate);
      EXPECT_EQ(SamplesUntil(rig, [](const BassDrumEngine& e) {
                  return e.resonator_drum().retrigger_pulse() != 0.0f;
                }), c.fm_pulse) << c.rate;
      EXPECT_FLOAT_EQ(rig.engine.resonator_drum().retrigger_pulse(), -0.8f) << c.rate;
    }
    {
      BassRig rig(c.rate);
      EXPECT_EQ(SamplesUntil(rig, [&](const BassDrumEngine& e) {
                  // Minus one because the first changed sample comes just after the hold, so the
                  // hold itself is one sample shorter than that index.
                  return e.oscillator_drum().body_envelope() != start;
                }) - 1, c.hold) << c.rate;
    }
    {
      BassRig rig(c.rate);
      EXPECT_EQ(SamplesUntil(rig, [](const BassDrumEngine& e) {
                  return e.oscillator_drum().phase() != 0.25f;
                }) - 1, c.phase_hold) << c.rate;
    }
  }
}

TEST(BassDrumEngine, OverdriveGainTargets) {
  struct Case { const char* name; float harmonics, f0, pre, post, tolerance; };
  // 0.375 and 2.856 are the no-drive pair. More harmonics raise the pre-gain, but only at low f0:
  // at f0 0.0625 full harmonics still give no drive.
  const Case cases[] = {
      {"no drive", 0.0f, 0.005f, 0.375f, 2.856f, 1e-3f},
      {"no drive below half harmonics", 0.5f, 0.0001f, 0.375f, 2.856f, 1e-3f},
      // Above a pre-gain of 3 the saturator is flat and the post-gain is 1.
      {"hard saturation", 0.75f, 0.0f, 3.3675f, 1.0f, 1e-3f},
      {"full drive", 1.0f, 0.0f, 24.0f, 1.0f, 1e-5f},
      {"no drive at high notes", 1.0f, 0.0625f, 0.375f, 2.856f, 1e-3f},
  };
  for (const auto& c : cases) {
    const auto g = BassDrumEngine::OverdriveFor(c.harmonics, c.f0);
    EXPECT_NEAR(g.pre, c.pre, c.tolerance) << c.name;
    EXPECT_NEAR(g.post, c.post, c.tolerance) << c.name;
  }
}

TEST(BassDrumEngine, OverdriveRampsUpFromZeroAfterInit) {
  // The resonator drum alone, then the first block of the engine: the gains
  // ramp from 0 towards 0.375 and 2.856 over the block.
  const float f0 = dsplib::NoteToCyclesPerSample(40.0f, 48000.0f);
  auto p = Params(40.0f, 0.3f, 0.6f, 0.0f);
  p.trigger_flags = osc::TriggerEdge;
  const float tone = std::min(1.0f, 4.0f * f0 * dsplib::PitchRatioFromSemitones(108.0f * 0.3f));
  osc::ResonatorBassDrum drum;
  drum.Init();
  float reference[12];
  drum.Render(p, f0, tone, reference, 12);

  BassRig rig;
  float out[12], aux[12];
  rig.Render(p, out, aux);
  const auto target = BassDrumEngine::OverdriveFor(0.0f, f0);
  for (int i = 0; i < 12; ++i) {
    // k runs from 1/12 to 12/12, so both gains rise linearly from 0 and reach their targets on the
    // last sample; for example, sample 0 uses a twelfth of each.
    const float k = static_cast<float>(i + 1) / 12.0f;
    EXPECT_NEAR(out[i], k * target.post * dsplib::SoftSaturate(k * target.pre * reference[i]),
                1e-6f) << i;
  }
  // After the block the stored gains sit exactly on the targets, so the next block starts without
  // a ramp from zero.
  EXPECT_NEAR(rig.engine.pre_gain(), target.pre, 1e-6f);
  EXPECT_NEAR(rig.engine.post_gain(), target.post, 1e-5f);
}

TEST(BassDrumEngine, MorphSetsResonanceAndBodyDecay) {
  // Harmonics 0: no pitch sweep, so the resonator sits at f0.
  struct Case { float morph; float q_per_f0; float body_rate; };
  const Case cases[] = {{0.0f, 1500.0f, 1.0f}, {1.0f, 1500.0f * 101.593667f, 0.03125f}};
  for (const auto& c : cases)
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
      BassRig rig(rate);
      auto p = Params(36.0f, 0.5f, c.morph, 0.0f);
      p.trigger_flags = osc::TriggerEdge;
      float out[12], aux[12];
      rig.Render(p, out, aux);
      const float f0 = dsplib::NoteToCyclesPerSample(36.0f, rate);
      // r is checked through 1/r = 1 + q * f0 with a relative tolerance, since q grows about a
      // hundredfold from morph 0 to morph 1.
      EXPECT_NEAR(1.0f / rig.engine.resonator_drum().resonator().r, 1.0f + c.q_per_f0 * f0,
                  1e-4f * (1.0f + c.q_per_f0 * f0)) << c.morph << " " << rate;
      p.trigger_flags = 0;
      RenderBlocks(rig, p, 10);  // past the hold
      const float before = rig.engine.oscillator_drum().body_envelope();
      rig.Render(p, out, aux, 1);
      // The body envelope shrinks by a fixed factor each sample; at 48 kHz and morph 0 the factor
      // is 1 - 1/960, about 0.99896.
      EXPECT_NEAR(rig.engine.oscillator_drum().body_envelope() / before,
                  1.0f - c.body_rate / (0.02f * rate), 1e-6f) << c.morph << " " << rate;
    }
}

TEST(BassDrumEngine, ClickFilterIsTunedOnceFor5kHzAt48k) {
  for (float rate : {22050.0f, 48000.0f, 192000.0f}) {
    BassRig rig(rate);
    RenderBlocks(rig, Params(48.0f, 1.0f, 0.5f, 0.5f), 10);
    const auto& f = rig.engine.oscillator_drum().click_filter();
    // The same g, h and r are expected at 22.05, 48 and 192 kHz, so the click filter's tuning does
    // not follow the rate.
    EXPECT_NEAR(f.g, 0.339358f, 1e-6f) << rate;
    EXPECT_NEAR(f.h, 0.778305f, 1e-6f) << rate;
    EXPECT_EQ(f.r, 0.5f) << rate;
  }
}

TEST(BassDrumEngine, FreeRunningPlaysTheNoteSteadily) {
  // Harmonics 0: no self modulation and no phase noise, so both outputs are
  // steady waves at the note.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    auto p = Params(69.0f, 0.5f, 1.0f, 0.0f);
    p.trigger_flags = osc::TriggerFreeRunning;
    // Note 69 is measured at 441.17 Hz on both outputs, within 0.05 Hz, at each of the three
    // rates.
    EXPECT_NEAR(MeasureFrequency<BassDrumEngine>(rate, p, Output::kMain), 441.17, 0.05) << rate;
    EXPECT_NEAR(MeasureFrequency<BassDrumEngine>(rate, p, Output::kAux), 441.17, 0.05) << rate;
  }
}

TEST(BassDrumEngine, FreeRunningHoldsALevelSetByMorph) {
  ExpectSteadyFreeRunningLevels<BassDrumEngine>(0.15f, 0.1f);
}

TEST(BassDrumEngine, StruckDrumDiesAwayWithinASecond) {
  ExpectStrikeDiesAwayWithinASecond<BassDrumEngine>();
}

TEST(BassDrumEngine, TailsEndInZerosWithAndWithoutFlushToZero) {
  ExpectTailsEndInZeros<BassDrumEngine>({0.0f, 0.5f, 1.0f});
}

TEST(BassDrumEngine, SwitchingAwayAndBackResumesTheDecay) {
  EXPECT_TRUE(SwitchResumesTheDecay<BassDrumEngine>(Params(40.0f, 0.5f, 0.8f, 0.6f)));
}

TEST(BassDrumEngine, OutOfRangeControlsActAsClamped) {
  EXPECT_TRUE(OutOfRangeControlsActAsClamped<BassDrumEngine>());
}

TEST(BassDrumEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderLeavesTheDrumAlone<BassDrumEngine>(Params(40.0f, 0.7f, 0.1f, 0.9f)));
}
