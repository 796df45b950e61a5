/*
 * Checks the stereo limiter at 48 kHz in 480-sample blocks. Preparing it moves the compressor
 * threshold of both channels from -1 to -5. No output sample goes above 1.0 in magnitude at any
 * input level, even on a limiter that was never prepared. A channel below the threshold passes
 * through unchanged while a louder channel beside it is turned down.
 */
#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "audio/StereoLimiter.h"

namespace {

// At 48 kHz, 480 samples are 10 ms per block.
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// Prepares for two channels with kBlock as the largest block and returns the same limiter, so a
// test can prepare and use it in one expression.
StereoLimiter& prepared(StereoLimiter& limiter) {
  limiter.prepare({kRate, kBlock, 2});
  return limiter;
}

TEST(StereoLimiter, CompressorThresholdSettlesAtMinusFiveOnPreparation) {
  StereoLimiter limiter;
  // Before preparation the left channel reports -1, so the -5 checked below comes from prepare().
  EXPECT_EQ(limiter.getLeft().getCompressorThreshold(), -1.0f);
  prepared(limiter);
  EXPECT_EQ(limiter.getLeft().getCompressorThreshold(), -5.0f);
  EXPECT_EQ(limiter.getRight().getCompressorThreshold(), -5.0f);
}

TEST(StereoLimiter, NoSampleLeavesFullScale) {
  // An amplitude of 100 is 40 dB above full scale; the peak must still stay at or below 1.0 in
  // every block.
  for (float amplitude : {1.0f, 2.0f, 4.0f, 100.0f}) {
    StereoLimiter limiter;
    prepared(limiter);
    juce::AudioBuffer<float> buffer(2, kBlock);
    for (int b = 0; b < 100; ++b) {
      effecttest::fillNoise(buffer, amplitude, b + 1);
      limiter.process(buffer);
      ASSERT_LE(effecttest::peak(buffer), 1.0f) << amplitude << ", block " << b;
    }
  }
  // A one-channel buffer of amplitude-3 noise through a limiter that was never prepared must still
  // come out clipped to full scale.
  StereoLimiter unprepared;
  juce::AudioBuffer<float> buffer(1, kBlock);
  effecttest::fillNoise(buffer, 3.0f);
  unprepared.process(buffer);
  EXPECT_LE(effecttest::peak(buffer), 1.0f) << "the clip holds even before preparation";
}

// Below the -5 dB threshold nothing changes, sample for sample; above it the
// limiter only takes gain away, and each channel on its own.
TEST(StereoLimiter, QuietPassesLoudIsReducedChannelsApart) {
  StereoLimiter limiter;
  prepared(limiter);
  juce::AudioBuffer<float> in(2, kBlock), out(2, kBlock);
  const float quiet = 0.316f;  // -10 dBFS
  float loudPeakIn = 0.0f, loudPeakOut = 0.0f;
  for (int b = 0; b < 100; ++b) {
    effecttest::fillSine(in, 0, 440.0f, 0.708f, kRate, b * kBlock);  // -3 dBFS
    effecttest::fillSine(in, 1, 330.0f, quiet, kRate, b * kBlock);
    // The limiter works in place on out, so in keeps the original samples for the comparisons
    // below.
    out.makeCopyOf(in);
    limiter.process(out);
    loudPeakIn = std::max(loudPeakIn, in.getMagnitude(0, 0, kBlock));
    loudPeakOut = std::max(loudPeakOut, out.getMagnitude(0, 0, kBlock));
    // The comparison is exact, so the -3 dBFS left channel's gain reduction must not reach the
    // quiet right channel at all.
    for (int i = 0; i < kBlock; ++i) ASSERT_EQ(out.getSample(1, i), in.getSample(1, i)) << "block " << b;
  }
  EXPECT_LT(loudPeakOut, loudPeakIn);
  // The loud peak stays above 0.5, within about 3 dB of its 0.708 input, so the limiter reduces it
  // without muting it.
  EXPECT_GT(loudPeakOut, 0.5f);
}

}  // namespace
