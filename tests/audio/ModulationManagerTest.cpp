// The LFOs on their own: rates, shapes, retrigger modes, fade-in, the XY mix
// and what the render publishes for the editor.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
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

using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

// What the framework's linear ramp gives for one block's LFO value: taken
// at once after a restart, glided to otherwise.
float rampedOutput(LinearRamp& r, bool& fresh, float value) {
  if (fresh)
    r.setCurrentAndTargetValue(value);
  else
    r.setTargetValue(value);
  fresh = false;
  r.skip(modulation::kBlockSize);
  return r.getNextValue();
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

// Each block's LFO value is glided to over 10 ms exactly as the framework's
// linear SmoothedValue glides (the render keeps its own ramps, the voices
// side by side): the same bits every block, through note starts, a fade-in
// and a rate change, at rates whose ramp outlasts a block, ends inside one
// or has no steps at all.
TEST(ModulationManager, OutputRampsMatchTheFrameworksSmoothedValue) {
  constexpr int kVoices = modulation::kNumVoices;
  constexpr int kSources = modulation::kNumSources;
  const ModSource sources[kSources] = {ModSource::Lfo1, ModSource::Lfo2, ModSource::Lfo3, ModSource::Lfo4};
  for (const double rate : {48000.0, 44100.0, 1000.0, 600.0, 50.0}) {
    ModulationManager m;
    const float hz[kSources] = {0.7f, 3.0f, 11.0f, 19.0f};
    for (int s = 0; s < kSources; ++s) {
      m.setFrequency(sources[s], hz[s]);
      m.setShape(sources[s], modulation::RampUp);
    }
    m.setFadeIn(ModSource::Lfo3, 0.05f);
    m.prepare(rate);
    LinearRamp reference[kVoices][kSources];
    bool fresh[kVoices][kSources];
    for (int v = 0; v < kVoices; ++v)
      for (int s = 0; s < kSources; ++s) {
        reference[v][s].reset(static_cast<int>(std::floor(rate * 0.01)));
        fresh[v][s] = true;
      }
    int mismatches = 0;
    for (int b = 0; b < 400; ++b) {
      if (b == 90 || b == 250) {
        const int voice = b == 90 ? 2 : 5;
        m.retrigger(voice);
        for (int s = 0; s < kSources; ++s) fresh[voice][s] = true;
      }
      if (b == 170) m.setFrequency(ModSource::Lfo4, 7.0f);
      m.process();
      for (int v = 0; v < kVoices; ++v)
        for (int s = 0; s < kSources; ++s) {
          const auto& shown = m.display(v, s);
          const float value = (2.0f * shown.phase.load() - 1.0f) * shown.fadeGain.load();
          const float expected = rampedOutput(reference[v][s], fresh[v][s], value);
          const float got = m.output(v, s);
          if (std::memcmp(&expected, &got, sizeof got) != 0 && ++mismatches <= 3)
            ADD_FAILURE() << "rate " << rate << " block " << b << " voice " << v << " LFO " << s + 1 << ": "
                          << got << " instead of " << expected;
        }
    }
    EXPECT_EQ(mismatches, 0) << "rate " << rate;
  }
}

// One LFO of one voice stepped alone, as the render stepped it voice by
// voice before the voices went side by side: what the rows must match.
struct LoneLfo {
  float phase = 0.0f;
  bool oneShotDone = false, wrapped = false;
  int fadeCounter = 0;
  float heldValue = 0.0f, sampleValue = 0.0f, nextSampleValue = 0.0f;
  uint64_t randomState = 42;

  float draw() {
    randomState = (randomState * 0x5DEECE66Dull + 0xBull) & ((uint64_t{1} << 48) - 1);
    const float u = static_cast<float>(static_cast<uint32_t>(randomState >> 16)) * (1.0f / 4294967296.0f);
    return (u < 0.99999988f ? u : 0.99999988f) * 2.0f - 1.0f;
  }
  void restart(float startPhase) {
    phase = startPhase;
    oneShotDone = wrapped = false;
    sampleValue = draw();
    fadeCounter = 0;
  }
  static float shape(int s, float p, float held) {
    switch (s) {
      case modulation::Triangle: return p < 0.5f ? 4.0f * p - 1.0f : 4.0f * (1.0f - p) - 1.0f;
      case modulation::RampUp: return 2.0f * p - 1.0f;
      case modulation::RampDown: return 1.0f - 2.0f * p;
      case modulation::Pulse: return p < 0.5f ? 1.0f : -1.0f;
      case modulation::SampleAndHold: return held;
      default: return std::sin(6.28318548f * p);
    }
  }
  // The value handed to the output ramp; the fade gain in `gain`.
  float step(int s, float increment, bool oneShot, float startPhase, int fadeSamples, float& gain) {
    if (!oneShotDone) {
      float p = phase + 12.0f * increment;
      if (p >= 1.0f) {
        p -= std::floor(p);
        wrapped = true;
        if (s == modulation::SampleAndHold) {
          sampleValue = nextSampleValue;
          nextSampleValue = draw();
        }
      }
      phase = p;
    }
    float value = shape(s, phase, sampleValue);
    if (oneShot && wrapped && phase >= startPhase && !oneShotDone) oneShotDone = true;
    if (oneShotDone)
      value = heldValue;
    else
      heldValue = value;
    gain = 1.0f;
    if (fadeSamples > 0 && fadeCounter < fadeSamples) {
      gain = static_cast<float>(fadeCounter) / static_cast<float>(fadeSamples);
      fadeCounter = fadeCounter + 12 < fadeSamples ? fadeCounter + 12 : fadeSamples;
    }
    return value * gain;
  }
};

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every shape in every retrigger mode, the voices at different phases and
// rates (note starts at different blocks, MPE on two voices' LFO 1), with
// fade-ins, a start phase, a rate change and rates of more than a cycle per
// block: each voice's phase, fade, sample-and-hold levels and output are the
// bits of that voice stepped alone.
TEST(ModulationManager, VoicesSideBySideMatchEachVoiceSteppedAlone) {
  constexpr int kVoices = modulation::kNumVoices;
  constexpr int kSources = modulation::kNumSources;
  const ModSource sources[kSources] = {ModSource::Lfo1, ModSource::Lfo2, ModSource::Lfo3, ModSource::Lfo4};
  const float hz[kSources] = {0.7f, 3.0f, 11.0f, 19.5f};
  const float fadeSeconds[kSources] = {0.0f, 0.05f, 0.0f, 0.4f};
  const float startPhases[kSources] = {0.0f, 0.0f, 0.6f, 0.25f};
  struct Case {
    int shape;
    int mode;
  };
  std::vector<Case> cases;
  for (int shape = modulation::Sine; shape <= modulation::SampleAndHold; ++shape)
    for (int mode : {modulation::ReTrig, modulation::OneShot, modulation::Free}) cases.push_back({shape, mode});
  for (const double rate : {48000.0, 100.0}) {
    for (const Case& c : cases) {
      ModulationManager m;
      for (int s = 0; s < kSources; ++s) {
        m.setFrequency(sources[s], hz[s]);
        m.setShape(sources[s], c.shape);
        m.setFadeIn(sources[s], fadeSeconds[s]);
        m.setPhase(sources[s], startPhases[s]);
        m.setRetrigger(sources[s], c.mode);
      }
      m.prepare(rate);
      const int rampSteps = static_cast<int>(std::floor(rate * 0.01));
      LoneLfo lone[kVoices][kSources];
      LinearRamp ramp[kVoices][kSources];
      bool fresh[kVoices][kSources];
      for (int s = 0; s < kSources; ++s)
        for (int v = 0; v < kVoices; ++v) {
          LoneLfo& l = lone[v][s];
          // Choosing "Free" restarted every voice once more.
          if (c.mode == modulation::Free) l.restart(startPhases[s]);
          l.restart(startPhases[s]);
          l.sampleValue = l.heldValue = l.draw();
          l.nextSampleValue = l.draw();
          ramp[v][s].reset(rampSteps);
          fresh[v][s] = true;
        }
      int mismatches = 0;
      for (int b = 0; b < 3000; ++b) {
        const int startVoice = b == 90 ? 2 : (b == 250 ? 5 : (b == 1234 ? 0 : -1));
        if (startVoice >= 0) {
          m.retrigger(startVoice);
          if (c.mode != modulation::Free)
            for (int s = 0; s < kSources; ++s) {
              lone[startVoice][s].restart(startPhases[s]);
              ramp[startVoice][s].setCurrentAndTargetValue(0.0f);
              fresh[startVoice][s] = true;
            }
        }
        m.setLfo1RateModulation(3, 0.5f);
        m.setLfo1RateModulation(6, b < 500 ? 0.0f : -0.3f);
        if (b == 1700) m.setFrequency(ModSource::Lfo4, 7.0f);
        m.process();
        for (int v = 0; v < kVoices; ++v)
          for (int s = 0; s < kSources; ++s) {
            LoneLfo& l = lone[v][s];
            float gain = 0.0f;
            const float value = l.step(c.shape, m.increment(v, s), c.mode == modulation::OneShot, startPhases[s],
                                       static_cast<int>(rate * static_cast<double>(fadeSeconds[s])), gain);
            const float expected = rampedOutput(ramp[v][s], fresh[v][s], value);
            const auto& shown = m.display(v, s);
            const bool same = sameBits(shown.phase.load(), l.phase) && sameBits(shown.fadeGain.load(), gain) &&
                              sameBits(shown.sampleValue.load(), l.sampleValue) &&
                              sameBits(shown.nextSampleValue.load(), l.nextSampleValue) &&
                              sameBits(m.output(v, s), expected);
            if (!same && ++mismatches <= 3)
              ADD_FAILURE() << "rate " << rate << " shape " << c.shape << " mode " << c.mode << " block " << b
                            << " voice " << v << " LFO " << s + 1 << ": phase " << shown.phase.load() << " / "
                            << l.phase << ", output " << m.output(v, s) << " / " << expected;
          }
      }
      EXPECT_EQ(mismatches, 0) << "rate " << rate << " shape " << c.shape << " mode " << c.mode;
    }
  }
}

// The render hands over LFO 1's rate offsets of all voices in one call: it
// must leave every voice where eight calls in voice order leave it, while
// voices start and stop, the MPE values move and the rate settings change.
TEST(ModulationManager, RateOffsetsOfAllVoicesMatchOneCallPerVoice) {
  struct Case {
    const char* name;
    bool sync;
    float hz;
    int syncFromBlock;  // sync switched over from this block on (-1: never)
  };
  const Case cases[] = {
      {"free 2 Hz", false, 2.0f, -1},
      {"synced 1/4", true, 1.0f, -1},
      {"free, synced from block 300", false, 6.0f, 300},
      {"synced, free from block 200", true, 0.5f, 200},
  };
  constexpr int kVoices = modulation::kNumVoices;
  for (const Case& c : cases) {
    ModulationManager together, oneByOne;
    for (ModulationManager* m : {&together, &oneByOne}) {
      m->setFrequency(ModSource::Lfo1, c.hz);
      m->setSync(ModSource::Lfo1, c.sync);
      m->setSyncFraction(ModSource::Lfo1, 9);
      m->setShape(ModSource::Lfo1, modulation::Triangle);
      m->prepare(kRate);
      m->setTempo(120.0f);
    }
    int mismatches = 0;
    for (int b = 0; b < 600; ++b) {
      float amounts[kVoices];
      for (int v = 0; v < kVoices; ++v) {
        // Each voice its own value; voice 2 idle (0) until block 150, voice 5
        // idle from block 400, voice 7 held; the rest move every block.
        const float moving = std::sin(0.01f * static_cast<float>(b * (v + 1))) * (v % 2 == 0 ? 1.0f : -0.7f);
        amounts[v] = v == 7 ? 0.25f : moving;
        if ((v == 2 && b < 150) || (v == 5 && b >= 400)) amounts[v] = 0.0f;
      }
      if (b == 100) amounts[4] = 1.0f;
      if (b == 101) amounts[4] = -1.0f;
      if (b == c.syncFromBlock)
        for (ModulationManager* m : {&together, &oneByOne}) m->setSync(ModSource::Lfo1, !c.sync);
      if (b == 450)
        for (ModulationManager* m : {&together, &oneByOne}) m->setFrequency(ModSource::Lfo1, 0.75f * c.hz);
      if (b == 90) {
        together.retrigger(3);
        oneByOne.retrigger(3);
      }
      together.setLfo1RateModulations(amounts);
      for (int v = 0; v < kVoices; ++v) oneByOne.setLfo1RateModulation(v, amounts[v]);
      together.process();
      oneByOne.process();
      for (int v = 0; v < kVoices; ++v) {
        const bool same = sameBits(together.increment(v, 0), oneByOne.increment(v, 0)) &&
                          sameBits(together.output(v, 0), oneByOne.output(v, 0)) &&
                          sameBits(together.display(v, 0).phase.load(), oneByOne.display(v, 0).phase.load());
        if (!same && ++mismatches <= 3)
          ADD_FAILURE() << c.name << ", block " << b << ", voice " << v << ": increment "
                        << together.increment(v, 0) << " / " << oneByOne.increment(v, 0);
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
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
