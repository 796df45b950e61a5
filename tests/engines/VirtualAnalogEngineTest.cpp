/*
 * Tests VirtualAnalogEngine. It runs the standard engine suite, then checks the Detune mapping
 * from harmonics to semitones at both ends, the middle and the interval plateaus. It also checks
 * the pitch of note 69 at three sample rates, minimum RMS levels on both outputs, zero-size and
 * chunked rendering, and peak output at extreme sample rates.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "VirtualAnalogEngine.h"

using osc::VirtualAnalogEngine;
using namespace enginetest;

QUORVEX_STANDARD_ENGINE_TESTS(VirtualAnalogEngine, 1.5f)

TEST(VirtualAnalogEngine, DetuneAtHarmonicsSettings) {
  struct Case { float harmonics, semitones; };
  // Harmonics 0 and 1 reach about 24 semitones down and up, two octaves; 0.5 gives no detune.
  const Case cases[] = {{0.0f, -24.01f}, {0.5f, 0.0f}, {1.0f, 24.01f}};
  for (const auto& c : cases)
    EXPECT_NEAR(VirtualAnalogEngine::Detune(c.harmonics), c.semitones, 1e-3f)
        << "harmonics " << c.harmonics;
}

TEST(VirtualAnalogEngine, DetuneRestsNearEachInterval) {
  // Midway between two interval points the doubly smoothed curve is flat.
  const float intervals[] = {7.01f, 12.01f, 19.01f};
  for (int k = 1; k <= 3; ++k) {
    // For k = 1, x is about 0.25002 and h = 1.27502 / 2.05, about 0.622, which should give 7.01.
    // The mirrored 1 - h, about 0.378, should give -7.01.
    const float x = static_cast<float>(k) / 3.9999f;
    const float h = (x + 1.025f) / 2.05f;
    EXPECT_NEAR(VirtualAnalogEngine::Detune(h), intervals[k - 1], 2e-3f) << "interval " << k;
    EXPECT_NEAR(VirtualAnalogEngine::Detune(1.0f - h), -intervals[k - 1], 2e-3f)
        << "interval " << k << " downwards";
  }
}

// The same target with a tolerance of 0.05 Hz at every rate shows the pitch does not depend on the
// sample rate.
TEST(VirtualAnalogEngine, Note69SoundsAt441HzAtEveryRate) {
  // Timbre 0, morph 0, unison: the ramp is a plain triangle on the note.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    EXPECT_NEAR(MeasureFrequency<VirtualAnalogEngine>(rate, Params(69, 0, 0, 0.5f), Output::kMain),
                441.17, 0.05)
        << "rate " << rate;
}

TEST(VirtualAnalogEngine, LevelsAtDocumentedSettings) {
  // Unison pairs still differ (their masters start a quarter cycle apart), and
  // the ramp alone at morph 1 is normalised back to full level.
  struct Case { float timbre, morph, harmonics, min_main_rms, min_aux_rms; const char* name; };
  const Case cases[] = {
      {0.5f, 0.5f, 0.5f, 0.1f, 0.05f, "unison pairs"},
      {0.0f, 1.0f, 0.5f, 0.4f, 0.0f, "ramp alone at morph 1"},
      {1.0f, 0.0f, 1.0f, 0.1f, 0.05f, "two octaves, full sync"},
  };
  for (const auto& c : cases) {
    Rig<VirtualAnalogEngine> rig;
    float out[12], aux[12];
    std::vector<float> main_all, aux_all;
    // 400 blocks of 12 samples; the first 100 are dropped, leaving 3600 samples per output to
    // measure.
    for (int b = 0; b < 400; ++b) {
      rig.Render(Params(48, c.timbre, c.morph, c.harmonics), out, aux);
      if (b >= 100) {
        main_all.insert(main_all.end(), out, out + 12);
        aux_all.insert(aux_all.end(), aux, aux + 12);
      }
    }
    EXPECT_GT(Rms(main_all.data(), main_all.size()), c.min_main_rms) << c.name;
    EXPECT_GT(Rms(aux_all.data(), aux_all.size()), c.min_aux_rms) << c.name;
  }
}

TEST(VirtualAnalogEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<VirtualAnalogEngine>(Params(60, 0.7f, 0.3f, 0.8f)));
}

// kMaxPass is passed in as the chunk size to check against.
TEST(VirtualAnalogEngine, BlocksLongerThanScratchRenderInChunks) {
  EXPECT_TRUE(LongBlockRendersAsChunks<VirtualAnalogEngine>(Params(60, 0.7f, 0.3f, 0.8f),
                                                            VirtualAnalogEngine::kMaxPass));
}

TEST(VirtualAnalogEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<osc::VirtualAnalogEngine>(), 1.5f);
}
