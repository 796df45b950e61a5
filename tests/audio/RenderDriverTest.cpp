#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "RenderDriver.h"

namespace {

using tevra::RenderDriver;

// Drives RenderDriver over a sequence of host block sizes with a block source
// that writes a known stream (left = k, right = -k for the k-th rendered
// sample), and records in which internal block each MIDI event arrived.
struct DriverRig {
  RenderDriver driver;
  int channels = 2;
  int rendered = 0;  // samples rendered so far
  std::vector<float> left, right;
  std::vector<int> eventBlocks;  // rendered-block index at hand-over

  DriverRig() { driver.prepare(); }

  void runBlock(int n, const juce::MidiBuffer& midi = {}) {
    std::vector<float> l(static_cast<size_t>(juce::jmax(n, 1))), r(l.size());
    float* out[2] = {l.data(), r.data()};
    const bool buffered = driver.chooseBufferedMode(n);
    auto cursor = driver.run(
        out, channels, n, buffered, midi,
        [this](const juce::MidiMessageMetadata&) { eventBlocks.push_back(rendered / 12); },
        [this] {
          for (int i = 0; i < 12; ++i) {
            driver.mixLeft[i] = static_cast<float>(rendered + i + 1);
            driver.mixRight[i] = -static_cast<float>(rendered + i + 1);
          }
          rendered += 12;
        });
    for (; cursor != midi.cend(); ++cursor) eventBlocks.push_back(-1);
    left.insert(left.end(), l.begin(), l.begin() + n);
    right.insert(right.end(), r.begin(), r.begin() + n);
  }
};

// Output sample i is 0.6 x (i + 1 - delay), or silence before the delay.
void expectStream(const DriverRig& rig, int delay, const std::string& name) {
  for (size_t i = 0; i < rig.left.size(); ++i) {
    const float source = static_cast<float>(static_cast<int>(i) + 1 - delay);
    const float want = static_cast<int>(i) < delay ? 0.0f : 0.6f * source;
    ASSERT_FLOAT_EQ(rig.left[i], want) << name << " sample " << i;
    ASSERT_FLOAT_EQ(rig.right[i], -want) << name << " sample " << i;
  }
}

TEST(RenderDriver, EveryBlockSizeGivesTheSameStreamApartFromTheDelay) {
  struct Case {
    int blockSize;
    int delay;
  };
  const Case cases[] = {{1, 12}, {7, 12}, {12, 0}, {13, 12}, {64, 12}, {512, 12}, {4096, 12}, {48, 0}};
  for (const auto& c : cases) {
    DriverRig rig;
    while (rig.left.size() < 9000) rig.runBlock(c.blockSize);
    expectStream(rig, c.delay, "block size " + std::to_string(c.blockSize));
  }
}

TEST(RenderDriver, RandomBlockSizesStayContinuousAndTwelveLate) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> size(0, 700);
  DriverRig rig;
  rig.runBlock(48);  // direct at first, then the size changes
  while (rig.left.size() < 20000) rig.runBlock(size(random));
  // The first 48 samples were written in place; from the change on the stream
  // runs one internal block late.
  for (size_t i = 0; i < 48; ++i) ASSERT_FLOAT_EQ(rig.left[i], 0.6f * static_cast<float>(i + 1)) << i;
  for (size_t i = 48; i < rig.left.size(); ++i)
    ASSERT_FLOAT_EQ(rig.left[i], 0.6f * static_cast<float>(i + 1 - 12)) << i;
}

TEST(RenderDriver, ChangedBlockLengthStaysBufferedUntilPrepared) {
  DriverRig rig;
  EXPECT_FALSE(rig.driver.chooseBufferedMode(48));
  EXPECT_TRUE(rig.driver.chooseBufferedMode(36));
  EXPECT_TRUE(rig.driver.chooseBufferedMode(48));
  rig.driver.prepare();
  EXPECT_FALSE(rig.driver.chooseBufferedMode(48));
}

TEST(RenderDriver, ZeroLengthBlockKeepsDirectMode) {
  DriverRig rig;
  rig.runBlock(48);
  rig.runBlock(0);
  rig.runBlock(48);
  rig.runBlock(0);
  rig.runBlock(48);
  EXPECT_FALSE(rig.driver.blockSizeChanged);
  expectStream(rig, 0, "with empty blocks");
}

TEST(RenderDriver, EventIsHandedOnBeforeTheInternalBlockThatHoldsIt) {
  for (const int blockSize : {48, 64, 13}) {
    for (int k = 0; k < blockSize; ++k) {
      DriverRig rig;
      rig.runBlock(blockSize);  // settle: the buffered rig has a pending tail
      const int renderedBefore = rig.rendered;
      const int pending = rig.driver.mixReadPosition == 0 ? 0 : 12 - rig.driver.mixReadPosition;
      juce::MidiBuffer midi;
      midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), k);
      rig.runBlock(blockSize, midi);
      ASSERT_EQ(rig.eventBlocks.size(), 1u);
      // Blocks rendered before the hand-over: in direct mode the block that
      // holds k is rendered right after it; in buffered mode the pending
      // samples come first, then every 12 samples one new block.
      const int before = renderedBefore / 12;
      const int expected = pending == 0 ? before + k / 12 : (k < pending ? before : before + 1 + (k - pending) / 12);
      EXPECT_EQ(rig.eventBlocks[0], expected) << "size " << blockSize << " k " << k;
    }
  }
}

TEST(RenderDriver, EventsOutsideTheBlockAreHandedOnAfterIt) {
  DriverRig rig;
  juce::MidiBuffer midi;
  midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), -3);
  midi.addEvent(juce::MidiMessage::noteOn(1, 61, 0.5f), 5);
  midi.addEvent(juce::MidiMessage::noteOn(1, 62, 0.5f), 100);
  rig.runBlock(48, midi);
  // The negative position holds back everything behind it.
  EXPECT_EQ(rig.eventBlocks, (std::vector<int>{-1, -1, -1}));
  DriverRig empty;
  empty.runBlock(0, midi);
  EXPECT_EQ(empty.eventBlocks.size(), 3u);
  EXPECT_EQ(empty.rendered, 0);
}

TEST(RenderDriver, MonoOutputFoldsBothChannels) {
  DriverRig rig;
  rig.channels = 1;
  rig.driver.prepare();
  std::vector<float> l(24);
  float* out[1] = {l.data()};
  rig.driver.run(out, 1, 24, rig.driver.chooseBufferedMode(24), juce::MidiBuffer{},
                 [](const juce::MidiMessageMetadata&) {},
                 [&rig] {
                   for (int i = 0; i < 12; ++i) {
                     rig.driver.mixLeft[i] = 1.0f;
                     rig.driver.mixRight[i] = 3.0f;
                   }
                 });
  for (float x : l) EXPECT_FLOAT_EQ(x, 0.3f * 4.0f);
}

}  // namespace
