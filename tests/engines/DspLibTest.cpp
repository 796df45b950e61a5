/*
 * Pins the dsplib building blocks to exact or tightly bounded values, and checks a few
 * engine-level rules that depend on them. The random tests run draws on fresh threads, because
 * each thread starts the generator from its own initial state. The pitch, sine, polyblep,
 * saturation, interpolation and filter checks compare against hand-worked numbers or the standard
 * math functions. The allocator tests follow one bump arena through exact fit, refusal and Reset,
 * and check that an engine given a too-small arena shows up in the refusal count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "EngineHarness.h"
#include "VirtualAnalogEngine.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Random.h"
#include "dsplib/Sine.h"
#include "dsplib/StateVariableFilter.h"

using namespace dsplib;

TEST(Random, FirstDrawsFromInitialStateInEveryThread) {
  // Each thread starts from 33, so a fresh thread sees the process's first draw.
  uint32_t word = 0;
  float unit = 0.0f;
  std::thread([&] { word = DrawWord(); }).join();
  std::thread([&] { unit = DrawUnitFloat(); }).join();
  // One linear congruential step from 33: 33 × 1664525 + 1013904223, wrapping modulo 2^32 as
  // unsigned arithmetic.
  EXPECT_EQ(word, 33u * 1664525u + 1013904223u);
  EXPECT_NEAR(unit, 0.248857f, 1e-6f);
  int16_t s16 = 0;
  std::thread([&] { s16 = DrawSigned16(); }).join();
  // The signed 16-bit draw is the top half of that same first word.
  EXPECT_EQ(s16, static_cast<int16_t>((33u * 1664525u + 1013904223u) >> 16));
}

TEST(Random, ThreadsDoNotShareState) {
  uint32_t a = 0, b = 0;
  // Each thread makes 1000 draws from its own start, so both last values match; if the state were
  // shared, b would be the 2000th draw instead.
  std::thread t1([&] { for (int i = 0; i < 1000; ++i) a = DrawWord(); });
  t1.join();
  std::thread t2([&] { for (int i = 0; i < 1000; ++i) b = DrawWord(); });
  t2.join();
  EXPECT_EQ(a, b);
}

TEST(Pitch, KnownRatios) {
  struct Case { float semitones; float ratio; float tolerance; };
  const Case cases[] = {
      {0.0f, 1.0f, 0.0f},
      {12.0f, 2.0f, 0.0f},
      {-128.0f, 0.000615195837f, 1e-12f},
      {0.01f, 1.000451f, 1e-6f},  // truncated to 2/256, not 1.000578
      {-12.0f, 0.5f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(PitchRatioFromSemitones(c.semitones), c.ratio, c.tolerance) << c.semitones;
  // Entry 1 is the ratio for one 256th of a semitone, the step size behind the truncation in the
  // 0.01 case.
  EXPECT_FLOAT_EQ(lut_pitch_ratio_low[1], 1.00022566f);
}

TEST(Pitch, Note69Is441HzAtEveryRate) {
  const float rates[] = {22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};
  for (float rate : rates) {
    const double hz = NoteToCyclesPerSample(69.0f, rate) * rate;
    // 441.17 is 13.7866675 × 2^5, the harness NoteHz value for pitch 69.
    EXPECT_NEAR(hz, 441.17, 0.01) << rate;
  }
  EXPECT_NEAR(NoteToCyclesPerSample(69.0f, 48000.0f), 0.00919111f, 1e-8f);
  // Doubling the rate halves the cycles per sample, so the frequency in Hz stays the same.
  EXPECT_FLOAT_EQ(NoteToCyclesPerSample(69.0f, 96000.0f),
                  NoteToCyclesPerSample(69.0f, 48000.0f) * 0.5f);
}

TEST(Pitch, OutOfRangePitchIsClamped) {
  const float rate = 48000.0f;
  // Pitches outside -119..136 act like the nearest end of that range.
  EXPECT_EQ(NoteToCyclesPerSample(-500.0f, rate), NoteToCyclesPerSample(-119.0f, rate));
  EXPECT_EQ(NoteToCyclesPerSample(500.0f, rate), NoteToCyclesPerSample(136.0f, rate));
  EXPECT_TRUE(std::isfinite(NoteToCyclesPerSample(NAN, rate)));
}

TEST(Sine, KnownValues) {
  EXPECT_EQ(SineLookup(0.25f), 1.0f);
  EXPECT_EQ(CosineLookup(0.0f), 1.0f);
  // Phase 0x80000000 is half a cycle and reads table entry 256 directly.
  EXPECT_EQ(SineLookupFixedPoint(0x80000000u), osc::lut_sine[256]);
  EXPECT_NEAR(SineLookupFixedPoint(0x80000000u), 0.0f, 1e-6f);
  // The wrapped form takes phases outside 0..1, so 3.25 reads like 0.25 and -0.25 like 0.75.
  EXPECT_NEAR(SineLookupWrapped(3.25f), 1.0f, 1e-6f);
  EXPECT_NEAR(SineLookupWrapped(-0.25f), -1.0f, 1e-6f);
  EXPECT_NEAR(CosineLookup(-0.5f), -1.0f, 1e-6f);
  for (int i = 0; i < 1000; ++i) {
    const float p = static_cast<float>(i) / 1000.0f;
    EXPECT_NEAR(SineLookup(p), std::sin(2.0 * M_PI * p), 1e-4) << p;
  }
}

TEST(Polyblep, ResidualsAtTheEnds) {
  EXPECT_EQ(StepCorrectionCurrent(0.0f), 0.0f);
  EXPECT_EQ(StepCorrectionFollowing(0.0f), -0.5f);
  EXPECT_FLOAT_EQ(StepCorrectionCurrent(0.5f), 0.125f);
  EXPECT_FLOAT_EQ(KinkCorrectionCurrent(1.0f), 0.1875f);
  EXPECT_FLOAT_EQ(KinkCorrectionFollowing(0.0f), 0.1875f);
}

TEST(SoftSaturate, KnownValues) {
  // Inputs of 3 and above give exactly 1, not just a value close to it.
  EXPECT_EQ(SoftSaturate(3.0f), 1.0f);
  EXPECT_EQ(SoftSaturate(10.0f), 1.0f);
  EXPECT_EQ(SoftSaturate(-10.0f), -1.0f);
  EXPECT_FLOAT_EQ(SoftSaturate(0.5f), 0.5f * 27.25f / 29.25f);
}

TEST(BlockRamp, TwelveStepsFromZeroToOne) {
  float s = 0.0f;
  {
    BlockRamp r(&s, 1.0f, 12);
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(r.Next(), static_cast<float>(i) / 12.0f, 1e-6f) << i;
  }
  // s is checked after the ramp's scope has ended and holds the ramp's target.
  EXPECT_NEAR(s, 1.0f, 1e-6f);
}

TEST(BlockRamp, SizeZeroLeavesValueAndDividesByNothing) {
  float s = 0.3f;
  { BlockRamp r(&s, 1.0f, 0); EXPECT_EQ(r.step(), 0.0f); }
  EXPECT_EQ(s, 0.3f);
}

TEST(StateVariableFilter, InitValuesAndLowPassSettles) {
  StateVariableFilter f;
  f.Init();
  EXPECT_FLOAT_EQ(f.g, FastTanPiCoarse(0.01f));
  f.Set(FastTanPiExact(0.01f), 1.0f);
  float lp = 0.0f;
  // 5000 samples of constant input let the low-pass output settle at the input level.
  for (int i = 0; i < 5000; ++i) lp = f.Process(1.0f).lp;
  EXPECT_NEAR(lp, 1.0f, 1e-3f);
  EXPECT_NEAR(FastTanPiExact(0.2f), std::tan(M_PI * 0.2), 1e-3);
  EXPECT_NEAR(FastTanPiFine(0.1f), std::tan(M_PI * 0.1), 1e-3);
}

TEST(Interpolation, LerpAndHermiteHitTheEntries) {
  const float table[] = {0.0f, 1.0f, 4.0f, 9.0f, 9.0f};
  EXPECT_EQ(TableLerp(table, 1.5f), 2.5f);
  EXPECT_EQ(TableLerp(table, 3.0f), 9.0f);  // the last entry reads the pad
  EXPECT_EQ(HermiteFourPoint(0.0f, 1.0f, 4.0f, 9.0f, 0.0f), 1.0f);
  // Halfway between the entries 1 and 4, with 0 and 9 on either side, the curve gives 2.25.
  EXPECT_NEAR(HermiteFourPoint(0.0f, 1.0f, 4.0f, 9.0f, 0.5f), 2.25f, 1e-6f);
}

TEST(BufferAllocator, ExactFitThenNull) {
  alignas(16) uint8_t memory[64];
  BufferAllocator a(memory, sizeof(memory));
  // 15 floats take 60 bytes, so the next float lands at byte 60 and fills the 64 exactly.
  EXPECT_EQ(a.Allocate<float>(15), reinterpret_cast<float*>(memory));
  EXPECT_EQ(a.Allocate<float>(1), reinterpret_cast<float*>(memory + 60));
  EXPECT_EQ(a.free(), 0u);
  EXPECT_EQ(a.refused(), 0u);
  EXPECT_EQ(a.Allocate<uint8_t>(1), nullptr);
  EXPECT_EQ(a.refused(), 1u);
  a.Reset();
  EXPECT_EQ(a.free(), 64u);
  // 17 floats need 68 bytes, so the request is refused and nothing is consumed.
  EXPECT_EQ(a.Allocate<float>(17), nullptr);
  EXPECT_EQ(a.free(), 64u);
  EXPECT_EQ(a.refused(), 2u) << "Reset keeps the count";
}

// What the engines' standard arena check looks at: an engine whose buffers
// do not fit is seen, not silently handed null.
TEST(BufferAllocator, EngineInTooSmallAnArenaIsSeen) {
  // 16 bytes is far below the 16384 bytes that engines normally get.
  alignas(16) uint8_t memory[16];
  BufferAllocator a(memory, sizeof(memory));
  osc::VirtualAnalogEngine engine;
  engine.Init(&a);
  EXPECT_GT(a.refused(), 0u);
}

TEST(EngineSlots, UserAndInternalTablesAreInverse) {
  // The two tables must be inverse in both directions for every user slot.
  for (int u = 0; u < osc::kNumEngineSlots; ++u) {
    EXPECT_EQ(osc::InternalToUser(osc::UserToInternal(u)), u);
    EXPECT_EQ(osc::kEngineSlots[osc::UserToInternal(u)].user_index, u);
  }
  EXPECT_EQ(osc::UserToInternal(0), 8);
  EXPECT_EQ(osc::UserToInternal(16), 0);
  // A negative user index maps the same way as index 0.
  EXPECT_EQ(osc::UserToInternal(-3), 8);
  EXPECT_EQ(osc::UserToInternal(99), 7);
}

