/*
 * Drives the automation render stage's free functions on a local Store of lanes: step length from
 * rate and tempo, the guard against bad tempo and rate, placing the loop when the transport
 * starts, step advance per block, the mod wheel's depth mix, deleting a lane when its control
 * moves, and recording with fill. Each test builds a fresh Store, sets only the fields its case
 * reads, calls the functions directly and checks the fields afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "AutomationPlayback.h"

namespace {

namespace automation = tevra::automation;

// A lane store with the fields the render stage reads and writes.
struct Lane {
  const char* parameterID = "";
  std::atomic<float>* sourceValue = nullptr;
  std::atomic<float>* twinValue = nullptr;
  bool hasData = false;
  bool recording = false;
  uint32_t recordedSteps = 0;
  // 1024 slots hold the longest loop: four bars of 256 steps, as the transport case that lands on
  // step 1023 shows.
  std::array<float, 1024> values{};
  float outputValue = 0.0f;
  bool justLoaded = false;
};

constexpr int kLanes = 4;

struct Store {
  std::atomic<bool> playbackActive{true};
  std::atomic<bool> hostPlaying{false};
  std::atomic<bool> recordArmed{false};
  std::array<std::atomic<bool>, kLanes> recordingParameter{};
  bool lastHostPlaying = false;
  float sampleCounter = 0.0f;
  int lengthInBars = 1;
  float tempo = 120.0f;
  float sampleRate = 44100.0f;
  // Equals samplesPerStep(44100, 120), so the default rate, tempo and step length agree.
  float samplesPerStep = 344.53125f;
  std::array<Lane, kLanes> lanes;
  uint32_t currentStep = 0;
  std::array<float, kLanes> currentValues{};
  std::array<float, kLanes> previousValues{};
  std::array<bool, kLanes> wasRecording{};
  float depth = 0.0f;
  std::atomic<bool> editing{false};
  std::atomic<bool> saving{false};
  std::array<uint32_t, kLanes> recordStartStep{};
  std::array<uint32_t, kLanes> recordEndStep{};
};

// A step is a 256th of a four-beat bar: at 48 kHz and 120 BPM a bar is 96000 samples, and 96000 /
// 256 = 375.
TEST(AutomationPlayback, StepLengthAtRateAndTempo) {
  struct Case {
    float rate, bpm, step;
  };
  for (const Case& c : {Case{44100, 120, 344.53125f}, Case{48000, 120, 375}, Case{48000, 90, 500},
                        Case{96000, 60, 1500}})
    EXPECT_FLOAT_EQ(automation::samplesPerStep(c.rate, c.bpm), c.step) << c.rate << " Hz " << c.bpm;
}

TEST(AutomationPlayback, TempoOfZeroOrNegativeKeepsTheLoopRunning) {
  Store s;
  automation::setSampleRate(s, 48000.0f);
  automation::setTempo(s, 120.0f);
  // Zero, negative, infinite and NaN tempos are all ignored, keeping 120 BPM and 375 samples per
  // step; a rate of zero is ignored the same way.
  for (float bad : {0.0f, -10.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
    automation::setTempo(s, bad);
    EXPECT_FLOAT_EQ(s.samplesPerStep, 375.0f) << bad;
    EXPECT_FLOAT_EQ(s.tempo, 120.0f) << bad;
  }
  automation::setSampleRate(s, 0.0f);
  EXPECT_FLOAT_EQ(s.samplesPerStep, 375.0f);
}

TEST(AutomationPlayback, TransportStartPlacesTheLoop) {
  struct Case {
    double time;
    int bars;
    uint32_t step;
  };
  // Worked cases at 375 samples per step: 100000 samples is step 266, which is step 10 of a
  // one-bar loop of 256 but step 266 of a two-bar loop. Negative times wrap backwards: -375 gives
  // step 255, and -1 in a four-bar loop gives step 1023. Huge and NaN times give step 0.
  for (const Case& c : {Case{96000, 1, 0}, Case{100000, 1, 10}, Case{100000, 2, 266}, Case{-375, 1, 255},
                        Case{-1, 4, 1023}, Case{1e300, 1, 0}, Case{std::nan(""), 1, 0}}) {
    Store s;
    s.samplesPerStep = 375.0f;
    s.lengthInBars = c.bars;
    automation::syncTransport(s, true, c.time);
    EXPECT_TRUE(s.hostPlaying.load());
    EXPECT_EQ(s.currentStep, c.step) << c.time;
  }
}

TEST(AutomationPlayback, TwoBarLoopAt120BpmLastsFourSeconds) {
  Store s;
  automation::setSampleRate(s, 48000.0f);
  automation::setTempo(s, 120.0f);
  s.lengthInBars = 2;
  automation::syncTransport(s, true, 0.0);
  // Blocks of one step each: the step advances at the start of a block for
  // the samples of the blocks before it.
  for (int call = 1; call <= 513; ++call) {
    automation::processLanes(s, kLanes, 375);
    ASSERT_EQ(s.currentStep, static_cast<uint32_t>((call - 1) % 512)) << call;
  }
  // 512 steps of 375 samples: 192000 samples, four seconds at 48 kHz.
  EXPECT_FLOAT_EQ(automation::loopPhase(1, 2), 1.0f / 512.0f);
}

TEST(AutomationPlayback, ModWheelDepthMixesLaneAndControl) {
  std::atomic<float> source{0.2f};
  for (float depth : {0.0f, 0.5f, 1.0f}) {
    Store s;
    s.hostPlaying = true;
    s.lastHostPlaying = true;
    s.depth = depth;
    s.lanes[1].sourceValue = &source;
    s.lanes[1].hasData = true;
    s.lanes[1].justLoaded = true;
    s.lanes[1].values.fill(0.8f);
    automation::processLanes(s, kLanes, 64);
    // Depth 0.5 with source 0.2 and lane 0.8 gives 0.5; the lane keeps its data because a
    // just-loaded lane does not count as a moved control.
    EXPECT_FLOAT_EQ(s.lanes[1].outputValue, (1 - depth) * 0.2f + depth * 0.8f) << depth;
    EXPECT_TRUE(s.lanes[1].hasData);
  }
}

TEST(AutomationPlayback, MovingAControlDeletesItsLaneUnlessArmed) {
  for (bool armed : {false, true}) {
    std::atomic<float> source{0.2f};
    Store s;
    s.hostPlaying = true;
    s.recordArmed = armed;
    s.lanes[0].sourceValue = &source;
    s.lanes[0].hasData = true;
    s.lanes[0].values.fill(0.5f);
    automation::processLanes(s, kLanes, 64);  // first block sees the value change from 0
    // With recording armed the lane survives the move; otherwise its data is dropped.
    EXPECT_EQ(s.lanes[0].hasData, armed) << armed;
  }
}

TEST(AutomationPlayback, RecordingWritesEveryStepAndFillsTheRest) {
  std::atomic<float> twin{0.25f};
  Store s;
  s.samplesPerStep = 100.0f;
  s.hostPlaying = true;
  s.recordArmed = true;
  s.lanes[2].twinValue = &twin;
  s.recordingParameter[2] = true;
  s.currentStep = 100;
  s.recordStartStep[2] = 100;
  for (int block = 0; block < 50; ++block) {
    twin = 0.25f + 0.01f * static_cast<float>(block);
    automation::processLanes(s, kLanes, 100);
  }
  // Fifty blocks of one step each leave 49 recorded steps.
  EXPECT_EQ(s.lanes[2].recordedSteps, 49u);
  s.recordingParameter[2] = false;
  // Ending the recording at step 148 makes the next block fill the lane: the listed steps, across
  // the loop's wrap, all take step 148's value.
  s.recordEndStep[2] = 148;
  s.lanes[2].hasData = true;
  const float last = s.lanes[2].values[148];
  automation::processLanes(s, kLanes, 100);
  for (uint32_t i : {148u, 200u, 255u, 0u, 100u}) EXPECT_FLOAT_EQ(s.lanes[2].values[i], last) << i;
  // Step 100 + j is written in block j + 1.
  EXPECT_FLOAT_EQ(s.lanes[2].values[120], 0.25f + 0.01f * 21);
}

}  // namespace
