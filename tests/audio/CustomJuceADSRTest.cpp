/*
 * Checks CustomJuceADSR against hand-worked levels and stage changes, mostly at 100 Hz so that one
 * second is 100 getNextSample calls, and checks ActiveVoiceList removal. Each test builds
 * envelopes with MakeEnvelope, which sets the rate before the parameters. It drives them with
 * noteOn, Step and noteOff and reads getState and getLevel. FillEqualsSampleBySample runs two
 * identical envelopes side by side, one through fill and one sample by sample, and compares them
 * bit for bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/ActiveVoiceList.h"
#include "audio/CustomJuceADSR.h"

namespace {

using P = CustomJuceADSR::Parameters;

// Envelope at 100 Hz so that a 1 s stage is 100 steps of 0.01.
CustomJuceADSR MakeEnvelope(const P& p, double rate = 100.0) {
  CustomJuceADSR env;
  env.setSampleRate(rate);
  env.setParameters(p);
  return env;
}

void Step(CustomJuceADSR& env, int n) {
  for (int i = 0; i < n; ++i) env.getNextSample();
}

TEST(CustomJuceADSR, HalfwayThroughDecayAndRelease) {
  // kHalf is the fraction of the gap to the target expected to remain after 50 of 100 steps. For
  // sustain 0.4 the decay check expects 0.4 + 0.2596 × 0.6 ≈ 0.5558, and the release check expects
  // 0.2596 × 0.4 ≈ 0.1038.
  const float kHalf = 1.0f - std::log10(5.5f);  // 0.2596
  for (float sustain : {0.0f, 0.4f, 0.75f}) {
    auto env = MakeEnvelope({0.0f, 1.0f, sustain, 1.0f});
    env.noteOn();
    EXPECT_EQ(env.getState(), CustomJuceADSR::Decay) << "zero attack starts in decay";
    Step(env, 50);
    EXPECT_NEAR(env.getLevel(), sustain + kHalf * (1.0f - sustain), 1e-4f) << "sustain " << sustain;
    // 50 + 60 = 110 steps outlast the 100-step decay, so the level must sit exactly on sustain.
    // The release below works the same way and must end in Idle at exactly 0.
    Step(env, 60);
    EXPECT_EQ(env.getState(), CustomJuceADSR::Sustain);
    EXPECT_FLOAT_EQ(env.getLevel(), sustain);
    env.noteOff(true);
    Step(env, 50);
    EXPECT_NEAR(env.getLevel(), kHalf * sustain, 1e-4f) << "release from " << sustain;
    Step(env, 60);
    EXPECT_TRUE(env.isIdle());
    EXPECT_EQ(env.getLevel(), 0.0f);
  }
}

TEST(CustomJuceADSR, AttackRisesLinearlyFromTheCurrentLevel) {
  // Reach 0.4 through a zero-time sustain, then retrigger with a 1 s attack at 48 kHz.
  auto env = MakeEnvelope({0.0f, 0.0f, 0.4f, 0.1f}, 48000.0);
  env.noteOn();
  EXPECT_EQ(env.getState(), CustomJuceADSR::Sustain);
  EXPECT_FLOAT_EQ(env.getLevel(), 0.4f);
  // A 1 s attack at 48 kHz spans 48000 steps, so retriggering from 0.4 should climb 0.6 / 48000
  // per step, e.g. to 0.7 after 24000 steps.
  env.setParameters({1.0f, 0.1f, 0.4f, 0.1f});
  env.noteOn();
  ASSERT_EQ(env.getState(), CustomJuceADSR::Attack);
  int steps = 0;
  float previous = 0.4f;
  bool linear = true;
  // The 50000 cap ends the loop if Attack never finishes. The linear check skips the sample on
  // which the state leaves Attack.
  while (env.getState() == CustomJuceADSR::Attack && steps < 50000) {
    const float level = env.getNextSample();
    ++steps;
    if (env.getState() == CustomJuceADSR::Attack &&
        std::fabs(level - (0.4f + 0.6f * static_cast<float>(steps) / 48000.0f)) > 1e-3f)
      linear = false;
    EXPECT_GE(level, previous);
    previous = level;
  }
  EXPECT_TRUE(linear);
  EXPECT_NEAR(steps, 48000, 48) << "single-precision phase may arrive a little early";
  EXPECT_EQ(env.getLevel(), 1.0f);
}

TEST(CustomJuceADSR, NoteOffCases) {
  struct Case {
    const char* name;
    P p;
    int stepsBeforeOff;
    bool allowRelease;
    int expectedState;
  };
  const Case cases[] = {
      {"release from attack", {1.0f, 1.0f, 0.5f, 1.0f}, 30, true, CustomJuceADSR::Release},
      {"no release allowed", {1.0f, 1.0f, 0.5f, 1.0f}, 30, false, CustomJuceADSR::Idle},
      {"release time zero", {1.0f, 1.0f, 0.5f, 0.0f}, 30, true, CustomJuceADSR::Idle},
  };
  for (const auto& c : cases) {
    tevra::ActiveVoiceList list;
    list.append(3);
    auto env = MakeEnvelope(c.p);
    // Voice 3 is the list's only entry, so list.size() shows whether the envelope removed its
    // voice on going idle.
    env.bindActiveVoiceList(&list, 3);
    env.noteOn();
    Step(env, c.stepsBeforeOff);
    const float levelAtOff = env.getLevel();
    env.noteOff(c.allowRelease);
    EXPECT_EQ(env.getState(), c.expectedState) << c.name;
    if (c.expectedState == CustomJuceADSR::Idle) {
      EXPECT_EQ(env.getLevel(), 0.0f) << c.name;
      EXPECT_EQ(list.size(), 0) << c.name << ": voice leaves the list";
    } else {
      EXPECT_EQ(list.size(), 1) << c.name;
      // Release starts at the level reached; a second noteOff does not restart it.
      Step(env, 10);
      const float mid = env.getLevel();
      EXPECT_LT(mid, levelAtOff) << c.name;
      env.noteOff(true);
      EXPECT_EQ(env.getLevel(), mid) << c.name;
      Step(env, 1);
      EXPECT_LT(env.getLevel(), mid) << c.name;
      Step(env, 100);
      EXPECT_TRUE(env.isIdle()) << c.name;
      EXPECT_EQ(list.size(), 0) << c.name;
    }
  }
}

TEST(CustomJuceADSR, RaisingSustainAboveLevelEndsDecay) {
  auto env = MakeEnvelope({0.0f, 1.0f, 0.2f, 1.0f});
  env.noteOn();
  Step(env, 50);  // level ~0.41
  // Raising sustain to 0.6, above the current level of about 0.41, is expected to end the decay at
  // once and hold 0.6 from the next sample.
  env.setParameters({0.0f, 1.0f, 0.6f, 1.0f});
  EXPECT_EQ(env.getState(), CustomJuceADSR::Sustain);
  EXPECT_FLOAT_EQ(env.getNextSample(), 0.6f);
}

TEST(CustomJuceADSR, RatesFollowTheRateOnlyThroughChangedParameters) {
  auto env = MakeEnvelope({1.0f, 1.0f, 0.5f, 1.0f}, 100.0);
  // The rates were computed at 100 Hz. Changing the rate alone and then passing equal parameters
  // should leave them, so the 1 s attack still takes 100 steps and is over after 102.
  env.setSampleRate(200.0);
  env.setParameters({1.0f, 1.0f, 0.5f, 1.0f});  // unchanged: old attack rate stays
  env.noteOn();
  Step(env, 102);
  EXPECT_NE(env.getState(), CustomJuceADSR::Attack) << "attack kept its 100-step rate";
  Step(env, 200);
  env.noteOff(true);  // release rate now taken at 200 Hz
  // The 1 s release was set up at 200 Hz and takes 200 steps, so it is still running after 150 and
  // over after 205.
  Step(env, 150);
  EXPECT_FALSE(env.isIdle());
  Step(env, 55);
  EXPECT_TRUE(env.isIdle());

  // A changed parameter set recomputes the rates at 200 Hz, so the 1 s attack now takes 200 steps
  // and is still running after 150.
  env.setParameters({1.0f, 1.0f, 0.5f, 2.0f});  // changed: rates for 200 Hz
  env.setParameters({1.0f, 1.0f, 0.5f, 1.0f});
  env.noteOn();
  Step(env, 150);
  EXPECT_EQ(env.getState(), CustomJuceADSR::Attack);
}

// Compares floats by their bit patterns, so a signed zero or a difference in the last bit shows as
// a mismatch.
uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

// fill gives the levels of as many getNextSample calls to the bit, and leaves
// the envelope where they leave it, whatever the stage and wherever it ends.
TEST(CustomJuceADSR, FillEqualsSampleBySample) {
  struct Row {
    const char* name;
    P p;
    int offAfter;    // steps after the note-on before the note-off
    int n;           // levels per fill
  };
  const Row rows[] = {
      {"decay ends inside a block", {0.0f, 0.05f, 0.3f, 0.2f}, 400, 24},
      {"attack, decay, sustain", {0.01f, 0.02f, 0.6f, 0.01f}, 2000, 24},
      {"release to idle", {0.001f, 0.001f, 0.8f, 0.013f}, 200, 24},
      {"odd fills", {0.003f, 0.011f, 0.25f, 0.007f}, 700, 5},
      {"long fills", {0.0f, 0.004f, 0.0f, 0.004f}, 150, 77},
      {"one at a time", {0.002f, 0.003f, 0.5f, 0.002f}, 300, 1},
  };
  for (const auto& row : rows) {
    CustomJuceADSR a = MakeEnvelope(row.p, 48000.0), b = MakeEnvelope(row.p, 48000.0);
    a.noteOn();
    b.noteOn();
    std::vector<float> levels(static_cast<size_t>(row.n));
    for (int at = 0; at < 5000; at += row.n) {
      // The note-off goes in before the fill of the block that contains offAfter, on both
      // envelopes, so both take it at the same sample index.
      if (at >= row.offAfter && at < row.offAfter + row.n) {
        a.noteOff(true);
        b.noteOff(true);
      }
      a.fill(levels.data(), row.n);
      for (int i = 0; i < row.n; ++i)
        ASSERT_EQ(Bits(levels[static_cast<size_t>(i)]), Bits(b.getNextSample())) << row.name << " at " << at + i;
      ASSERT_EQ(a.getState(), b.getState()) << row.name << " at " << at;
      ASSERT_EQ(Bits(a.getLevel()), Bits(b.getLevel())) << row.name << " at " << at;
    }
  }
}

TEST(ActiveVoiceList, RemoveClosesTheGap) {
  struct Case {
    std::vector<int> before;
    int remove;
    std::vector<int> after;
  };
  const Case cases[] = {
      {{5, 3, 1}, 3, {5, 1}},
      {{5, 3, 1}, 5, {3, 1}},
      {{5, 3, 1}, 1, {5, 3}},
      {{5, 3, 1}, 7, {5, 3, 1}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 7, {0, 1, 2, 3, 4, 5, 6}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 0, {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    tevra::ActiveVoiceList list;
    for (int v : c.before) list.append(v);
    list.remove(c.remove);
    ASSERT_EQ(list.size(), static_cast<int>(c.after.size())) << "remove " << c.remove;
    // The cases remove a middle, first and last entry, a value not in the list (no change) and
    // both ends of an eight-entry list. Slots past size() must read -1.
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(list.at(i), i < static_cast<int>(c.after.size()) ? c.after[static_cast<size_t>(i)] : -1)
          << "remove " << c.remove << " entry " << i;
  }
}

}  // namespace
