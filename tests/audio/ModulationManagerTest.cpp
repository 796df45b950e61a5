// The LFOs on their own: rates, shapes, retrigger modes, fade-in, the XY mix
// and what the render publishes for the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/ModulationManager.h"

namespace {

using tevra::modulation::ModSource;
using tevra::modulation::ModulationManager;
namespace modulation = tevra::modulation;

constexpr double kRate = 48000.0;

void runBlocks(ModulationManager& m, int blocks) {
  for (int b = 0; b < blocks; ++b) m.process();
}

TEST(ModulationManager, RateRuleFreeSyncedAndMpe) {
  struct Case {
    const char* name;
    bool sync;
    int fraction;  // "LFO n Sync Fraction" index
    float hz;
    float tempo;
    float mpe;  // LFO 1 rate modulation of voice 3
    float expectedHz;
    float otherVoicesHz;
  };
  const Case cases[] = {
      {"synced 1/4 at 120 BPM", true, 9, 1.0f, 120.0f, 0.0f, 2.0f, 2.0f},
      {"synced 8 at 120 BPM", true, 0, 1.0f, 120.0f, 0.0f, 0.0625f, 0.0625f},
      {"synced 1/16 at 90 BPM", true, 15, 1.0f, 90.0f, 0.0f, 6.0f, 6.0f},
      {"synced 1/4, MPE +1 multiplies by 8", true, 9, 1.0f, 120.0f, 1.0f, 16.0f, 2.0f},
      {"synced 1/4, MPE -1 divides by 4", true, 9, 1.0f, 120.0f, -1.0f, 0.5f, 2.0f},
      {"free 3 Hz", false, 9, 3.0f, 120.0f, 0.0f, 3.0f, 3.0f},
      {"free 15 Hz, MPE +1 stops at 20 Hz", false, 9, 15.0f, 120.0f, 1.0f, 20.0f, 15.0f},
      {"free 0.02 Hz, MPE -1 stays at 0.02 Hz", false, 9, 0.02f, 120.0f, -1.0f, 0.02f, 0.02f},
      {"free 5 Hz, MPE +0.5 adds 9 Hz", false, 9, 5.0f, 120.0f, 0.5f, 14.0f, 5.0f},
  };
  for (const auto& c : cases) {
    ModulationManager m;
    m.setFrequency(ModSource::Lfo1, c.hz);
    m.setSync(ModSource::Lfo1, c.sync);
    m.setSyncFraction(ModSource::Lfo1, c.fraction);
    m.prepare(kRate);
    m.setTempo(c.tempo);
    m.setLfo1RateModulation(3, c.mpe);
    EXPECT_NEAR(m.increment(3, 0) * kRate, c.expectedHz, c.expectedHz * 1e-5) << c.name;
    EXPECT_NEAR(m.increment(2, 0) * kRate, c.otherVoicesHz, c.otherVoicesHz * 1e-5) << c.name;
  }
}

// At 2 Hz the phase comes back to its start every 0.5 s: every 2000 blocks of 12.
TEST(ModulationManager, SyncedQuarterAt120BpmCyclesTwiceASecond) {
  ModulationManager m;
  m.setSync(ModSource::Lfo2, true);
  m.setSyncFraction(ModSource::Lfo2, 9);
  m.setShape(ModSource::Lfo2, modulation::RampUp);
  m.prepare(kRate);
  m.setTempo(120.0f);
  std::vector<int> wraps;
  float previous = m.display(0, 1).phase.load();
  for (int b = 1; b <= 4100; ++b) {
    m.process();
    const float phase = m.display(0, 1).phase.load();
    if (phase < previous) wraps.push_back(b);
    previous = phase;
  }
  ASSERT_EQ(wraps.size(), 2u);
  EXPECT_NEAR(wraps[0], 2000, 1);
  EXPECT_NEAR(wraps[1], 4000, 1);
}

TEST(ModulationManager, ShapesAtTheirStartPhase) {
  struct Case {
    int shape;
    float phase;
    float expected;
  };
  const Case cases[] = {
      {modulation::Sine, 0.25f, 1.0f},      {modulation::Sine, 0.75f, -1.0f},
      {modulation::Triangle, 0.0f, -1.0f},  {modulation::Triangle, 0.5f, 1.0f},
      {modulation::Triangle, 0.25f, 0.0f},  {modulation::RampUp, 0.25f, -0.5f},
      {modulation::RampDown, 0.25f, 0.5f},  {modulation::Pulse, 0.25f, 1.0f},
      {modulation::Pulse, 0.75f, -1.0f},    {99, 0.25f, 1.0f},  // unknown shapes are sines
  };
  for (const auto& c : cases) {
    ModulationManager m;
    m.setFrequency(ModSource::Lfo3, 0.02f);  // barely moves in one block
    m.setShape(ModSource::Lfo3, c.shape);
    m.setPhase(ModSource::Lfo3, c.phase);
    m.prepare(kRate);
    m.process();  // the first value after a restart is taken unsmoothed
    EXPECT_NEAR(m.output(5, 2), c.expected, 1e-3f) << "shape " << c.shape << " at " << c.phase;
  }
}

// A sample-and-hold level changes only when a cycle starts, and the level it
// moves to is the one shown as "next" before.
TEST(ModulationManager, SampleAndHoldStepsAtCycleStarts) {
  ModulationManager m;
  m.setShape(ModSource::Lfo1, modulation::SampleAndHold);
  m.setFrequency(ModSource::Lfo1, 10.0f);  // 400 blocks per cycle at 48 kHz
  m.prepare(kRate);
  m.process();
  int changes = 0;
  float held = m.display(1, 0).sampleValue.load();
  float next = m.display(1, 0).nextSampleValue.load();
  float previousPhase = m.display(1, 0).phase.load();
  for (int b = 0; b < 4000; ++b) {
    m.process();
    const auto& shown = m.display(1, 0);
    const bool wrapped = shown.phase.load() < previousPhase;
    previousPhase = shown.phase.load();
    if (shown.sampleValue.load() != held) {
      ++changes;
      EXPECT_TRUE(wrapped) << "block " << b;
      EXPECT_EQ(shown.sampleValue.load(), next) << "block " << b;
    }
    held = shown.sampleValue.load();
    next = shown.nextSampleValue.load();
    EXPECT_GE(held, -1.0f);
    EXPECT_LE(held, 1.0f);
  }
  EXPECT_GE(changes, 9);
  EXPECT_LE(changes, 10);
}

// "1Shot" from 0.25 on a rising ramp: up to about +1, around, on to 0.25,
// then frozen at the value of the block before, just under -0.5.
TEST(ModulationManager, OneShotFreezesOneBlockBeforeItsStartPhase) {
  ModulationManager m;
  m.setShape(ModSource::Lfo1, modulation::RampUp);
  m.setPhase(ModSource::Lfo1, 0.25f);
  m.setRetrigger(ModSource::Lfo1, modulation::OneShot);
  m.setFrequency(ModSource::Lfo1, 1.0f);  // 4000 blocks per cycle
  m.prepare(kRate);
  m.retrigger(0);
  float highest = -2.0f;
  for (int b = 0; b < 4400; ++b) {
    m.process();
    highest = std::max(highest, m.output(0, 0));
  }
  const float frozen = m.output(0, 0);
  EXPECT_GT(highest, 0.97f);
  EXPECT_LT(frozen, -0.5f);
  EXPECT_GT(frozen, -0.501f);
  runBlocks(m, 500);
  EXPECT_EQ(m.output(0, 0), frozen);
  // A note start sets it off again.
  m.retrigger(0);
  runBlocks(m, 100);
  const float early = m.output(0, 0);
  runBlocks(m, 100);
  EXPECT_GT(m.output(0, 0), early);
}

TEST(ModulationManager, ChangingThePhaseShiftsARunningLfo) {
  ModulationManager m;
  m.setFrequency(ModSource::Lfo4, 1.0f);
  m.prepare(kRate);
  runBlocks(m, 300);
  const float before = m.display(2, 3).phase.load();
  m.setPhase(ModSource::Lfo4, 0.5f);
  m.process();
  const float after = m.display(2, 3).phase.load();
  const float step = m.increment(2, 3) * 12.0f;
  EXPECT_NEAR(after, std::fmod(before + 0.5f + step, 1.0f), 1e-5f);
}

// Selecting "Free" restarts all eight copies at the start phase; "ReTrig"
// restarts one voice's copy at its note start; "Free" ignores note starts.
TEST(ModulationManager, RetriggerModes) {
  ModulationManager m;
  m.setPhase(ModSource::Lfo2, 0.1f);
  m.setFrequency(ModSource::Lfo2, 1.0f);
  m.prepare(kRate);
  runBlocks(m, 700);
  m.retrigger(4);
  m.process();
  const float step = m.increment(4, 1) * 12.0f;
  EXPECT_NEAR(m.display(4, 1).phase.load(), 0.1f + step, 1e-5f);
  EXPECT_GT(std::fabs(m.display(3, 1).phase.load() - (0.1f + step)), 0.1f);

  m.setRetrigger(ModSource::Lfo2, modulation::Free);
  m.process();
  for (int v = 0; v < modulation::kNumVoices; ++v)
    EXPECT_NEAR(m.display(v, 1).phase.load(), 0.1f + step, 1e-5f) << "voice " << v;
  runBlocks(m, 100);
  const float running = m.display(4, 1).phase.load();
  m.retrigger(4);
  m.process();
  EXPECT_NEAR(m.display(4, 1).phase.load(), running + step, 1e-5f);
}

// 1 s of fade-in at 48 kHz: a straight line over 4000 blocks after each restart.
TEST(ModulationManager, FadeInRisesLinearlyAfterEachNoteStart) {
  ModulationManager m;
  m.setFadeIn(ModSource::Lfo1, 1.0f);
  m.prepare(kRate);
  m.retrigger(0);
  struct Point {
    int blocks;
    float gain;
  };
  const Point points[] = {{1, 0.0f}, {1001, 0.25f}, {2001, 0.5f}, {4000, 0.99975f}, {4001, 1.0f}, {5000, 1.0f}};
  int done = 0;
  for (const auto& p : points) {
    runBlocks(m, p.blocks - done);
    done = p.blocks;
    EXPECT_NEAR(m.display(0, 0).fadeGain.load(), p.gain, 1e-6f) << "after " << p.blocks << " blocks";
  }
  m.retrigger(0);
  m.process();
  EXPECT_EQ(m.display(0, 0).fadeGain.load(), 0.0f);
}

TEST(ModulationManager, XYWeightsAtCornersCentreAndWithLfosOff) {
  const float cx[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float cy[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  struct Case {
    const char* name;
    float x, y;
    bool enabled[4];
    float expected[4];
  };
  const Case cases[] = {
      {"on LFO 1's corner", 0.0f, 1.0f, {true, true, true, true}, {0.99932f, 0.000335f, 0.000335f, 0.0000122f}},
      {"on LFO 4's corner", 1.0f, 0.0f, {true, true, true, true}, {0.0000122f, 0.000335f, 0.000335f, 0.99932f}},
      {"in the centre", 0.5f, 0.5f, {true, true, true, true}, {0.25f, 0.25f, 0.25f, 0.25f}},
      {"only LFO 1, far away", 1.0f, 0.0f, {true, false, false, false}, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"LFOs 2 and 3 in the centre", 0.5f, 0.5f, {false, true, true, false}, {0.0f, 0.5f, 0.5f, 0.0f}},
      {"none enabled", 0.3f, 0.6f, {false, false, false, false}, {0.0f, 0.0f, 0.0f, 0.0f}},
  };
  for (const auto& c : cases) {
    float w[4];
    modulation::xyWeights(c.x, c.y, c.enabled, cx, cy, w);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(w[i], c.expected[i], 2e-5f) << c.name << ", LFO " << i + 1;
  }
}

// A pad's memo gives the bits a fresh computation gives at every step: when
// only the enabled set changes, when the position changes by its sign of
// zero only, and when it returns to an earlier position.
TEST(ModulationManager, XYWeightMemoMatchesFreshWeightsEveryStep) {
  const float cx[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  const float cy[4] = {1.0f, 1.0f, 0.0f, 0.0f};
  struct Step {
    float x, y;
    bool enabled[4];
  };
  const Step steps[] = {
      {0.3f, 0.6f, {true, true, true, true}},   {0.3f, 0.6f, {true, true, true, true}},
      {0.3f, 0.6f, {true, false, true, true}},  {0.3f, 0.6f, {false, false, false, false}},
      {0.0f, 0.6f, {true, true, false, true}},  {-0.0f, 0.6f, {true, true, false, true}},
      {-0.0f, 0.25f, {true, true, false, true}}, {0.3f, 0.6f, {true, true, true, true}},
  };
  modulation::XyWeightMemo memo;
  int k = 0;
  for (const auto& s : steps) {
    float fresh[4];
    modulation::xyWeights(s.x, s.y, s.enabled, cx, cy, fresh);
    const float* w = memo.weights(s.x, s.y, s.enabled, cx, cy);
    EXPECT_EQ(std::memcmp(w, fresh, sizeof(fresh)), 0) << "step " << k;
    ++k;
  }
}

// Depth = weight x amount; a destination with amount 0 is inactive; a
// voice's value is the weighted sum of its own LFOs.
TEST(ModulationManager, DestinationsSumTheirVoicesLfos) {
  ModulationManager m;
  for (int s = 0; s < 4; ++s) {
    m.setShape(static_cast<ModSource>(s), modulation::Pulse);
    m.setFrequency(static_cast<ModSource>(s), 0.02f);
  }
  m.setPhase(ModSource::Lfo2, 0.6f);  // pulse -1; the others +1
  m.setAmount(0, 12.0f);
  m.setAmount(5, 0.5f);
  m.prepare(kRate);
  float weights[modulation::kNumDestinations][4] = {};
  for (auto& row : weights) row[0] = row[1] = 0.5f;
  m.mix(weights);
  m.process();
  tevra::VoiceModulation::Lfo out[modulation::kNumDestinations];
  m.fill(6, out);
  EXPECT_TRUE(out[0].active);
  EXPECT_NEAR(out[0].value, 0.0f, 1e-6f);  // 6 x (+1) + 6 x (-1)
  EXPECT_TRUE(out[5].active);
  for (int d = 1; d < 5; ++d) {
    EXPECT_FALSE(out[d].active) << d;
    EXPECT_EQ(out[d].value, 0.0f) << d;
  }
  EXPECT_FLOAT_EQ(m.depth(0, 1), 6.0f);

  for (auto& row : weights) row[1] = 0.0f;  // LFO 2 out of the mix
  m.mix(weights);
  m.fill(6, out);
  EXPECT_NEAR(out[0].value, 6.0f, 1e-5f);
  EXPECT_NEAR(out[5].value, 0.25f, 1e-6f);
}

}  // namespace
