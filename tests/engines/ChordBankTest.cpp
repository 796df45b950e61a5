/*
 * Tests ChordBank. Each test builds a BankRig, whose constructor hands an arena-backed allocator
 * to Init, then checks the table layout, the stored ratios and note counts, the sorted ratios
 * folded into one octave, chord selection with hysteresis, and the five-slot voicing. SelectChord
 * keeps state between calls, so call order within a test matters; ComputeSortedRatios and
 * ComputeChordInversion work on the chord selected last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "ChordBank.h"
#include "EngineHarness.h"
#include "dsplib/BufferAllocator.h"

using osc::ChordBank;

namespace {

// Members are built in declaration order, so the arena exists before the allocator points into it,
// and both exist before Init runs in the constructor body; reordering the fields would break this.
struct BankRig {
  enginetest::Arena arena{};
  dsplib::BufferAllocator allocator{arena.bytes, sizeof(arena.bytes)};
  ChordBank bank;
  BankRig() { bank.Init(&allocator); }
};

}  // namespace

TEST(ChordBank, TakesItsThreeTablesFromTheArenaInOrder) {
  BankRig rig;
  // 236 bytes in all, laid end to end with no gaps: the second table starts at 176 and the third
  // at 176 + 44 = 220.
  EXPECT_EQ(rig.allocator.used(), 176u + 44u + 16u);
  EXPECT_EQ(rig.bank.arena_block(0), rig.arena.bytes);
  EXPECT_EQ(rig.bank.arena_block(1), rig.arena.bytes + 176);
  EXPECT_EQ(rig.bank.arena_block(2), rig.arena.bytes + 220);
}

TEST(ChordBank, RatiosFollowTheTruncatingPitchLookup) {
  BankRig rig;
  struct Case { int chord, note; float ratio; };
  const Case cases[] = {
      {0, 0, 1.0f}, {0, 1, 1.000451f}, {0, 2, 1.998647f}, {0, 3, 2.0f},
      {3, 1, 1.189207f}, {6, 3, 2.669680f}, {10, 1, 1.259921f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(rig.bank.ratio(c.chord, c.note), c.ratio, 2e-6f) << c.chord << "/" << c.note;
  // Chord 0 has one note, yet ratio(0, 1..3) above still returns values, so the table holds four
  // entries for every chord whatever its count.
  const int counts[] = {1, 2, 3, 3, 4, 4, 4, 4, 4, 4, 3};
  for (int c = 0; c < 11; ++c) EXPECT_EQ(rig.bank.note_count(c), counts[c]) << c;
}

TEST(ChordBank, SortedRatiosFoldIntoOneOctave) {
  BankRig rig;
  struct Case { float harmonics; int chord; float sorted[4]; };
  // Harmonics h maps to v = h * 11.22 - 0.5, so 6.5 / 11.22 gives v = 6 (chord 6) and 8.5 / 11.22
  // gives v = 8 (chord 8).
  const Case cases[] = {
      {0.0f, 0, {1.0f, 1.000451f, 1.998647f, 2.0f}},
      // Minor eleventh 0, 3, 10, 17: 17 folds to 5.
      {6.0f / 11.22f + 0.5f / 11.22f, 6, {1.0f, 1.189207f, 1.334840f, 1.781797f}},
      // Major ninth 0, 4, 11, 14: 14 folds to 2.
      {8.5f / 11.22f, 8, {1.0f, 1.122462f, 1.259921f, 1.887749f}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(rig.bank.SelectChord(c.harmonics), c.chord);
    // Must follow SelectChord; it sorts the selected chord's ratios into sorted_ratios().
    rig.bank.ComputeSortedRatios();
    for (int n = 0; n < 4; ++n)
      EXPECT_NEAR(rig.bank.sorted_ratios()[n], c.sorted[n], 2e-6f) << c.chord << " note " << n;
  }
}

TEST(ChordBank, SelectionHasHysteresis) {
  BankRig rig;
  // A slow sweep up and back down visits all eleven chords each way, in
  // order, and switches only past the hysteresis band.
  std::vector<int> up, down;
  for (int i = 0; i <= 2000; ++i) {
    const int c = rig.bank.SelectChord(static_cast<float>(i) / 2000.0f);
    if (up.empty() || up.back() != c) up.push_back(c);
  }
  for (int i = 2000; i >= 0; --i) {
    const int c = rig.bank.SelectChord(static_cast<float>(i) / 2000.0f);
    if (down.empty() || down.back() != c) down.push_back(c);
  }
  ASSERT_EQ(up.size(), 11u);
  ASSERT_EQ(down.size(), 11u);
  for (int c = 0; c < 11; ++c) {
    EXPECT_EQ(up[static_cast<size_t>(c)], c);
    EXPECT_EQ(down[static_cast<size_t>(c)], 10 - c);
  }

  // Around every boundary a wobble of +-0.002 never changes the chord.
  for (int q = 0; q < 10; ++q) {
    // This h gives v = q + 0.5, the midpoint between chords q and q + 1. A start of ±0.01 moves v
    // by about ±0.11, and the ±0.002 wobble moves it by about ±0.022, which stays inside the band
    // that ends at q + 0.575.
    const float boundary = (static_cast<float>(q) + 0.5f) / 11.22f + 0.5f / 11.22f;
    for (float start : {boundary - 0.01f, boundary + 0.01f}) {
      const int held = rig.bank.SelectChord(start);
      for (int i = 0; i < 200; ++i) {
        const float wobble = (i % 2 ? 0.002f : -0.002f);
        ASSERT_EQ(rig.bank.SelectChord(boundary + wobble), held)
            << "boundary " << q << " from " << (start < boundary ? "below" : "above");
      }
    }
  }

  // Moving up from q needs v = h * 11.22 - 0.5 to pass q + 0.575.
  rig.bank.SelectChord(0.0f);
  // v = 0.57 is still below 0.575, so the chord stays 0; at 0.58 it moves to 1.
  EXPECT_EQ(rig.bank.SelectChord((0.57f + 0.5f) / 11.22f), 0);
  EXPECT_EQ(rig.bank.SelectChord((0.58f + 0.5f) / 11.22f), 1);
  EXPECT_EQ(rig.bank.SelectChord(1.0f), 10);
  // A NaN input selects chord 0.
  EXPECT_EQ(rig.bank.SelectChord(NAN), 0);
}

TEST(ChordBank, InversionVoicesFiveSlots) {
  BankRig rig;
  // v = 4.5 - 0.5 = 4.
  rig.bank.SelectChord(4.0f / 11.22f + 0.5f / 11.22f);  // minor seventh 0, 3, 7, 10
  ASSERT_EQ(rig.bank.chord(), 4);
  const float r0 = rig.bank.ratio(4, 0), r1 = rig.bank.ratio(4, 1);
  const float r2 = rig.bank.ratio(4, 2), r3 = rig.bank.ratio(4, 3);
  struct Case {
    float inversion;
    float ratios[5];
    float amplitudes[5];
    uint32_t mask;
  };
  // Each mask bit marks a slot that holds the root (bit 0 is slot 0). At 0.025 the root is half
  // faded, so the first step is 0.05 wide.
  const Case cases[] = {
      // All notes two octaves down; the root also in slot 4 at amplitude 0.
      {0.0f, {0.25f * r0, 0.25f * r1, 0.25f * r2, 0.25f * r3, 0.5f * r0},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f}, 0b10001u},
      // Half way through the first step: the root fades from slot 0 to 4.
      {0.025f, {0.25f * r0, 0.25f * r1, 0.25f * r2, 0.25f * r3, 0.5f * r0},
       {0.125f, 0.25f, 0.25f, 0.25f, 0.125f}, 0b10001u},
      // One rotation plus one moved note: the root an octave up in slot 3.
      {0.25f, {0.5f * r1, 0.5f * r2, 0.5f * r3, r0, r1},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f}, 0b01000u},
      // Everything three octaves up.
      {1.0f, {8.0f * r0, 8.0f * r1, 8.0f * r2, 8.0f * r3, 16.0f * r0},
       {0.25f, 0.25f, 0.25f, 0.25f, 0.0f}, 0b10001u},
  };
  for (const auto& c : cases) {
    // Filling with -1 exposes any slot the call leaves unwritten.
    float ratios[5] = {-1, -1, -1, -1, -1}, amplitudes[5] = {-1, -1, -1, -1, -1};
    const uint32_t mask = rig.bank.ComputeChordInversion(c.inversion, ratios, amplitudes);
    EXPECT_EQ(mask, c.mask) << c.inversion;
    for (int s = 0; s < 5; ++s) {
      EXPECT_NEAR(ratios[s], c.ratios[s], 1e-6f) << c.inversion << " slot " << s;
      EXPECT_NEAR(amplitudes[s], c.amplitudes[s], 1e-6f) << c.inversion << " slot " << s;
    }
  }
}

TEST(ChordBank, EveryInversionFillsAllSlotsWithUnitTotal) {
  BankRig rig;
  for (int chord = 0; chord < 11; ++chord) {
    rig.bank.SelectChord((static_cast<float>(chord) + 0.5f) / 11.22f);
    // Inversions run from -0.025 to 1.025, so values outside 0..1 are checked too.
    for (int i = -5; i <= 205; ++i) {
      float ratios[5] = {-1, -1, -1, -1, -1}, amplitudes[5] = {-1, -1, -1, -1, -1};
      const float inversion = static_cast<float>(i) / 200.0f;
      const uint32_t mask = rig.bank.ComputeChordInversion(inversion, ratios, amplitudes);
      float total = 0.0f;
      for (int s = 0; s < 5; ++s) {
        ASSERT_GT(ratios[s], 0.0f) << chord << " " << inversion;
        ASSERT_GE(amplitudes[s], 0.0f) << chord << " " << inversion;
        total += amplitudes[s];
      }
      EXPECT_NEAR(total, 1.0f, 1e-6f);
      EXPECT_NE(mask, 0u);
      // Only the five slot bits may be set.
      EXPECT_EQ(mask & ~0x1fu, 0u);
    }
  }
}
