#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Four oscillators side by side give, lane by lane, the bits of four
// rendered one after another: different notes (so their edges fall at
// different samples), moving registrations and gains, a gain falling to 0,
// a note too high to render, shared and separate outputs, odd block sizes.
TEST(DivideDownOscillator, FourAtOnceMatchOneByOneBitForBit) {
  DivideDownOscillator lanes[4], single[4];
  for (int k = 0; k < 4; ++k) {
    lanes[k].Init();
    single[k].Init();
  }
  const size_t sizes[] = {12, 1, 7, 0, 24, 3};
  std::vector<float> a[2], b[2];
  for (int block = 0; block < 3000; ++block) {
    const size_t size = sizes[block % 6];
    const float x = static_cast<float>(block) / 3000.0f;
    float registration[7];
    for (int j = 0; j < 6; ++j)
      registration[j] = 0.5f + 0.5f * std::sin(static_cast<float>(block * (j + 1)) * 0.01f);
    registration[6] = block % 500 < 250 ? 0.0f : 0.3f;
    float frequencies[4], gains[4];
    for (int k = 0; k < 4; ++k) {
      frequencies[k] = 0.0007f * static_cast<float>(k + 1) * (1.0f + 40.0f * x * x);
      gains[k] = block % 700 < 100 && k == 1 ? 0.0f : 0.25f + 0.1f * static_cast<float>(k);
    }
    if (block % 900 > 850) frequencies[3] = 0.6f;
    float out_a[2][24] = {}, out_b[2][24] = {};
    float* const shared[4] = {out_a[0], out_a[1], out_a[0], out_a[1]};
    DivideDownOscillator::RenderFour(lanes, frequencies, gains, registration, shared, size);
    for (int k = 0; k < 4; ++k)
      single[k].Render(frequencies[k], gains[k], registration, out_b[k % 2], size);
    for (int c = 0; c < 2; ++c) {
      a[c].insert(a[c].end(), out_a[c], out_a[c] + size);
      b[c].insert(b[c].end(), out_b[c], out_b[c] + size);
    }
  }
  for (int c = 0; c < 2; ++c) {
    ASSERT_EQ(a[c].size(), b[c].size());
    EXPECT_EQ(std::memcmp(a[c].data(), b[c].data(), a[c].size() * sizeof(float)), 0) << c;
  }
  for (int k = 0; k < 4; ++k) {
    const float got[] = {lanes[k].master_phase(), lanes[k].master_frequency(),
                         lanes[k].amplitude(0), lanes[k].amplitude(1), lanes[k].amplitude(2),
                         lanes[k].amplitude(3)};
    const float want[] = {single[k].master_phase(), single[k].master_frequency(),
                          single[k].amplitude(0), single[k].amplitude(1), single[k].amplitude(2),
                          single[k].amplitude(3)};
    EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << k;
  }
}
