#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "AdditiveEngine.h"
#include "EngineHarness.h"
#include "dsplib/Pitch.h"

using osc::AdditiveEngine;

// The amplitudes are normalised to a sum below 1, so no output can pass 1.
QUORVEX_STANDARD_ENGINE_TESTS(AdditiveEngine, 1.0f)

namespace {

using Rig = enginetest::Rig<AdditiveEngine>;

using enginetest::Params;
using enginetest::RenderBlocks;

std::vector<float> Amplitudes(const Rig& rig) {
  const float* a = rig.engine.amplitude_buffer();
  return std::vector<float>(a, a + AdditiveEngine::kNumAmplitudes);
}

}  // namespace

TEST(AdditiveEngine, SmoothingRunsOncePerBlockThenNormalises) {
  // Morph 1, harmonics 0, timbre 0: the window sits on harmonic 1 alone with
  // target (4 * 0.25 * 2)^4 = 16, on the main and the organ side alike.
  Rig rig;
  const auto p = Params(60.0f, 0.0f, 1.0f, 0.0f);
  const float expected[] = {0.016f / 0.017f, 0.95623529f / 0.95723529f};
  for (float value : expected) {
    RenderBlocks(rig, p, 1);
    const auto a = Amplitudes(rig);
    EXPECT_NEAR(a[0], value, 1e-6f);
    EXPECT_NEAR(a[24], value, 1e-6f);
    for (int k = 1; k < 24; ++k) EXPECT_EQ(a[k], 0.0f) << k;
    for (int k = 25; k < 36; ++k) EXPECT_EQ(a[k], 0.0f) << k;
  }
}

TEST(AdditiveEngine, SmoothingIsPerBlockAtEveryRate) {
  // Same number of blocks to settle at 48 and 96 kHz: twice as fast in time.
  Rig slow(48000.0f), fast(96000.0f);
  for (int b = 0; b < 300; ++b) {
    const auto p = Params(50.0f, b < 150 ? 0.1f : 0.9f, 0.6f, 0.3f);
    RenderBlocks(slow, p, 1);
    RenderBlocks(fast, p, 1);
  }
  EXPECT_EQ(Amplitudes(slow), Amplitudes(fast));
}

TEST(AdditiveEngine, WidestWindowKeepsHarmonicsEven) {
  // Morph 0, harmonics 0, timbre 0.5: centre 11.5, targets within ~2.6x.
  Rig rig;
  RenderBlocks(rig, Params(48.0f, 0.5f, 0.0f, 0.0f), 50);
  const auto a = Amplitudes(rig);
  const auto [lo, hi] = std::minmax_element(a.begin(), a.begin() + 24);
  EXPECT_GT(*lo, 0.0f);
  EXPECT_NEAR(*hi / *lo, 2.55f, 0.05f);
  float sum = 0.0f;
  for (int k = 0; k < 24; ++k) sum += a[k];
  EXPECT_NEAR(sum, 1.0f, 1e-3f);
  for (int k : {28, 30, 32, 34}) EXPECT_EQ(a[k], 0.0f) << "organ slot " << k;
}

TEST(AdditiveEngine, NarrowWindowPicksOneHarmonicAtEveryRate) {
  struct Case { float timbre; int main_harmonic; int organ_harmonic; };
  const Case cases[] = {{0.0f, 1, 1}, {1.0f, 24, 12}};
  for (const auto& c : cases)
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
      Rig rig(rate);
      const auto p = Params(69.0f, c.timbre, 1.0f, 0.0f);
      RenderBlocks(rig, p, 50);
      const auto r = RenderBlocks(rig, p, static_cast<int>(rate) / 12);
      const double f0 = 441.17;
      EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.out, rate), c.main_harmonic * f0,
                  c.main_harmonic * 1e-4 * f0 + 0.01)
          << "timbre " << c.timbre << " rate " << rate;
      EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.aux, rate), c.organ_harmonic * f0,
                  c.organ_harmonic * 1e-4 * f0 + 0.01)
          << "timbre " << c.timbre << " rate " << rate;
      // Amplitude ~1, faded by 1 - 2kf towards half the rate.
      const float f = dsplib::NoteToCyclesPerSample(69.0f, rate);
      EXPECT_NEAR(enginetest::Rms(r.out.data(), r.out.size()),
                  (1.0f - 2.0f * static_cast<float>(c.main_harmonic) * f) / std::sqrt(2.0f), 2e-3f)
          << "timbre " << c.timbre << " rate " << rate;
    }
}

TEST(AdditiveEngine, HarmonicsAtHalfTheRateAreSilent) {
  // 24 * f0 above 0.5: the top harmonic gets no amplitude.
  Rig rig(22050.0f);
  const auto r = RenderBlocks(rig, Params(90.0f, 1.0f, 1.0f, 0.0f), 200);
  EXPECT_LT(enginetest::Rms(r.out.data() + 1200, r.out.size() - 1200), 1e-6f);
}

TEST(AdditiveEngine, AllTargetsZeroDoesNotDivideByZero) {
  // A window centre far beyond the last harmonic leaves every target at 0.
  Rig rig;
  const auto r = RenderBlocks(rig, Params(60.0f, 3.0f, 1.0f, 0.0f), 100);
  for (float v : Amplitudes(rig)) EXPECT_EQ(v, 0.0f);
  for (size_t i = 0; i < r.out.size(); ++i) ASSERT_EQ(r.out[i], 0.0f) << i;
}

TEST(AdditiveEngine, ResetClearsTheSharedArena) {
  // Other engines of the voice write the same arena before a switch back.
  Rig rig;
  RenderBlocks(rig, Params(60.0f, 0.3f, 0.5f, 0.5f), 50);
  std::memset(rig.arena.bytes, 0xFF, sizeof(rig.arena.bytes));  // NaN pattern
  rig.engine.Reset();
  for (float v : Amplitudes(rig)) EXPECT_EQ(v, 0.0f);
  const auto r = RenderBlocks(rig, Params(60.0f, 0.3f, 0.5f, 0.5f), 20);
  for (size_t i = 0; i < r.out.size(); ++i)
    ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i])) << i;
}

TEST(AdditiveEngine, EmptyBlockChangesNothing) {
  Rig a, b;
  const auto p = Params(60.0f, 0.4f, 0.8f, 0.3f);
  RenderBlocks(a, p, 3);
  RenderBlocks(b, p, 3);
  float out[1] = {0.0f}, aux[1] = {0.0f};
  b.Render(Params(90.0f, 1.0f, 0.0f, 1.0f), out, aux, 0);
  const auto ra = RenderBlocks(a, p, 10), rb = RenderBlocks(b, p, 10);
  EXPECT_EQ(ra.out, rb.out);
  EXPECT_EQ(ra.aux, rb.aux);
  EXPECT_EQ(Amplitudes(a), Amplitudes(b));
}

TEST(AdditiveEngine, NoArenaRendersSilence) {
  AdditiveEngine engine;
  engine.Init(nullptr);
  engine.Reset();
  float out[12], aux[12];
  bool flag = false;
  engine.Render(Params(60.0f, 0.5f, 0.5f, 0.5f), out, aux, 12, &flag);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i] + aux[i], 0.0f);
}
