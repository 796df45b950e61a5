#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DivideDownOscillator.h"
#include "EngineHarness.h"

using osc::DivideDownOscillator;

namespace {

std::vector<float> RenderBlocksOf(DivideDownOscillator& osc, float f, float gain, const float* registration,
                       int blocks, float fill = 0.0f) {
  std::vector<float> x;
  float block[12];
  for (int b = 0; b < blocks; ++b) {
    std::fill(block, block + 12, fill);
    osc.Render(f, gain, registration, block, 12);
    x.insert(x.end(), block, block + 12);
  }
  return x;
}

float Peak(const std::vector<float>& x, size_t from) {
  float p = 0.0f;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

}  // namespace

TEST(DivideDownOscillator, RegistrationsSoundAtTheNote) {
  // Saw and square at the note, with the octave-shifted master (8f above
  // 0.5) for the higher notes: the pitch stays that of the note.
  // At high notes the band-limited edges keep the samples off the peak.
  struct Case {
    const char* name; float registration[7]; float gain; float frequency; float peak; float tolerance;
  };
  const Case cases[] = {
      {"saw", {1, 0, 0, 0, 0, 0, 0}, 1.0f, 0.003f, 1.0f, 0.02f},
      {"square", {0, 1, 0, 0, 0, 0, 0}, 0.5f, 0.003f, 0.5f, 0.02f},
      {"saw, master shifted twice", {1, 0, 0, 0, 0, 0, 0}, 1.0f, 0.07f, 0.9f, 0.1f},
      {"saw one octave up", {0, 0, 1, 0, 0, 0, 0}, 1.0f, 0.0015f, 1.0f, 0.02f},
  };
  for (const auto& c : cases) {
    DivideDownOscillator osc;
    osc.Init();
    const auto x = RenderBlocksOf(osc, c.frequency, c.gain, c.registration, 4000);
    const double expected = (c.registration[2] != 0.0f ? 2.0 : 1.0) * c.frequency * 48000.0;
    const std::vector<float> tail(x.begin() + 2400, x.end());
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(tail, 48000.0), expected, 0.002 * expected)
        << c.name;
    EXPECT_NEAR(Peak(x, 2400), c.peak, c.tolerance) << c.name;
  }
}

TEST(DivideDownOscillator, OctavesAboveTheMasterRateDrop) {
  // 8f = 1.12: the master halves twice to 0.28; the saw at the note moves to
  // the divider at half the master, and the saw at 4x (0.56) is dropped.
  DivideDownOscillator osc;
  osc.Init();
  const float registration[7] = {1, 0, 0, 0, 1, 0, 0};
  RenderBlocksOf(osc, 0.14f, 1.0f, registration, 2);
  EXPECT_NEAR(osc.master_frequency(), 0.28f, 1e-6f);
  EXPECT_EQ(osc.amplitude(0), 0.0f);
  EXPECT_EQ(osc.amplitude(1), 0.0f);
  EXPECT_NEAR(osc.amplitude(2), 1.0f, 1e-6f);
  EXPECT_EQ(osc.amplitude(3), 0.0f);
}

TEST(DivideDownOscillator, TooHighANoteLeavesEverythingAlone) {
  DivideDownOscillator osc;
  osc.Init();
  const float registration[7] = {1, 0, 0, 0, 0, 0, 0};
  RenderBlocksOf(osc, 0.01f, 1.0f, registration, 10);
  const float phase = osc.master_phase();
  const auto x = RenderBlocksOf(osc, 0.6f, 1.0f, registration, 3, 0.25f);
  EXPECT_EQ(osc.master_phase(), phase);
  for (float v : x) EXPECT_EQ(v, 0.25f);
}

TEST(DivideDownOscillator, AddsIntoItsDestination) {
  const float registration[7] = {0.3f, 0.2f, 0.1f, 0.1f, 0.2f, 0.1f, 0.0f};
  DivideDownOscillator a, b;
  a.Init();
  b.Init();
  const auto plain = RenderBlocksOf(a, 0.004f, 0.8f, registration, 50);
  const auto added = RenderBlocksOf(b, 0.004f, 0.8f, registration, 50, 1.0f);
  for (size_t i = 0; i < plain.size(); ++i) ASSERT_FLOAT_EQ(added[i], plain[i] + 1.0f) << i;
}
