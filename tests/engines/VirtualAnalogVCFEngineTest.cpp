#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "VirtualAnalogVCFEngine.h"

using osc::VirtualAnalogVCFEngine;
using namespace enginetest;

// Every stage ends in the soft saturator.
QUORVEX_STANDARD_ENGINE_TESTS(VirtualAnalogVCFEngine, 1.001f)

TEST(VirtualAnalogVCFEngine, Note69SoundsAt441HzAtEveryRate) {
  // Timbre 0.2 puts the cutoff on the fundamental, so the output is nearly a sine.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    EXPECT_NEAR(
        MeasureFrequency<VirtualAnalogVCFEngine>(rate, Params(69, 0.2f, 0.5f, 0.5f), Output::kMain),
        441.17, 0.05)
        << "rate " << rate;
}

TEST(VirtualAnalogVCFEngine, SubOctaveComesInAtBothEndsOfMorph) {
  // With the cutoff an octave below the note the sub-oscillator (0.501 x the
  // note) dominates whenever its level is above 0.
  struct Case { float morph; double hz; };
  const Case cases[] = {{0.0f, 0.501 * 441.17}, {0.2f, 441.17}, {0.5f, 441.17},
                        {1.0f, 0.501 * 441.17}};
  for (const auto& c : cases)
    EXPECT_NEAR(MeasureFrequency<VirtualAnalogVCFEngine>(48000.0f, Params(69, 0.1f, c.morph, 0.5f),
                                                         Output::kMain),
                c.hz, 0.2)
        << "morph " << c.morph;
}

TEST(VirtualAnalogVCFEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<VirtualAnalogVCFEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(VirtualAnalogVCFEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<osc::VirtualAnalogVCFEngine>(), 1.001f);
}
