/*
 * Exercises EffectsChain as a whole: the gates in Controls, the frozen state behind a closed gate,
 * the output-gain ramp, the limiter and stability across sample rates. It also checks that process
 * and the setters neither allocate nor lock. makeChain sets every effect to something audible and
 * then calls prepare, so the Controls passed to each process call alone decide what runs. Outputs
 * are compared bit for bit with effecttest::identical.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AllocationProbe.h"
#include "EffectTestSignals.h"
#include "audio/EffectsChain.h"
#include "audio/JuceDJFilter.h"

namespace {

using Controls = EffectsChain::Controls;
constexpr double kRate = 48000.0;
// 480 samples is 10 ms at 48 kHz.
constexpr int kBlock = 480;

// Every effect set to something audible; the gates decide what runs.
std::unique_ptr<EffectsChain> makeChain(double rate = kRate, int maxBlock = kBlock) {
  auto chain = std::make_unique<EffectsChain>();
  chain->distortion.setInputGain(2.0f);
  chain->distortion.setMix(0.5f);
  chain->distortion.setStrength(0.5f);
  chain->distortion.setModel(1);
  chain->chorus.setRate(1.0f);
  chain->chorus.setDepth(0.5f);
  chain->chorus.setFeedback(0.3f);
  chain->chorus.setMix(0.5f);
  chain->phaser.setRate(1.0f);
  chain->phaser.setDepth(0.5f);
  chain->phaser.setCentreFrequency(1300.0f);
  chain->phaser.setFeedback(0.5f);
  chain->phaser.setMix(0.5f);
  chain->delay.setParameters(10.0f, 0.5f, 0.7f, 0.5f, 6, false);
  chain->reverb.setReverbTime(0.72f);
  chain->reverb.setDamping(0.81f);
  chain->reverb.setDiffusion(0.5f);
  chain->reverb.set_mix(0.5f);
  chain->prepare(rate, maxBlock);
  return chain;
}

// Going by the gate cases below, modulationSelect 0 picks the chorus and 1 the phaser.
Controls allOn() {
  Controls c;
  c.distortionMix = 0.5f;
  c.modulationSelect = 0.0f;
  c.modulationMix = 0.5f;
  c.delayMix = 0.5f;
  c.reverbMix = 0.5f;
  c.outputGain = 1.0f;
  c.limiterOn = 1.0f;
  return c;
}

TEST(EffectsChain, ClosedGatesLeaveTheSignalUntouched) {
  struct Case {
    const char* name;
    void (*open)(Controls&);
  };
  const Case cases[] = {
      {"distortion", [](Controls& c) { c.distortionMix = 0.5f; }},
      {"chorus", [](Controls& c) { c.modulationMix = 0.5f; }},
      {"phaser",
       [](Controls& c) {
         c.modulationSelect = 1.0f;
         c.modulationMix = 0.5f;
       }},
      {"delay", [](Controls& c) { c.delayMix = 0.5f; }},
      {"reverb", [](Controls& c) { c.reverbMix = 0.5f; }},
      {"limiter", [](Controls& c) { c.limiterOn = 1.0f; }},
      {"output gain", [](Controls& c) { c.outputGain = 0.5f; }},
  };
  for (const auto& c : cases) {
    auto chain = makeChain();
    juce::AudioBuffer<float> in(2, kBlock), out(2, kBlock);
    // Four blocks with default Controls must come out bit-identical, even though the noise peaks
    // at 1.5. So the defaults leave the limiter and output gain out of the path as well.
    for (int b = 0; b < 4; ++b) {
      effecttest::fillNoise(in, 1.5f, b + 1);
      out.makeCopyOf(in);
      chain->process(out, Controls{});
      ASSERT_TRUE(effecttest::identical(in, out)) << c.name << ": all gates closed, block " << b;
    }
    Controls opened;
    // Each case opens one gate on top of the defaults, so any change in the output comes from that
    // one stage.
    c.open(opened);
    effecttest::fillNoise(in, 1.5f, 9);
    out.makeCopyOf(in);
    chain->process(out, opened);
    EXPECT_FALSE(effecttest::identical(in, out)) << c.name << " should act once its gate opens";
  }
}

TEST(EffectsChain, ModulationSelectOtherThanChorusOrPhaserRunsNeither) {
  // Select 2 and -1 pick no effect even at mix 0.8. Select 1 picks the phaser with mix 0. All
  // three must pass the input through unchanged.
  for (float select : {2.0f, -1.0f, 1.0f}) {
    auto chain = makeChain();
    Controls c;
    c.modulationSelect = select;
    c.modulationMix = select == 1.0f ? 0.0f : 0.8f;  // phaser chosen but its mix at 0
    juce::AudioBuffer<float> in(2, kBlock), out(2, kBlock);
    effecttest::fillNoise(in, 0.5f);
    out.makeCopyOf(in);
    chain->process(out, c);
    EXPECT_TRUE(effecttest::identical(in, out)) << "select " << select;
  }
}

// A closed gate freezes the effect: an echo stored before a pause comes out
// once the mix opens again, as if no time had passed in between.
TEST(EffectsChain, ClosedGateFreezesTheDelayUntilItOpens) {
  auto chain = makeChain();
  chain->delay.setParameters(10.0f, 0.0f, 0.0f, 1.0f, 0, false);
  chain->prepare(kRate, kBlock);  // a second preparation: no glide towards 10 ms
  Controls open;
  open.delayMix = 1.0f;
  juce::AudioBuffer<float> buffer(2, kBlock);
  buffer.clear();
  // With a 10 ms delay at 48 kHz, the echo of sample 100 is due 480 samples later, at sample 100
  // of the next block.
  buffer.setSample(0, 100, 1.0f);
  chain->process(buffer, open);
  EXPECT_EQ(buffer.getMagnitude(0, 0, kBlock), 0.0f) << "the echo is due 480 samples later";
  // Five blocks with the gate closed must not advance the delay. The echo therefore still lands at
  // sample 100 of the next open block, with silence before it.
  for (int b = 0; b < 5; ++b) {
    buffer.clear();
    chain->process(buffer, Controls{});
  }
  buffer.clear();
  chain->process(buffer, open);
  EXPECT_NEAR(buffer.getSample(0, 100), 1.0f, 1e-6f);
  EXPECT_NEAR(buffer.getMagnitude(0, 0, 100), 0.0f, 1e-6f);
}

// The output gain and the limiter also hold on a mono output; the effects
// stay out there.
TEST(EffectsChain, MonoOutputGetsTheOutputGainAndTheLimiter) {
  auto chain = makeChain();
  Controls c = allOn();
  c.limiterOn = 0.0f;
  // -60 dB is a gain of 0.001. Four 480-sample blocks, 1920 samples, outlast the 960-sample ramp,
  // so every output must equal input × 0.001 exactly. This also shows the effects left the mono
  // signal alone.
  c.outputGain = EffectsChain::gainForDecibels(-60.0f);
  juce::AudioBuffer<float> in(1, kBlock), out(1, kBlock);
  for (int b = 0; b < 4; ++b) {  // past the 20 ms ramp
    effecttest::fillNoise(in, 0.8f, b + 1);
    out.makeCopyOf(in);
    chain->process(out, c);
  }
  ASSERT_FLOAT_EQ(chain->getOutputGain(), 0.001f);
  for (int i = 0; i < kBlock; ++i)
    ASSERT_EQ(out.getSample(0, i), in.getSample(0, i) * chain->getOutputGain()) << "sample " << i;

  c.outputGain = EffectsChain::gainForDecibels(6.0f);
  c.limiterOn = 1.0f;
  for (int b = 0; b < 20; ++b) {
    effecttest::fillNoise(in, 1.0f, b + 10);
    // Full-scale noise with +6 dB of gain must stay at or below 1 while the limiter is on.
    chain->process(in, c);
    ASSERT_LE(effecttest::peak(in), 1.0f) << "block " << b;
  }
}

TEST(EffectsChain, LimiterHoldsFullScaleAtPlusSixDecibels) {
  auto chain = makeChain();
  chain->distortion.setInputGain(4.0f);
  chain->delay.setParameters(30.0f, 0.95f, 0.7f, 1.0f, 0, false);
  Controls c = allOn();
  c.outputGain = EffectsChain::gainForDecibels(6.0f);
  juce::AudioBuffer<float> buffer(2, kBlock);
  float loudestBeforeLimiter = 0.0f;
  for (int b = 0; b < 200; ++b) {
    effecttest::fillNoise(buffer, 1.0f, b + 1);
    chain->process(buffer, c);
    ASSERT_TRUE(effecttest::allFinite(buffer)) << "block " << b;
    ASSERT_LE(effecttest::peak(buffer), 1.0f) << "block " << b;
  }
  // The same without the limiter does pass full scale.
  c.limiterOn = 0.0f;
  // The chain keeps its state from the loop above, so this loop only has to show the unlimited
  // output passing 1 at some point.
  for (int b = 0; b < 20; ++b) {
    effecttest::fillNoise(buffer, 1.0f, b + 1);
    chain->process(buffer, c);
    loudestBeforeLimiter = std::max(loudestBeforeLimiter, effecttest::peak(buffer));
  }
  EXPECT_GT(loudestBeforeLimiter, 1.0f);
}

// After preparation the gain starts at 1 and reaches the target within
// floor(0.02 x rate) smoother steps, each block using n + 1 of them.
TEST(EffectsChain, OutputGainRampsFromUnityAfterPreparation) {
  auto chain = makeChain();
  Controls c;
  c.outputGain = EffectsChain::gainForDecibels(-6.0f);
  const float target = c.outputGain;
  // 960 = floor(0.02 × 48000) steps. -6 dB is about 0.501187, so each step is about -0.00052.
  const float step = (target - 1.0f) / 960.0f;
  juce::AudioBuffer<float> buffer(1, kBlock);

  buffer.clear();
  juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, kBlock);
  chain->process(buffer, c);
  EXPECT_EQ(buffer.getSample(0, 0), 1.0f);
  // The ramp grows by a float increment per sample, so it drifts a little.
  EXPECT_NEAR(buffer.getSample(0, kBlock - 1), 1.0f + step * (kBlock - 1) / kBlock, 1e-5f);
  // One 480-sample block advances the smoother 481 steps, n + 1 for n = 480.
  EXPECT_NEAR(chain->getOutputGain(), 1.0f + step * (kBlock + 1), 1e-5f);

  juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, kBlock);
  chain->process(buffer, c);  // 962 steps taken: the ramp lands on the target
  EXPECT_NEAR(buffer.getSample(0, 0), 1.0f + step * (kBlock + 1), 1e-5f);
  // Exact equality: once the steps run out, the gain sits on the target itself, not on a rounded
  // sum of increments.
  EXPECT_EQ(chain->getOutputGain(), target);

  juce::FloatVectorOperations::fill(buffer.getWritePointer(0), 1.0f, kBlock);
  chain->process(buffer, c);
  for (int i = 0; i < kBlock; ++i) ASSERT_EQ(buffer.getSample(0, i), target) << i;
  EXPECT_NEAR(target, 0.501187f, 1e-6f);
  EXPECT_EQ(EffectsChain::gainForDecibels(-100.0f), 0.0f);
}

TEST(EffectsChain, EveryEffectStaysFiniteFrom22To192Kilohertz) {
  // Each rate is prepared with a 512-sample maximum and run for about a second, rate / 512 blocks,
  // e.g. 93 blocks at 48 kHz.
  for (double rate : {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
    auto chain = makeChain(rate, 512);
    chain->distortion.setInputGain(4.0f);
    chain->delay.setParameters(2.0f, 0.95f, 0.9f, 0.7f, 0, false);
    Controls c = allOn();
    c.limiterOn = 0.0f;
    c.outputGain = EffectsChain::gainForDecibels(6.0f);
    juce::AudioBuffer<float> buffer(2, 512);
    const int blocks = static_cast<int>(rate) / 512;  // about a second
    for (int b = 0; b < blocks; ++b) {
      // The test switches chorus to phaser halfway, toggles the distortion mix every ten blocks
      // and changes the model each block, so crossfades keep starting. With the limiter off, only
      // the bound of 100 catches a blow-up.
      c.modulationSelect = b < blocks / 2 ? 0.0f : 1.0f;
      c.distortionMix = (b / 10) % 2 == 0 ? 0.7f : 0.0f;
      chain->distortion.setModel(b % 5);
      effecttest::fillNoise(buffer, 1.0f, b + 1);
      chain->process(buffer, c);
      ASSERT_TRUE(effecttest::allFinite(buffer)) << rate << " Hz, block " << b;
      ASSERT_LT(effecttest::peak(buffer), 100.0f) << rate << " Hz, block " << b;
    }
  }
}

TEST(EffectsChain, ProcessAndSettersNeitherAllocateNorLock) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  auto chain = makeChain(kRate, 256);
  JuceDJFilter filters[8];
  const juce::dsp::ProcessSpec setup{kRate, 256, 2};
  for (auto& f : filters) f.prepare(setup);
  juce::AudioBuffer<float> buffer(2, 256);  // the host sends more than it announced
  // Only longBuffer, at 700 samples, is longer than the 256-sample maximum given to prepare.
  juce::AudioBuffer<float> longBuffer(2, 700);
  juce::AudioBuffer<float> voice(2, 12);
  int allocations = 0;
  int frees = 0;
  int lockCalls = 0;
  for (int b = 0; b < 50; ++b) {
    effecttest::fillNoise(buffer, 0.7f, b + 1);
    effecttest::fillNoise(longBuffer, 0.7f, b + 2);
    Controls c = allOn();
    c.modulationSelect = static_cast<float>(b % 2);
    c.outputGain = EffectsChain::gainForDecibels(static_cast<float>(b % 7) - 3.0f);
    // Everything from here to the end of the iteration runs while the probe scope s is alive. The
    // noise filling and Controls setup come before it.
    probe::Scope s;
    chain->distortion.setModel(b % 5);
    chain->distortion.setStrength(static_cast<float>(b % 10) / 10.0f);
    chain->chorus.setRate(0.5f + static_cast<float>(b % 3));
    chain->phaser.setCentreFrequency(300.0f + 100.0f * static_cast<float>(b % 10));
    chain->delay.setParameters(50.0f + static_cast<float>(b), 0.6f, 0.8f, 0.5f, b % 12, b % 3 == 0);
    chain->delay.setTempo(100.0f + static_cast<float>(b));
    chain->reverb.set_mix(0.4f);
    chain->process(buffer, c);
    chain->process(longBuffer, c);
    for (int v = 0; v < 8; ++v) {
      filters[v].setCutoff(static_cast<float>(b % 10) / 10.0f);
      filters[v].setResonance(2.0f);
      filters[v].setModulation(0.1f);
      juce::dsp::AudioBlock<float> block(voice);
      filters[v].process(block, b % 4 == 0);
      filters[v].skip(12);
    }
    allocations += probe::allocations;
    frees += probe::frees;
    lockCalls += probe::lockCalls;
  }
  // A single allocation, free or lock call on these paths in any of the 50 iterations fails the
  // test.
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(frees, 0);
  EXPECT_EQ(lockCalls, 0);
#endif
}

}  // namespace
