// The chorus against the framework's chorus it replaces, driven the way the
// instrument drove that one: settings at the start of every block, blocks
// longer than the prepared maximum in pieces. Every output bit must match.

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

#include "EffectTestSignals.h"
#include "audio/EffectMath.h"
#include "audio/JuceChorus.h"

namespace {

struct FrameworkChorus {
  juce::dsp::Chorus<float> chorus;
  int maxBlock = 0;
  float rate = 1.0f, depth = 0.5f, feedback = 0.2f, mix = 0.0f;

  void prepare(const juce::dsp::ProcessSpec& setup) {
    chorus.prepare(setup);
    maxBlock = static_cast<int>(setup.maximumBlockSize);
  }
  void process(juce::AudioBuffer<float>& buffer) {
    chorus.setRate(rate);
    chorus.setDepth(depth);
    chorus.setFeedback(feedback);
    chorus.setMix(mix);
    effectmath::processInPieces(chorus, buffer, maxBlock);
  }
};

struct Case {
  const char* name;
  double rate;
  int preparedBlock;
  int block;
  bool moving;           // settings change every few blocks
  double secondRate;     // > 0: prepared again at this rate halfway through
  bool processUnprepared;  // a block with settings before the first preparation
};

const Case kCases[] = {
    {"instrument blocks", 48000.0, 12, 12, false, 0.0, false},
    {"single samples", 44100.0, 1, 1, true, 0.0, false},
    {"odd blocks", 48000.0, 512, 7, true, 0.0, false},
    {"longer than prepared", 48000.0, 64, 1000, true, 0.0, false},
    {"long blocks, steady", 96000.0, 480, 480, false, 0.0, false},
    {"prepared again", 48000.0, 33, 33, true, 22050.0, false},
    {"settings before preparation", 44100.0, 12, 12, false, 0.0, true},
};

void setBoth(JuceChorus& ours, FrameworkChorus& theirs, float rate, float depth, float feedback, float mix) {
  ours.setRate(rate);
  ours.setDepth(depth);
  ours.setFeedback(feedback);
  ours.setMix(mix);
  theirs.rate = rate;
  theirs.depth = depth;
  theirs.feedback = feedback;
  theirs.mix = mix;
}

TEST(ChorusArithmetic, BitIdenticalToFrameworkChorus) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    JuceChorus ours;
    FrameworkChorus theirs;
    juce::AudioBuffer<float> a(2, c.block), b(2, c.block);
    if (c.processUnprepared) {
      setBoth(ours, theirs, 3.0f, 0.9f, -0.4f, 0.7f);
      ours.process(a);
      theirs.process(b);
    }
    ours.prepare({c.rate, static_cast<juce::uint32>(c.preparedBlock), 2});
    theirs.prepare({c.rate, static_cast<juce::uint32>(c.preparedBlock), 2});
    if (!c.processUnprepared) setBoth(ours, theirs, 1.3f, 0.6f, 0.5f, 0.5f);

    const int blocks = std::max(4, 30000 / c.block);
    for (int k = 0; k < blocks; ++k) {
      if (c.moving && k % 5 == 0) {
        const float t = static_cast<float>(k % 23) / 22.0f;
        setBoth(ours, theirs, 0.1f + 9.0f * t, t, 0.95f - 1.9f * t, 1.0f - t);
      }
      if (c.secondRate > 0.0 && k == blocks / 2) {
        ours.prepare({c.secondRate, static_cast<juce::uint32>(c.preparedBlock), 2});
        theirs.prepare({c.secondRate, static_cast<juce::uint32>(c.preparedBlock), 2});
      }
      // Different noise on the two channels, so swapped channels show.
      juce::AudioBuffer<float> left(1, c.block), right(1, c.block);
      effecttest::fillNoise(left, 0.8f, 10 + k);
      effecttest::fillNoise(right, 0.3f, 5000 + k);
      for (auto* buffer : {&a, &b}) {
        buffer->copyFrom(0, 0, left, 0, 0, c.block);
        buffer->copyFrom(1, 0, right, 0, 0, c.block);
      }
      ours.process(a);
      theirs.process(b);
      ASSERT_TRUE(effecttest::identical(a, b)) << "block " << k;
    }
    EXPECT_TRUE(effecttest::allFinite(a));
  }
}

}  // namespace
