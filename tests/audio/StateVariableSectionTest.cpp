#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

#include <cstring>
#include <random>

#include "audio/StateVariableSection.h"

namespace {

using Type = juce::dsp::StateVariableTPTFilterType;

float pick(const tevra::StateVariableSection::Outputs& y, Type type) {
  return type == Type::lowpass ? y.low : (type == Type::bandpass ? y.band : y.high);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random cutoffs (up to just under Nyquist), resonances and types, set again
// at random points inside blocks of several lengths, two channels of noise with
// bursts of loud input: every sample of every output equals the framework's
// bit for bit.
TEST(StateVariableSection, RendersBitForBitWhatTheFrameworkSectionRenders) {
  std::mt19937 random(20261214);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Type types[] = {Type::lowpass, Type::bandpass, Type::highpass};
  for (double rate : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    for (int blockSize : {1, 5, 12, 31, 64}) {
      juce::dsp::StateVariableTPTFilter<float> reference;
      tevra::StateVariableSection section;
      reference.prepare({rate, 512, 2});
      section.prepare(rate);
      const Type type = types[random() % 3];
      int mismatches = 0;
      for (int block = 0; block < 60; ++block) {
        const int change = static_cast<int>(random() % static_cast<unsigned>(blockSize + 1));
        for (int i = 0; i < blockSize; ++i) {
          if (i == change || (block == 0 && i == 0)) {
            const auto hz = static_cast<float>(20.0 * std::pow(0.49 * rate / 20.0, static_cast<double>(unit(random))));
            const float q = 0.1f + 4.9f * unit(random);
            reference.setCutoffFrequency(hz);
            section.setCutoffFrequency(hz);
            if (random() % 2 == 0) {
              reference.setResonance(q);
              section.setResonance(q);
            }
          }
          for (int channel = 0; channel < 2; ++channel) {
            const float loud = block % 7 == 3 ? 40.0f : 1.0f;
            const float x = loud * (2.0f * unit(random) - 1.0f);
            reference.setType(type);
            const float expected = reference.processSample(channel, x);
            const float actual = pick(section.processSample(channel, x), type);
            if (!sameBits(expected, actual)) ++mismatches;
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << rate << " Hz, blocks of " << blockSize;
    }
}

// All three outputs come from one step: the low, band and high-pass of one
// section equal three framework sections of those types fed the same input.
TEST(StateVariableSection, GivesTheThreeTypesOfOneStep) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  juce::dsp::StateVariableTPTFilter<float> reference[3];
  const Type types[] = {Type::lowpass, Type::bandpass, Type::highpass};
  tevra::StateVariableSection section;
  section.prepare(48000.0);
  section.setCutoffFrequency(1234.5f);
  section.setResonance(2.5f);
  for (int t = 0; t < 3; ++t) {
    reference[t].prepare({48000.0, 512, 2});
    reference[t].setType(types[t]);
    reference[t].setCutoffFrequency(1234.5f);
    reference[t].setResonance(2.5f);
  }
  for (int i = 0; i < 2000; ++i) {
    const float x = unit(random);
    const auto y = section.processSample(1, x);
    for (int t = 0; t < 3; ++t) ASSERT_TRUE(sameBits(reference[t].processSample(1, x), pick(y, types[t]))) << i;
  }
}

}  // namespace
