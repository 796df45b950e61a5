/*
 * Checks PlateReverb's 16-bit delay-memory format, its dry and wet gains, that a full tail dies to
 * exact zero in both output and memory, and that a null channel acts as silence. Each reverb is
 * given its own zeroed word array through init and has its controls set before prepare.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "EffectTestSignals.h"
#include "audio/PlateReverb.h"

namespace {

// Words are signed 16-bit two's complement at 32768 per unit, clamped, and truncated toward zero.
// For example, 2.9/32768 becomes 2, and -2.9/32768 becomes -2, or 0xfffe.
TEST(PlateReverb, MemoryStoresSixteenBitFixedPoint) {
  const struct {
    float value;
    uint16_t word;
  } writes[] = {
      {0.0f, 0x0000},       {0.5f, 0x4000},
      {-0.5f, 0xc000},      {-1.0f, 0x8000},
      {1.0f, 0x7fff},                               // clamped at the top
      {3.0f, 0x7fff},       {-2.5f, 0x8000},        // beyond full scale
      {1.0f / 65536.0f, 0}, {-0.9f / 32768.0f, 0},  // truncated toward zero
      {2.9f / 32768.0f, 2}, {-2.9f / 32768.0f, 0xfffe},
  };
  for (const auto& w : writes) EXPECT_EQ(PlateReverb::toWord(w.value), w.word) << w.value;

  const struct {
    uint16_t word;
    float value;
  } reads[] = {{0x0000, 0.0f},
               {0x4000, 0.5f},
               {0x8000, -1.0f},
               {0x7fff, 32767.0f / 32768.0f},
               {0xffff, -1.0f / 32768.0f}};
  // Reading divides the signed word by 32768, so 0xffff (-1) reads as -1/32768.
  for (const auto& r : reads) EXPECT_EQ(PlateReverb::fromWord(r.word), r.value) << r.word;
}

TEST(PlateReverb, MixSetsDryAndWetGains) {
  std::array<uint16_t, PlateReverb::kMemoryWords> memory{};
  PlateReverb reverb;
  reverb.init(memory.data());
  reverb.set_mix(0.5f);
  EXPECT_EQ(reverb.getWetGain(), 1.0f) << "before the first preparation the wet scale is 1";
  reverb.prepare(48000.0f);
  const struct {
    float mix, dry, wet;
  } cases[] = {
      {0.5f, 1.0f, 0.3f}, {1.0f, 0.0f, 0.3f}, {0.25f, 1.0f, 0.15f}, {0.0f, 1.0f, 0.0f}, {0.75f, 0.5f, 0.3f}};
  for (const auto& c : cases) {
    reverb.set_mix(c.mix);
    EXPECT_FLOAT_EQ(reverb.getDryGain(), c.dry) << c.mix;
    EXPECT_FLOAT_EQ(reverb.getWetGain(), c.wet) << c.mix;
  }
}

// The 16-bit memory truncates toward zero, so a tail ends in exact silence
// (with denormals flushed, as in the render) and stays there.
TEST(PlateReverb, TailDecaysToExactZero) {
  // Flushing denormals lets the tiny values near the end become zero instead of lingering.
  juce::ScopedNoDenormals noDenormals;
  std::array<uint16_t, PlateReverb::kMemoryWords> memory{};
  PlateReverb reverb;
  reverb.init(memory.data());
  reverb.setReverbTime(0.9f);  // the longest tail
  reverb.setDamping(0.05f + 0.95f * 0.8f);
  reverb.setDiffusion(0.9f);
  reverb.set_mix(1.0f);
  reverb.prepare(48000.0f);

  juce::AudioBuffer<float> buffer(2, 480);
  // Fifty blocks of 480 samples, half a second of noise, fill the loop before the tail starts.
  for (int b = 0; b < 50; ++b) {
    effecttest::fillNoise(buffer, 1.0f, b + 1);
    reverb.process(buffer.getWritePointer(0), buffer.getWritePointer(1), 480);
  }
  // Silence that outlasts the longest path through the loop is the end.
  int silentBlocks = 0;
  for (int b = 0; b < 6000 && silentBlocks < 200; ++b) {  // up to 60 s
    buffer.clear();
    reverb.process(buffer.getWritePointer(0), buffer.getWritePointer(1), 480);
    // Any nonzero block resets the count, so 200 must be consecutive silent blocks, 2 s at 48000
    // Hz.
    silentBlocks = effecttest::peak(buffer) == 0.0f ? silentBlocks + 1 : 0;
  }
  ASSERT_EQ(silentBlocks, 200) << "the tail never reached exact zero";
  // Zero memory shows nothing is left circulating that could bring sound back.
  for (auto word : memory) ASSERT_EQ(word, 0);
}

// A missing channel is silent input and gets no output.
TEST(PlateReverb, MissingChannelCountsAsSilence) {
  std::array<uint16_t, PlateReverb::kMemoryWords> memoryA{}, memoryB{};
  PlateReverb mono, stereo;
  mono.init(memoryA.data());
  stereo.init(memoryB.data());
  for (auto* r : {&mono, &stereo}) {
    r->setReverbTime(0.72f);
    r->setDiffusion(0.5f);
    r->set_mix(0.5f);
    r->prepare(44100.0f);
  }
  juce::AudioBuffer<float> a(1, 4410), b(2, 4410);
  effecttest::fillNoise(a, 0.5f);
  b.clear();
  // The stereo reverb gets the same left input and a cleared right channel.
  b.copyFrom(0, 0, a, 0, 0, 4410);
  mono.process(a.getWritePointer(0), nullptr, 4410);
  stereo.process(b.getWritePointer(0), b.getWritePointer(1), 4410);
  // Left outputs must match exactly, so the null right pointer must act as zero input.
  for (int i = 0; i < 4410; ++i) ASSERT_EQ(a.getSample(0, i), b.getSample(0, i)) << i;
}

}  // namespace
