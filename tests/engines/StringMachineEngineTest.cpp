#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "StringMachineEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/ScopedFlushDenormals.h"

using osc::StringMachineEngine;

// Four voices of gain 0.25 split over two channels, a gentle low-pass and the
// ensemble's wet taps on top of half the dry signal.
QUORVEX_STANDARD_ENGINE_TESTS(StringMachineEngine, 1.0f)

namespace {

using Rig = enginetest::Rig<StringMachineEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

// Level of a tone of frequency f (cycles per sample) in x, Hann-windowed.
double ToneLevel(const std::vector<float>& x, double f) {
  double s = 0.0, c = 0.0;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n);
    s += w * x[i] * std::sin(2.0 * M_PI * f * static_cast<double>(i));
    c += w * x[i] * std::cos(2.0 * M_PI * f * static_cast<double>(i));
  }
  return std::sqrt(s * s + c * c) / n;
}

void Scribble(StringMachineEngine& engine) {
  float* d = engine.mutable_delay_line();
  for (size_t i = 0; i < StringMachineEngine::kDelaySize; ++i) d[i] = (i % 3 ? 5.0f : -7.0f);
}

}  // namespace

TEST(StringMachineEngine, TimbreSetsFiltersAndEnsemble) {
  struct Case { float timbre; float amount, depth; float c1, c2; };  // c: cutoff before 2 pi
  const float f0 = dsplib::NoteToCyclesPerSample(24.0f, 48000.0f) * 0.998f;
  const Case cases[] = {
      {0.0f, 1.0f, 0.35f, f0 * 2.2f, 1.5f * f0 * 2.2f},
      {0.5f, 0.0f, 0.675f, f0 * 2.2f * 32.0f, 1.5f * f0 * 2.2f * 32.0f},
      // The cutoffs stop rising at 0.158.
      {1.0f, 1.0f, 1.0f, 0.158f, 0.158f},
  };
  for (const auto& c : cases) {
    Rig rig;
    RenderBlocks(rig, Params(24.0f, c.timbre, 0.3f, 0.4f), 1);
    EXPECT_FLOAT_EQ(rig.engine.ensemble_amount(), c.amount) << c.timbre;
    EXPECT_FLOAT_EQ(rig.engine.ensemble_depth(), c.depth) << c.timbre;
    EXPECT_NEAR(rig.engine.filter(0).f, 6.28318531f * c.c1, 1e-6f) << c.timbre;
    EXPECT_NEAR(rig.engine.filter(1).f, 6.28318531f * c.c2, 1e-6f) << c.timbre;
  }
}

TEST(StringMachineEngine, RootSoundsAtTheNoteAtEveryRate) {
  // Chord 4 played at pitch 69 (441.17 Hz, lowered by the 0.998 detune): a
  // clear line at the root, none a quarter tone either side.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig(rate);
    const auto p = Params(69.0f, 0.5f, 0.0f, 4.5f / 11.22f);
    RenderBlocks(rig, p, 400);
    const auto r = RenderBlocks(rig, p, static_cast<int>(rate) / 12);
    const double f = 441.17 * 0.998 / rate;
    const double level = ToneLevel(r.out, f);
    EXPECT_GT(level, 0.01) << rate;
    EXPECT_GT(level, 20.0 * ToneLevel(r.out, f * 1.03)) << rate;
    EXPECT_GT(level, 20.0 * ToneLevel(r.out, f / 1.03)) << rate;
  }
}

TEST(StringMachineEngine, EnsembleAmountZeroPassesTheChannelsDry) {
  // Timbre 0.5: the delay line's contents do not reach the outputs; at
  // timbre 0 they do.
  for (float timbre : {0.5f, 0.0f}) {
    Rig clean, scribbled;
    Scribble(scribbled.engine);
    const auto a = RenderBlocks(clean, Params(55.0f, timbre, 0.6f, 0.7f), 4);
    const auto b = RenderBlocks(scribbled, Params(55.0f, timbre, 0.6f, 0.7f), 4);
    EXPECT_EQ(a.out == b.out && a.aux == b.aux, timbre == 0.5f) << timbre;
  }
}

