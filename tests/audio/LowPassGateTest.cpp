/*
 * Tests the low-pass gate's per-block advance and the channel post-processor that applies it.
 * advance is given a decay, a colour, a note, a velocity factor, the host rate and the engine
 * rate, and it updates the public fields vactrolLevel, rampUp, filterFrequency and hfBleed, which
 * the tests set and read directly. ChannelPostProcessor::Process works in place on a 12-sample
 * array with a gain, a bypass flag, a filter frequency and a bleed amount, and it keeps
 * previousGateGain from one block to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/ChannelPostProcessor.h"
#include "audio/LowPassGate.h"

namespace {

TEST(LowPassGate, PingOpensByPitchAndEngineRate) {
  // f0 for note 69 at 48 kHz is 0.0011488890 * 0.25 * 32 = 0.0091911; one
  // block adds 24 * f0 while the level rises.
  struct Case {
    float note;
    float engineRate;
    float expected;
  };
  const Case cases[] = {
      {69.0f, 48000.0f, 24.0f * 0.0091911f},
      {69.0f, 96000.0f, 12.0f * 0.0091911f},
      {57.0f, 48000.0f, 12.0f * 0.0091911f},
  };
  for (const auto& c : cases) {
    tevra::LowPassGate gate;
    gate.rampUp = true;
    // One call from level 0 with rampUp set; the level stays below full, so rampUp remains true. A
    // 96 kHz engine halves the step, and note 57, an octave below 69, halves f0 and so the step.
    gate.advance(0.001f, 0.5f, 0.5f, c.note, 1.0f, 48000.0f, c.engineRate);
    EXPECT_NEAR(gate.vactrolLevel, c.expected, 1e-5f) << "note " << c.note << " @ " << c.engineRate;
    EXPECT_TRUE(gate.rampUp);
  }
}

TEST(LowPassGate, HighPingReachesFullAndStartsClosingInOneBlock) {
  tevra::LowPassGate gate;
  gate.rampUp = true;
  const float shortDecay = 0.002f;
  // Note 120 gives a step large enough to reach full level within the block, so rampUp clears and
  // the first decay step leaves 1 - 0.002 = 0.998.
  gate.advance(shortDecay, 0.5f, 0.0f, 120.0f, 1.0f, 48000.0f, 48000.0f);
  EXPECT_FALSE(gate.rampUp);
  // At full level the coefficient is the short decay alone.
  EXPECT_NEAR(gate.vactrolLevel, 1.0f - shortDecay, 1e-6f);
}

// By the table, colour 0 gives no bleed and colour 1 full bleed, and at colour 0 the frequency is
// 0.003 + level * 0.0081. Half velocity with the gate open gives 0.153 against 0.335 at full
// velocity with colour 0.8.
TEST(LowPassGate, FilterFrequencyAndBleed) {
  struct Case {
    const char* name;
    float level;
    float velocityFactor;
    float color;
    float frequency;
    float bleed;
  };
  const Case cases[] = {
      {"open, colour 0.8", 1.0f, 1.0f, 0.8f, 0.335f, 0.512f},
      {"closed, colour 0.8", 0.0f, 1.0f, 0.8f, 0.035f, 0.64f},
      {"open, half velocity", 1.0f, 0.5f, 0.0f, 0.153f, 0.0f},
      {"colour 0 is pure low-pass", 0.3f, 1.0f, 0.0f, 0.003f + 0.3f * 0.0081f, 0.0f},
      {"colour 1 bleeds everything", 0.3f, 1.0f, 1.0f, 0.043f + 0.3f * 0.0081f, 1.0f},
  };
  for (const auto& c : cases) {
    tevra::LowPassGate gate;
    gate.vactrolLevel = c.level;
    gate.advance(0.001f, 0.5f, c.color, 60.0f, c.velocityFactor, 48000.0f, 48000.0f);
    EXPECT_NEAR(gate.filterFrequency, c.frequency, 1e-5f) << c.name;
    EXPECT_NEAR(gate.hfBleed, c.bleed, 1e-5f) << c.name;
  }
}

TEST(LowPassGate, ClosesTowardZeroAndBypassClears) {
  tevra::LowPassGate gate;
  gate.rampUp = true;
  // 4000 blocks of decay from the start of a ping drive the level below 1e-3 without letting it
  // fall below zero.
  for (int i = 0; i < 4000; ++i) gate.advance(0.01f, 0.2f, 0.3f, 69.0f, 1.0f, 48000.0f, 48000.0f);
  EXPECT_LT(gate.vactrolLevel, 1e-3f);
  EXPECT_GE(gate.vactrolLevel, 0.0f);
  gate.vactrolLevel = 0.7f;
  gate.rampUp = true;
  // bypass resets every field, whatever the level and ramp state were.
  gate.bypass();
  EXPECT_EQ(gate.vactrolLevel, 0.0f);
  EXPECT_EQ(gate.filterFrequency, 0.5f);
  EXPECT_EQ(gate.hfBleed, 0.0f);
  EXPECT_FALSE(gate.rampUp);
}

TEST(ChannelPostProcessor, BypassAppliesGainAndClamps) {
  struct Case {
    float gain;
    float in;
    float out;
  };
  const Case cases[] = {{0.8f, 1.5f, 1.0f}, {0.8f, -2.0f, -1.0f}, {0.8f, 0.5f, 0.4f},
                        {-1.0f, 0.5f, 0.4f},  // limiter: x 0.8 below the peak
                        {-0.7f, 0.5f, 0.28f}};
  for (const auto& c : cases) {
    tevra::ChannelPostProcessor post;
    float x[12];
    for (float& v : x) v = c.in;
    // With bypass set, a positive gain multiplies and then clamps: 1.5 * 0.8 = 1.2 becomes 1.0. A
    // negative gain takes the limiter path: -0.7 gives 0.5 * 0.8 * 0.7 = 0.28.
    post.Process(c.gain, true, 0.5f, 0.0f, x, 12);
    EXPECT_NEAR(x[0], c.out, 1e-5f) << "gain " << c.gain << " in " << c.in;
  }
}

TEST(ChannelPostProcessor, FirstBlockRampsGateGainFromZero) {
  // With full bleed the filter drops out and the ramp shows as it is.
  tevra::ChannelPostProcessor post;
  float x[12];
  for (float& v : x) v = 1.0f;
  // The first block ramps the gate gain linearly from 0: sample i gets 0.6 * (i + 1) / 12, and 0.6
  // is then stored as previousGateGain.
  post.Process(0.6f, false, 0.1f, 1.0f, x, 12);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], 0.6f * static_cast<float>(i + 1) / 12.0f, 1e-6f) << i;
  EXPECT_NEAR(post.previousGateGain, 0.6f, 1e-6f);
  for (float& v : x) v = 1.0f;
  // With the gain already at 0.6 from the first block, the second block is flat.
  post.Process(0.6f, false, 0.1f, 1.0f, x, 12);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(x[i], 0.6f, 1e-6f) << "second block " << i;
}

TEST(ChannelPostProcessor, GateFilterPassesLowsAndCutsHighs) {
  struct Case {
    const char* name;
    bool alternating;
    float gain;
    float expectedPeak;
    float tolerance;
  };
  const Case cases[] = {
      {"DC passes at unit gain", false, 1.0f, 1.0f, 1e-3f},
      {"Nyquist is cut at a low frequency", true, 1.0f, 0.0f, 1e-3f},
      {"a loud limited input settles at 0.8", false, -1.0f, 0.8f * 3.0f / 3.0f, 0.02f},
  };
  for (const auto& c : cases) {
    tevra::ChannelPostProcessor post;
    float peak = 0.0f;
    // 4000 blocks let the filter settle before only the last block's peak is taken.
    for (int block = 0; block < 4000; ++block) {
      float x[12];
      for (int i = 0; i < 12; ++i) x[i] = (c.alternating && (i & 1)) ? -1.0f : 1.0f;
      // A negative gain selects the limiter, and the tripled input makes it work; the output
      // settles at 0.8.
      if (c.gain < 0.0f)
        for (float& v : x) v *= 3.0f;
      post.Process(c.gain, false, c.alternating ? 0.003f : 0.05f, 0.0f, x, 12);
      if (block == 3999)
        for (float v : x) peak = std::max(peak, std::fabs(v));
    }
    EXPECT_NEAR(peak, c.expectedPeak, c.tolerance) << c.name;
  }
}

}  // namespace
