#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSignals.h"
#include "audio/PingPongDelay.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// Prepared twice, so that the time is in place without the glide from 0
// that follows the first preparation.
void prepareSettled(PingPongDelay& d, double rate = kRate) {
  const juce::dsp::ProcessSpec setup{rate, kBlock, 2};
  d.prepare(setup);
  d.prepare(setup);
}

// Renders `input` (both channels, as given) through the delay in blocks.
juce::AudioBuffer<float> render(PingPongDelay& d, const juce::AudioBuffer<float>& input) {
  juce::AudioBuffer<float> out;
  out.makeCopyOf(input);
  for (int start = 0; start < out.getNumSamples(); start += kBlock) {
    juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, start,
                                  std::min(kBlock, out.getNumSamples() - start));
    d.process(view);
  }
  return out;
}

TEST(PingPongDelay, SyncedTimesFollowTheTempo) {
  const struct {
    float bpm;
    int index;
    float ms;
  } cases[] = {{120.0f, 6, 500.0f},
               {120.0f, 1, 166.6667f},
               {90.0f, 11, 2000.0f},
               {120.0f, 0, 125.0f},
               {60.0f, 10, 2666.667f}};
  for (const auto& c : cases) {
    PingPongDelay d;
    d.setTempo(c.bpm);
    EXPECT_NEAR(d.calculateDelayTime(c.index), c.ms, 1e-3f) << c.bpm << " bpm, index " << c.index;
  }
  PingPongDelay d;
  d.setTempo(0.0f);
  d.setTempo(std::nanf(""));
  EXPECT_EQ(d.getTempo(), 120.0f) << "a tempo that is not a positive number is ignored";
}

TEST(PingPongDelay, RingsHoldTwoSecondsAtEveryRate) {
  const struct {
    double rate;
    int size;
  } cases[] = {{22050.0, 65536}, {44100.0, 131072}, {48000.0, 131072}, {96000.0, 262144}, {192000.0, 524288}};
  for (const auto& c : cases) {
    PingPongDelay d;
    d.prepare({c.rate, kBlock, 2});
    EXPECT_EQ(d.getRingSize(), c.size) << c.rate;
  }
}

// "1/4" at 120 BPM: the echo comes exactly 24000 samples after the sound.
TEST(PingPongDelay, QuarterNoteAt120BpmEchoes24000SamplesLater) {
  PingPongDelay d;
  d.setTempo(120.0f);
  d.setParameters(500.0f, 0.0f, 0.0f, 1.0f, 6, true);
  prepareSettled(d);
  juce::AudioBuffer<float> in(2, 30000);
  in.clear();
  in.setSample(0, 1000, 1.0f);
  in.setSample(1, 1000, 0.5f);
  const auto out = render(d, in);
  EXPECT_NEAR(out.getSample(0, 25000), 1.0f, 1e-6f);
  EXPECT_NEAR(out.getSample(1, 25000), 0.5f, 1e-6f);
  EXPECT_LT(out.getMagnitude(0, 0, 25000), 1e-6f) << "nothing before the echo (mix 1: no dry sound)";
  EXPECT_LT(out.getMagnitude(0, 25001, 4999), 1e-6f);
}

TEST(PingPongDelay, SpreadAboveHalfCrossesTheChannels) {
  const struct {
    float spread;
    bool crossed;
    float left[3], right[3];  // first three echoes
  } cases[] = {
      {0.5f, false, {1.0f, 0.5f, 0.25f}, {0.0f, 0.0f, 0.0f}},
      {0.51f, true, {0.0f, 0.5f * 0.49f, 0.0f}, {0.49f, 0.0f, 0.25f * 0.49f}},
  };
  for (const auto& c : cases) {
    PingPongDelay d;
    d.setParameters(10.0f, 0.5f, c.spread, 1.0f, 0, false);  // 480 samples
    prepareSettled(d);
    juce::AudioBuffer<float> in(2, 4 * kBlock);
    in.clear();
    in.setSample(0, 0, 1.0f);  // left only
    const auto out = render(d, in);
    EXPECT_EQ(d.isCrossed(), c.crossed) << c.spread;
    for (int e = 0; e < 3; ++e) {
      EXPECT_NEAR(out.getSample(0, kBlock * (e + 1)), c.left[e], 1e-6f) << c.spread << ", echo " << e + 1;
      EXPECT_NEAR(out.getSample(1, kBlock * (e + 1)), c.right[e], 1e-6f) << c.spread << ", echo " << e + 1;
    }
  }
}

TEST(PingPongDelay, MixIsEqualPower) {
  const struct {
    float mix, dry, wet;
  } cases[] = {{1.0f, 0.0f, 1.0f}, {0.5f, 0.70710678f, 0.70710678f}, {0.25f, 0.8660254f, 0.5f}};
  for (const auto& c : cases) {
    PingPongDelay d;
    d.setParameters(10.0f, 0.0f, 0.0f, c.mix, 0, false);
    prepareSettled(d);
    juce::AudioBuffer<float> in(2, 2 * kBlock);
    in.clear();
    in.setSample(0, 0, 1.0f);
    const auto out = render(d, in);
    EXPECT_NEAR(out.getSample(0, 0), c.dry, 1e-6f) << c.mix;
    EXPECT_NEAR(out.getSample(0, kBlock), c.wet, 1e-6f) << c.mix;
  }
}

