/*
 * Checks DistortionEffect sample by sample in five areas: the crossfade length at several rates,
 * each model's output on single samples, and the downsampler's hold length. It also checks the
 * crossfade gain on a model change and on a reversal, and that splitting a buffer into irregular
 * blocks changes nothing. settle brings an effect to a steady state on a chosen model at 48 kHz.
 * The tests then drive it through processAlgorithm or process.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSignals.h"
#include "audio/DistortionEffect.h"

namespace {

TEST(DistortionEffect, FadeLengthFollowsTheRate) {
  const struct {
    double rate;
    int length;
  } cases[] = {{22050.0, 110}, {44100.0, 220}, {48000.0, 239}, {96000.0, 479}, {192000.0, 959}};
  for (const auto& c : cases) {
    DistortionEffect d;
    d.prepare(c.rate);
    EXPECT_EQ(d.getFadeLength(), c.length) << c.rate;
  }
}

// A distortion playing `model` steadily at full mix.
void settle(DistortionEffect& d, int model, float strength, float gain) {
  d.setModel(model);
  d.setStrength(strength);
  d.setInputGain(gain);
  d.setMix(1.0f);
  // The parameters are set before prepare. One 1024-sample block of silence then runs, so the
  // asserts below can find the chosen model active and no fade running.
  d.prepare(48000.0);
  juce::AudioBuffer<float> scratch(2, 1024);
  scratch.clear();
  d.process(scratch);
  ASSERT_EQ(d.getActiveModel(), model);
  ASSERT_EQ(d.getFadeState(), DistortionEffect::Steady);
}

TEST(DistortionEffect, ModelsShapeAsTheyShould) {
  const float c = static_cast<float>((1.0 - std::tanh(3.0)) / 4.0);
  const struct {
    const char* name;
    int model;
    float strength, gain, x, expected;
  } cases[] = {
      {"tanh, strength 0", 0, 0.0f, 1.0f, 0.5f, std::tanh(0.5f)},
      {"tanh, strength 1: drive 8, make-up 0.8", 0, 1.0f, 1.0f, 0.1f, std::tanh(0.8f) * 0.8f},
      {"pow, strength 0 is the identity", 1, 0.0f, 1.0f, 0.3f, 0.3f},
      {"pow, strength 1: exponent 0.25, make-up 0.4", 1, 1.0f, 1.0f, 0.0625f, 0.5f * 0.4f},
      {"pow keeps the sign", 1, 1.0f, 1.0f, -0.0625f, -0.5f * 0.4f},
      {"asymmetric, positive input has no bump", 2, 0.5f, 1.0f, 0.5f, std::tanh(1.0f)},
      {"asymmetric, negative input gets the bump", 2, 0.5f, 2.0f, -0.25f,
       std::tanh(-1.0f) + 0.5f * (0.25f - c)},
      {"quantiser, strength 1: four levels", 4, 1.0f, 1.0f, 0.3f, 0.25f},
      {"quantiser truncates toward zero", 4, 1.0f, 1.0f, -0.3f, -0.25f},
      {"quantiser, strength 0: 32 levels", 4, 0.0f, 1.0f, 0.1f, 3.0f / 32.0f},
  };
  for (const auto& t : cases) {
    DistortionEffect d;
    settle(d, t.model, t.strength, t.gain);
    juce::AudioBuffer<float> one(2, 1);
    one.setSample(0, 0, t.x);
    one.setSample(1, 0, t.x);
    // The shaping is called directly on a one-sample stereo buffer. For example, pow at strength 1
    // is expected to map 0.0625 to 0.0625^0.25 × 0.4 = 0.2, and the 32-level quantiser to map 0.1
    // to floor(3.2) / 32 = 3/32.
    d.processAlgorithm(one, 1, 0);
    EXPECT_NEAR(one.getSample(0, 0), t.expected, 1e-6f) << t.name;
    EXPECT_EQ(one.getSample(1, 0), one.getSample(0, 0)) << t.name;
  }
}

TEST(DistortionEffect, DownsamplerHoldsForItsLength) {
  const struct {
    float strength;
    int hold;
  } cases[] = {{0.0f, 2}, {0.5f, 68}, {1.0f, 500}};
  for (const auto& c : cases) {
    EXPECT_EQ(DistortionEffect::holdLength(c.strength), c.hold) << c.strength;
    DistortionEffect d;
    settle(d, 3, c.strength, 1.0f);
    juce::AudioBuffer<float> ramp(2, 3000);
    // The ramp changes every sample, so any run of equal outputs can come only from the hold. The
    // right channel is the negated left, so both channels must hold at the same samples.
    for (int i = 0; i < ramp.getNumSamples(); ++i) {
      ramp.setSample(0, i, static_cast<float>(i) * 1e-4f);
      ramp.setSample(1, i, -static_cast<float>(i) * 1e-4f);
    }
    d.process(ramp);
    // Runs of equal values, apart from the first one (which continues a run
    // from the settling block), are exactly one hold long.
    std::vector<int> runs;
    int length = 1;
    // A run is pushed only when the value changes, so the last run, which may be cut off, is never
    // checked.
    for (int i = 1; i < ramp.getNumSamples(); ++i) {
      if (ramp.getSample(0, i) == ramp.getSample(0, i - 1)) {
        ++length;
      } else {
        runs.push_back(length);
        length = 1;
      }
      ASSERT_EQ(ramp.getSample(1, i), -ramp.getSample(0, i)) << "channels hold together";
    }
    // Three runs are the least that leaves a complete run after the first one to test.
    ASSERT_GE(runs.size(), 3u) << c.strength;
    for (size_t r = 1; r < runs.size(); ++r) EXPECT_EQ(runs[r], c.hold) << c.strength << ", run " << r;
  }
}

// Dry only (mix 0) on a constant 1 shows the crossfade's gain itself.
TEST(DistortionEffect, ModelChangeFadesOutAndInWithinA512Block) {
  DistortionEffect d;
  d.setModel(0);
  d.setMix(0.0f);
  d.prepare(48000.0);
  juce::AudioBuffer<float> block(2, 512);
  block.clear();
  d.process(block);  // settles on model 0 without a fade
  ASSERT_EQ(d.getFadeState(), DistortionEffect::Steady);

  d.setModel(4);
  for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill(block.getWritePointer(ch), 1.0f, 512);
  d.process(block);
  // The fade-out goes from 1 to 0 over 239 samples and the fade-in back to 1 over another 239, so
  // the switch ends at sample 478 of this 512-sample block. For example, sample 100 gets 139/239
  // and sample 300 gets 61/239.
  const int length = 239;
  for (int i = 0; i < 512; ++i) {
    float expected = 1.0f;
    if (i < length)
      expected = static_cast<float>(length - i) / length;
    else if (i < 2 * length)
      expected = static_cast<float>(i - length) / length;
    ASSERT_EQ(block.getSample(0, i), expected) << "sample " << i;
    ASSERT_EQ(block.getSample(1, i), expected) << "sample " << i;
  }
  EXPECT_EQ(block.getSample(0, length), 0.0f) << "the output dips to silence for one sample";
  EXPECT_EQ(d.getActiveModel(), 4);
  EXPECT_EQ(d.getFadeState(), DistortionEffect::Steady);
}

TEST(DistortionEffect, SwitchingBackDuringTheFadeOutTurnsAround) {
  DistortionEffect d;
  d.setModel(0);
  d.setMix(0.0f);
  d.prepare(48000.0);
  juce::AudioBuffer<float> block(2, 100);
  block.clear();
  d.process(block);
  d.setModel(2);
  for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill(block.getWritePointer(ch), 1.0f, 100);
  d.process(block);
  // 100 fade-out samples leave the last one at (239 − 99) / 239.
  EXPECT_EQ(block.getSample(0, 99), 140.0f / 239.0f);
  EXPECT_EQ(d.getFadeState(), DistortionEffect::FadingOut);

  d.setModel(0);
  for (int ch = 0; ch < 2; ++ch) juce::FloatVectorOperations::fill(block.getWritePointer(ch), 1.0f, 100);
  // Reselecting the active model mid-fade turns the fade around where it stands: the next sample
  // is 139/239, and each one after rises by 1/239.
  d.process(block);
  EXPECT_EQ(d.getActiveModel(), 0) << "model 2 was never applied";
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(block.getSample(0, i), (139.0f + static_cast<float>(i)) / 239.0f) << i;
}

// The crossfade and the downsampler's hold run the same whatever the host's
// block lengths.
TEST(DistortionEffect, BlockLengthsDoNotChangeTheResult) {
  for (int model : {0, 1, 2, 3, 4}) {
    DistortionEffect whole, pieces;
    for (auto* d : {&whole, &pieces}) {
      d->setModel(model);
      d->setMix(0.7f);
      d->setStrength(0.6f);
      d->setInputGain(2.0f);
      d->prepare(44100.0);
    }
    juce::AudioBuffer<float> a(2, 2048);
    effecttest::fillNoise(a, 0.8f);
    juce::AudioBuffer<float> b;
    b.makeCopyOf(a);
    whole.process(a);
    // Block lengths follow n → (7n mod 251) + 1, giving 1, 8, 57, 149, 40 and so on. The last one
    // is clipped to what remains of the 2048 samples.
    for (int start = 0, n = 1; start < 2048; start += n, n = (n * 7) % 251 + 1) {
      const int len = std::min(n, 2048 - start);
      // The view wraps b's channel pointers from start on, so processing it writes into b in
      // place.
      juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, start, len);
      pieces.process(view);
    }
    EXPECT_TRUE(effecttest::identical(a, b)) << "model " << model;
  }
}

}  // namespace
