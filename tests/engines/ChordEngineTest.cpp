#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ChordEngine.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "WavetableWaves.h"
#include "dsplib/Pitch.h"

using osc::ChordEngine;

// Five slots of amplitude 0.25 and aux three times the root slots keep
// held notes within 1; the wavetable oscillators differentiate their scan
// too, scaled by 1 / frequency, so controls moving at notes of a fraction of
// a hertz give transients of tens (see MusicalRangeStaysNearFullScale).
QUORVEX_STANDARD_ENGINE_TESTS(ChordEngine, 100.0f)

namespace {

using Rig = enginetest::Rig<ChordEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

// Morph at which the registration is row 0 (square at the note) and no slot
// has begun to change over to its wavetable oscillator.
constexpr float kSquareMorph = 0.467f;

}  // namespace

TEST(ChordEngine, ScansTheFifteenWavesOfTheChain) {
  const int chain[] = {177, 182, 180, 48, 49, 50, 55, 167, 166, 165, 164, 163, 162, 161, 160};
  for (int k = 0; k < 15; ++k) EXPECT_EQ(osc::wavetable[k], osc::BuiltInWave(chain[k])) << k;
}

TEST(ChordEngine, RootSquareTwoOctavesDownOnAux) {
  // Chord 0 and timbre 0: every note two octaves down; the root sits in
  // slot 0 (and at amplitude 0 in slot 4). Registration row 0 turns each
  // slot into a square of amplitude 0.25, so aux is a square of 0.75.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig(rate);
    const auto p = Params(69.0f, 0.0f, kSquareMorph, 0.0f);
    RenderBlocks(rig, p, 300);
    const auto r = RenderBlocks(rig, p, static_cast<int>(rate) / 12);
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.aux, rate), 441.17 * 0.998 * 0.25, 0.05)
        << rate;
    EXPECT_NEAR(enginetest::Rms(r.aux.data(), r.aux.size()), 0.75f, 0.02f) << rate;
  }
}

TEST(ChordEngine, LowerMorphPlaysDivideDownUpperMorphWavetables) {
  struct Case { const char* name; float morph; bool wavetable[5]; bool divide_down[5]; };
  // Changeover thresholds per slot: 0.55, 0.47, 0.49, 0.51, 0.53 (+ 0.02).
  const Case cases[] = {
      {"below 0.47", 0.4f, {false, false, false, false, false}, {true, true, true, true, true}},
      {"0.5: slots 1 and 2 changing", 0.5f, {false, true, true, false, false},
       {true, false, true, true, true}},
      {"above 0.57", 0.8f, {true, true, true, true, true}, {false, false, false, false, false}},
  };
  for (const auto& c : cases) {
    Rig rig;
    const auto p = Params(50.0f, 0.3f, c.morph, 0.5f);
    RenderBlocks(rig, p, 400);
    float wt[5], dd[5];
    for (int k = 0; k < 5; ++k) {
      wt[k] = rig.engine.wavetable_oscillator(k).phase();
      dd[k] = rig.engine.divide_down(k).master_phase();
    }
    RenderBlocks(rig, p, 7);
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(rig.engine.wavetable_oscillator(k).phase() != wt[k], c.wavetable[k])
          << c.name << " wavetable slot " << k;
      EXPECT_EQ(rig.engine.divide_down(k).master_phase() != dd[k], c.divide_down[k])
          << c.name << " divide-down slot " << k;
    }
  }
}

TEST(ChordEngine, AuxIsThreeTimesTheRootSlotsAndMainHoldsAll) {
  // Chord 4 (minor seventh): aux is the root alone; main - aux / 3 leaves the
  // other slots, three squares a minor third, fifth and seventh up.
  Rig rig;
  const auto p = Params(48.0f, 0.0f, kSquareMorph, 4.5f / 11.22f);
  RenderBlocks(rig, p, 300);
  EXPECT_EQ(rig.engine.chords().chord(), 4);
  const auto r = RenderBlocks(rig, p, 400);
  const double f0 = dsplib::NoteToCyclesPerSample(48.0f, 48000.0f) * 0.998 * 0.25 * 48000.0;
  EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.aux, 48000.0), f0, 0.01 * f0);
  std::vector<float> others(r.out.size());
  for (size_t i = 0; i < others.size(); ++i) others[i] = r.out[i] - r.aux[i] / 3.0f;
  // Three squares of 0.25 sum to a signal of RMS above 0.25.
  EXPECT_GT(enginetest::Rms(others.data(), others.size()), 0.3f);
}

