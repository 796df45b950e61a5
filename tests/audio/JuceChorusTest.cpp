// The chorus and the phaser: thin holders around the framework's effects.

#include <gtest/gtest.h>

#include "EffectTestSignals.h"
#include "audio/JuceChorus.h"
#include "audio/JucePhaser.h"

namespace {

template <class Effect>
void configure(Effect& e);

template <>
void configure(JuceChorus& e) {
  e.setRate(2.0f);
  e.setDepth(0.8f);
  e.setFeedback(0.5f);
  e.setMix(0.5f);
}

template <>
void configure(JucePhaser& e) {
  e.setRate(2.0f);
  e.setDepth(0.8f);
  e.setCentreFrequency(900.0f);
  e.setFeedback(0.6f);
  e.setMix(0.5f);
}

template <class Effect>
class ModulationEffect : public ::testing::Test {};
using Effects = ::testing::Types<JuceChorus, JucePhaser>;
TYPED_TEST_SUITE(ModulationEffect, Effects);

// A host block longer than the prepared maximum is processed in pieces, with
// the same result as the same audio in blocks of the prepared length.
TYPED_TEST(ModulationEffect, LongerBlockThanPreparedMatchesPreparedBlocks) {
  TypeParam whole, pieces;
  for (auto* e : {&whole, &pieces}) {
    configure(*e);
    e->prepare({44100.0, 64, 2});
  }
  juce::AudioBuffer<float> a(2, 1000);
  effecttest::fillNoise(a, 0.5f);
  juce::AudioBuffer<float> b;
  b.makeCopyOf(a);
  juce::AudioBuffer<float> dry;
  dry.makeCopyOf(a);
  whole.process(a);
  for (int start = 0; start < 1000; start += 64) {
    juce::AudioBuffer<float> view(b.getArrayOfWritePointers(), 2, start, std::min(64, 1000 - start));
    pieces.process(view);
  }
  EXPECT_TRUE(effecttest::identical(a, b));
  EXPECT_FALSE(effecttest::identical(a, dry)) << "the effect should change the sound";
  EXPECT_TRUE(effecttest::allFinite(a));
}

TYPED_TEST(ModulationEffect, NothingHappensBeforePreparation) {
  TypeParam e;
  configure(e);
  juce::AudioBuffer<float> a(2, 256), dry(2, 256);
  effecttest::fillNoise(a, 0.5f);
  dry.makeCopyOf(a);
  e.process(a);
  EXPECT_TRUE(effecttest::identical(a, dry));
}

}  // namespace