TEST(StringMachineEngine, ResetSilencesTheDelayLine) {
  Rig clean, scribbled;
  Scribble(scribbled.engine);
  scribbled.engine.Reset();
  const auto a = RenderBlocks(clean, Params(55.0f, 0.0f, 0.6f, 0.7f), 40);
  const auto b = RenderBlocks(scribbled, Params(55.0f, 0.0f, 0.6f, 0.7f), 40);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.aux, b.aux);
}

TEST(StringMachineEngine, SawAtMorphZeroSquareAtMorphOne) {
  // Chord 4 (0, 3, 7, 10: nothing at the root's octave) with the ensemble
  // off: the root's second harmonic is there for the saw of morph 0 (half
  // the fundamental) and missing from the square of morph 1.
  const double f = dsplib::NoteToCyclesPerSample(36.0f, 48000.0f) * 0.998;
  const float expected_ratio[2] = {0.5f, 0.0f};
  for (int m = 0; m < 2; ++m) {
    Rig rig;
    const auto p = Params(36.0f, 0.5f, static_cast<float>(m), 4.5f / 11.22f);
    RenderBlocks(rig, p, 400);
    ASSERT_EQ(rig.engine.chords().chord(), 4);
    const auto r = RenderBlocks(rig, p, 2000);
    double s1 = 0, c1 = 0, s2 = 0, c2 = 0;
    const double n = static_cast<double>(r.out.size());
    for (size_t i = 0; i < r.out.size(); ++i) {
      const double window = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n);
      const double t = 2.0 * M_PI * f * static_cast<double>(i);
      s1 += window * r.out[i] * std::sin(t);
      c1 += window * r.out[i] * std::cos(t);
      s2 += window * r.out[i] * std::sin(2.0 * t);
      c2 += window * r.out[i] * std::cos(2.0 * t);
    }
    const double ratio = std::sqrt((s2 * s2 + c2 * c2) / (s1 * s1 + c1 * c1));
    EXPECT_NEAR(ratio, expected_ratio[m], 0.05) << "morph " << m;
  }
}

TEST(StringMachineEngine, VoicesAboveAnEighthFallSilentWithoutDenormals) {
  // At 22.05 kHz pitch 110 every voice is above 1/8: the gains fall to 0, and
  // the filters and the delay line drain to exact zeros, with or without
  // flush-to-zero.
  for (bool flush : {false, true}) {
    dsplib::ScopedFlushDenormals mode(flush);
    Rig rig(22050.0f);
    RenderBlocks(rig, Params(60.0f, 0.0f, 0.5f, 0.5f), 100);
    RenderBlocks(rig, Params(110.0f, 0.0f, 0.5f, 0.5f), 4000);
    const auto r = RenderBlocks(rig, Params(110.0f, 0.0f, 0.5f, 0.5f), 10);
    for (size_t i = 0; i < r.out.size(); ++i) {
      EXPECT_EQ(r.out[i], 0.0f) << i;
      EXPECT_EQ(r.aux[i], 0.0f) << i;
    }
    EXPECT_EQ(rig.engine.filter(0).lowpass, 0.0f);
    EXPECT_EQ(rig.engine.filter(1).bandpass, 0.0f);
  }
}

TEST(StringMachineEngine, ArenaHoldsChordTablesAndTheDelayLine) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 176u + 44u + 16u + 4096u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.delay_line()), rig.arena.bytes + 236);
}

TEST(StringMachineEngine, ExtremeRatesStayBounded) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<StringMachineEngine>(), 1.0f);
  EXPECT_TRUE(enginetest::SizeZeroRenderChangesNothing<StringMachineEngine>(
      Params(50.0f, 0.2f, 0.6f, 0.4f)));
}