TEST(ChordEngine, HighVoicesSilenceTheirDivideDownPart) {
  // At f >= 1/8 a slot's divide-down part stops; the wavetable part is
  // clamped to 0.25 and keeps playing.
  Rig rig(22050.0f);
  const auto low_morph = Params(119.0f, 1.0f, 0.2f, 1.0f);
  RenderBlocks(rig, low_morph, 200);
  const auto r = RenderBlocks(rig, low_morph, 50);
  EXPECT_EQ(enginetest::Rms(r.out.data(), r.out.size()), 0.0f);
  const auto high_morph = Params(119.0f, 1.0f, 1.0f, 1.0f);
  RenderBlocks(rig, high_morph, 200);
  const auto w = RenderBlocks(rig, high_morph, 50);
  for (float v : w.out) ASSERT_TRUE(std::isfinite(v));
}

TEST(ChordEngine, ResetKeepsTheOscillatorsRunning) {
  Rig rig;
  RenderBlocks(rig, Params(50.0f, 0.4f, 0.3f, 0.2f), 50);
  const float phase = rig.engine.divide_down(0).master_phase();
  rig.engine.Reset();
  EXPECT_EQ(rig.engine.divide_down(0).master_phase(), phase);
}

TEST(ChordWavetableOscillator, FirstBlockStartsWithoutAClick) {
  // A fresh oscillator starts from the first wave's value at phase 0; from 0
  // its first difference would be the whole running sum, a click of about
  // full scale even while the amplitude ramps up from 0.
  for (float f : {0.0005f, 0.005f, 0.05f}) {
    osc::ChordWavetableOscillator oscillator;
    oscillator.Init();
    std::vector<float> x;
    float block[12];
    for (int b = 0; b < 400; ++b) {
      std::fill(block, block + 12, 0.0f);
      oscillator.Render(f, 1.0f, 0.0f, block, 12);
      x.insert(x.end(), block, block + 12);
    }
    float first = 0.0f, later = 0.0f;
    for (size_t i = 0; i < x.size(); ++i)
      (i < 12 ? first : later) = std::max(i < 12 ? first : later, std::fabs(x[i]));
    EXPECT_GT(later, 0.5f) << f;
    EXPECT_LE(first, later) << f;
  }
}

TEST(ChordEngine, MusicalRangeStaysNearFullScale) {
  struct Case { float pitch; bool moving; float limit; };
  const Case cases[] = {
      {36.0f, false, 1.05f}, {60.0f, false, 1.05f}, {96.0f, false, 1.05f},
      {36.0f, true, 1.6f},   {60.0f, true, 1.3f},   {96.0f, true, 1.1f},
  };
  for (const auto& c : cases)
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
      EXPECT_LE(enginetest::PeakAtNote<ChordEngine>(rate, c.pitch, c.moving), c.limit)
          << "pitch " << c.pitch << (c.moving ? " moving" : " held") << " at " << rate;
}

TEST(ChordEngine, ExtremeRatesStayBounded) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<ChordEngine>(), 100.0f);
  EXPECT_TRUE(enginetest::SizeZeroRenderChangesNothing<ChordEngine>(Params(50.0f, 0.4f, 0.6f, 0.2f)));
}

// The grouped render gives the bits of the slot-by-slot one: morph swept
// across every changeover (so slots switch between wavetable, divide-down and
// both), inversions moving the roots between outputs, notes high enough to
// silence divide-down slots or leave them unrendered, odd block sizes.
TEST(ChordEngine, GroupedRenderMatchesSlotBySlotBitForBit) {
  struct Case { size_t block; float low_pitch; float high_pitch; };
  const Case cases[] = {{12, 24.0f, 96.0f}, {1, 36.0f, 120.0f}, {7, 0.0f, 60.0f},
                        {31, 60.0f, 127.0f}, {32, 30.0f, 90.0f}};
  for (const auto& c : cases) {
    Rig grouped, reference;
    reference.engine.set_slot_by_slot(true);
    std::vector<float> out_a(c.block), aux_a(c.block), out_b(c.block), aux_b(c.block);
    const int blocks = 6000 / static_cast<int>(c.block) + 200;
    for (int b = 0; b < blocks; ++b) {
      const float x = static_cast<float>(b) / static_cast<float>(blocks);
      osc::EngineParameters p = Params(c.low_pitch + (c.high_pitch - c.low_pitch) * x,
                                       0.5f + 0.5f * std::sin(17.0f * x),
                                       0.5f + 0.5f * std::sin(40.0f * x),
                                       0.5f + 0.5f * std::sin(9.0f * x));
      grouped.Render(p, out_a.data(), aux_a.data(), c.block);
      reference.Render(p, out_b.data(), aux_b.data(), c.block);
      ASSERT_EQ(std::memcmp(out_a.data(), out_b.data(), c.block * sizeof(float)), 0)
          << c.block << " block " << b;
      ASSERT_EQ(std::memcmp(aux_a.data(), aux_b.data(), c.block * sizeof(float)), 0)
          << c.block << " block " << b;
    }
  }
}
