#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "PhaseDistortionEngine.h"

using osc::PhaseDistortionEngine;
using namespace enginetest;

// Averages of two cosine readings.
QUORVEX_STANDARD_ENGINE_TESTS(PhaseDistortionEngine, 1.001f)

TEST(PhaseDistortionEngine, Note69SoundsAt441HzAtEveryRate) {
  // Timbre 0: both outputs are cosines at the note.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (Output which : {Output::kMain, Output::kAux})
      EXPECT_NEAR(MeasureFrequency<PhaseDistortionEngine>(rate, Params(69, 0, 0, 0.3f), which),
                  441.17, 0.05)
          << "rate " << rate << (which == Output::kMain ? " main" : " aux");
}

TEST(PhaseDistortionEngine, WithoutModulationOnlyMorphWarpsTheMainOutput) {
  // Timbre 0 leaves aux a plain cosine; main equals it until morph skews the
  // carrier phase.
  struct Case { float morph; bool warped; };
  const Case cases[] = {{0.0f, false}, {0.5f, true}, {1.0f, true}};
  for (const auto& c : cases) {
    Rig<PhaseDistortionEngine> rig;
    float out[12], aux[12];
    float largest = 0.0f;
    for (int b = 0; b < 200; ++b) {
      rig.Render(Params(60, 0, c.morph, 0.8f), out, aux);
      for (int i = 0; i < 12; ++i) largest = std::max(largest, std::fabs(out[i] - aux[i]));
    }
    if (c.warped)
      EXPECT_GT(largest, 0.3f) << "morph " << c.morph;
    else
      EXPECT_EQ(largest, 0.0f) << "morph " << c.morph;
  }
}

TEST(PhaseDistortionEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<PhaseDistortionEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(PhaseDistortionEngine, BlocksLongerThanThePhaseBufferRenderInChunks) {
  EXPECT_TRUE(LongBlockRendersAsChunks<PhaseDistortionEngine>(Params(60, 0.7f, 0.3f, 0.8f),
                                                              PhaseDistortionEngine::kMaxPass));
}

TEST(PhaseDistortionEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<osc::PhaseDistortionEngine>(), 1.001f);
}
