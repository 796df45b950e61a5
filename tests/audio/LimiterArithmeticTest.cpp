// The output limiter against the framework compressors it replaces (a gentle
// compressor, then a -1 dB limiter, then the clip), set up and driven the
// same way. Every output bit must match.

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include "EffectTestSignals.h"
#include "audio/CustomJuceLimiter.h"

namespace {

// Rebuilds the output chain from two framework compressors. Each setter also re-sends the other
// stored setting, so both stages receive a call whichever setting moves.
struct FrameworkLimiter {
  juce::dsp::Compressor<float> compressor, limiter;
  float compressorThreshold = -3.0f, limiterRelease = 100.0f;

  void setCompressorThreshold(float db) {
    compressorThreshold = db;
    compressor.setThreshold(compressorThreshold);
    limiter.setRelease(limiterRelease);
  }
  void setLimiterReleaseTime(float ms) {
    limiterRelease = ms;
    limiter.setRelease(limiterRelease);
    compressor.setThreshold(compressorThreshold);
  }
  // A threshold set before prepare is kept in compressorThreshold and applied again here. reset
  // clears both envelopes, so both chains start from the same state.
  void prepare(const juce::dsp::ProcessSpec& setup) {
    compressor.prepare(setup);
    limiter.prepare(setup);
    compressor.setThreshold(compressorThreshold);
    compressor.setRatio(4.0f);
    compressor.setAttack(2.0f);
    compressor.setRelease(200.0f);
    limiter.setThreshold(-1.0f);
    // A ratio of 1000 with a 0.001 ms attack makes the second stage act as a limiter at -1 dB.
    limiter.setRatio(1000.0f);
    limiter.setAttack(0.001f);
    limiter.setRelease(limiterRelease);
    compressor.reset();
    limiter.reset();
  }
  void process(juce::dsp::AudioBlock<float> block) {
    juce::dsp::ProcessContextReplacing<float> context(block);
    compressor.process(context);
    limiter.process(context);
    // Final hard clip to plus or minus 1 on each channel.
    for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
      juce::FloatVectorOperations::clip(block.getChannelPointer(ch), block.getChannelPointer(ch), -1.0f, 1.0f,
                                        static_cast<int>(block.getNumSamples()));
  }
};

struct Case {
  const char* name;
  double rate;
  int block;
  int channels;
  float amplitude;    // noise peak; above 1 the limiter stage works hard
  bool settingsMove;  // threshold and release change along the way
};

// The cases cover block lengths of 1, 7, 12, 33 and 480 samples at rates from 22050 to 96000 Hz,
// in mono and stereo. prepare always receives two channels, even for mono buffers.
const Case kCases[] = {
    {"instrument blocks, loud", 48000.0, 12, 1, 3.0f, false},
    {"single samples, moving settings", 44100.0, 1, 1, 1.5f, true},
    {"odd blocks, quiet", 96000.0, 7, 1, 0.2f, false},
    {"long blocks, two channels", 48000.0, 480, 2, 2.0f, true},
    {"odd blocks, two channels", 22050.0, 33, 2, 0.9f, true},
};

TEST(LimiterArithmetic, BitIdenticalToFrameworkCompressors) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    CustomJuceLimiter ours;
    FrameworkLimiter theirs;
    // The threshold is set before prepare and changed after it, so both the value kept through
    // prepare and a later change are compared.
    ours.setCompressorThreshold(-1.0f);
    theirs.setCompressorThreshold(-1.0f);
    ours.prepare({c.rate, static_cast<juce::uint32>(c.block), 2});
    theirs.prepare({c.rate, static_cast<juce::uint32>(c.block), 2});
    ours.setCompressorThreshold(-5.0f);
    theirs.setCompressorThreshold(-5.0f);

    juce::AudioBuffer<float> a(c.channels, c.block), b(c.channels, c.block);
    // About 40000 samples per case: 480-sample blocks give 83 blocks, single samples give 40000.
    const int blocks = 40000 / c.block;
    for (int k = 0; k < blocks; ++k) {
      // Every 97th block, t steps through k % 7 over 0..1, moving the threshold from 0 to -12 dB
      // and the release from 20 to 220 ms.
      if (c.settingsMove && k % 97 == 0) {
        const float t = static_cast<float>(k % 7) / 6.0f;
        ours.setCompressorThreshold(-12.0f * t);
        theirs.setCompressorThreshold(-12.0f * t);
        ours.setLimiterReleaseTime(20.0f + 200.0f * t);
        theirs.setLimiterReleaseTime(20.0f + 200.0f * t);
      }
      // Bursts: loud for a while, then quiet, so both envelopes attack and
      // release; the channels get different noise.
      const float level = (k / 50) % 2 == 0 ? c.amplitude : 0.05f * c.amplitude;
      effecttest::fillNoise(a, level, 77 + k);
      // The right channel is halved, so the two channels differ in level as well as in noise.
      if (c.channels > 1) a.applyGain(1, 0, c.block, 0.5f);
      b.makeCopyOf(a);
      juce::dsp::AudioBlock<float> block(a);
      ours.process(juce::dsp::ProcessContextReplacing<float>(block));
      theirs.process(juce::dsp::AudioBlock<float>(b));
      // ASSERT ends the case at the first differing block, and the message names that block.
      ASSERT_TRUE(effecttest::identical(a, b)) << "block " << k;
    }
  }
}

}  // namespace