// A time change glides over 0.28 s and the echo's read position moves with
// it smoothly. A ramp input makes the read position visible: the output is
// the input from D samples back, i - D, so it must rise steadily by 1 - dD/di
// per sample (no steps back).
TEST(PingPongDelay, TimeChangeGlidesSmoothly) {
  PingPongDelay d;
  d.setParameters(100.0f, 0.0f, 0.0f, 1.0f, 0, false);
  prepareSettled(d);
  const int primed = 21 * kBlock;  // more than the 200 ms the glide will reach
  const int glide = 28 * kBlock;   // 13440 samples = 0.28 s
  juce::AudioBuffer<float> in(2, primed + glide + 4 * kBlock);
  for (int i = 0; i < in.getNumSamples(); ++i) {
    in.setSample(0, i, static_cast<float>(i));
    in.setSample(1, i, static_cast<float>(i));
  }
  juce::AudioBuffer<float> out;
  out.makeCopyOf(in);
  for (int start = 0; start < out.getNumSamples(); start += kBlock) {
    if (start == primed) d.setParameters(200.0f, 0.0f, 0.0f, 1.0f, 0, false);
    juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, start, kBlock);
    d.process(view);
  }
  for (int i = primed - kBlock; i < primed; ++i)
    ASSERT_NEAR(out.getSample(0, i), static_cast<float>(i - 4800), 1e-3f) << i;
  const float slope = 1.0f - 4800.0f / 13440.0f;
  // The smoother adds its step in float; on its last step it lands on the
  // exact target, which may be a sample or two from where it had got to.
  for (int i = primed + 1; i < primed + glide - 1; ++i) {
    const float rise = out.getSample(0, i) - out.getSample(0, i - 1);
    ASSERT_NEAR(rise, slope, 0.01f) << "sample " << i - primed << " of the glide";
  }
  for (int i = primed + glide + 1; i < out.getNumSamples(); ++i)
    ASSERT_NEAR(out.getSample(0, i), static_cast<float>(i - 9600), 1e-3f) << i;
}

// The read position is found once per block while the time rests and per
// sample while it glides; a glide that ends inside a block must give the
// same bits as one that ends on a block boundary.
TEST(PingPongDelay, TimeChangesRenderTheSameBitsInBlocksOfAnyLength) {
  juce::AudioBuffer<float> in(2, 40 * kBlock);
  effecttest::fillNoise(in, 0.5f, 7);
  auto renderIn = [&in](int block) {
    PingPongDelay d;
    d.setParameters(30.0f, 0.6f, 0.8f, 0.7f, 0, false);
    prepareSettled(d);
    juce::AudioBuffer<float> out;
    out.makeCopyOf(in);
    for (int start = 0; start < out.getNumSamples(); start += block) {
      // Two changes, the second during the first one's glide.
      if (start <= 3 * kBlock && 3 * kBlock < start + block) d.setParameters(75.5f, 0.6f, 0.8f, 0.7f, 0, false);
      if (start <= 9 * kBlock && 9 * kBlock < start + block) d.setParameters(12.25f, 0.6f, 0.8f, 0.7f, 0, false);
      juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, start,
                                    std::min(block, out.getNumSamples() - start));
      d.process(view);
    }
    return out;
  };
  // Every length below starts the glides on the sample the reference does;
  // with 9, 45 and 288 the second glide ends inside a block.
  const auto reference = renderIn(kBlock);
  for (const int block : {1, 9, 45, 288})
    EXPECT_TRUE(effecttest::identical(renderIn(block), reference)) << block;
}

TEST(PingPongDelay, FeedbackTailDecaysToExactZero) {
  juce::ScopedNoDenormals noDenormals;
  PingPongDelay d;
  d.setParameters(10.0f, 0.95f, 0.8f, 1.0f, 0, false);
  prepareSettled(d);
  juce::AudioBuffer<float> buffer(2, kBlock);
  effecttest::fillNoise(buffer, 1.0f);
  d.process(buffer);
  int silentFrom = -1;
  for (int b = 1; b < 3000 && silentFrom < 0; ++b) {  // up to 30 s
    buffer.clear();
    d.process(buffer);
    if (effecttest::peak(buffer) == 0.0f) silentFrom = b;
  }
  ASSERT_GT(silentFrom, 0) << "the tail never reached exact zero";
  for (int b = 0; b < 200; ++b) {
    buffer.clear();
    d.process(buffer);
    ASSERT_EQ(effecttest::peak(buffer), 0.0f) << "block " << b << " after the tail ended";
  }
}

}  // namespace
