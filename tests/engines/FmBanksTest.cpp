#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "sixop/FmPatchesTable.h"

namespace {

// Byte offsets of a packed voice whose field must already be 0-99, so that no
// factory patch relies on the unpacker's clamping.
bool IsPercentField(int offset) {
  if (offset < 102) {
    const int o = offset % 17;
    return o <= 10 || o == 14 || o == 16;
  }
  return (offset >= 102 && offset <= 109) || (offset >= 112 && offset <= 115);
}

// Bits of each packed byte that belong to no field.
uint8_t UnusedBits(int offset) {
  if (offset < 102) {
    switch (offset % 17) {
      case 11: return 0x70;  // two 2-bit curves
      case 12: return 0x00;  // rate scaling and detune fill 7 bits
      case 13: return 0x60;  // AM sensitivity, velocity sensitivity
      case 15: return 0x40;  // mode, coarse
      default: return 0x00;
    }
  }
  switch (offset) {
    case 110: return 0x60;  // algorithm
    case 111: return 0x70;  // feedback, key sync
    default: return 0x00;
  }
}

// Carriers (destination bus 0) of each algorithm, bit i for operator index i.
constexpr uint8_t kCarriers[32] = {
    0x28, 0x28, 0x24, 0x24, 0x2a, 0x2a, 0x28, 0x28, 0x28, 0x24, 0x24,
    0x28, 0x28, 0x28, 0x28, 0x20, 0x20, 0x20, 0x26, 0x34, 0x36, 0x2e,
    0x36, 0x3e, 0x3e, 0x34, 0x34, 0x29, 0x3a, 0x39, 0x3e, 0x3f};

std::string Name(const uint8_t* voice) {
  return std::string(reinterpret_cast<const char*>(voice + 118), 10);
}

}  // namespace

TEST(FmBanks, EveryFieldIsInRangeWithoutClamping) {
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 32; ++k) {
      const uint8_t* v = osc::fm_patches_table[b] + 128 * k;
      const std::string where = "bank " + std::to_string(b) + " voice " +
                                std::to_string(k) + " (" + Name(v) + ")";
      for (int o = 0; o < 128; ++o) {
        ASSERT_LT(v[o], 128) << where << " byte " << o;
        if (IsPercentField(o)) {
          EXPECT_LE(v[o], 99) << where << " byte " << o;
        }
        EXPECT_EQ(v[o] & UnusedBits(o), 0) << where << " byte " << o;
      }
      for (int op = 0; op < 6; ++op) {
        EXPECT_LE(v[17 * op + 12] >> 3, 14) << where << " detune of operator " << op;
      }
      EXPECT_LE((v[116] >> 1) & 7, 5) << where << " LFO waveform";
      EXPECT_LE(v[117], 48) << where << " transpose";
    }
  }
}

TEST(FmBanks, NamesArePrintableAndDistinct) {
  std::set<std::string> names;
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 32; ++k) {
      const std::string name = Name(osc::fm_patches_table[b] + 128 * k);
      for (char c : name) EXPECT_TRUE(c >= 32 && c < 127) << name;
      EXPECT_NE(name[0], ' ') << "bank " << b << " voice " << k;
      EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    }
  }
  EXPECT_EQ(names.size(), 96u);
}

TEST(FmBanks, EveryVoiceHasAnAudibleCarrier) {
  // An operator sounds when some envelope level plus its output level clears
  // the engine's silence threshold; output levels above 40 with a peak
  // envelope level above 90 do so comfortably.
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < 32; ++k) {
      const uint8_t* v = osc::fm_patches_table[b] + 128 * k;
      const uint8_t carriers = kCarriers[v[110] & 31];
      bool audible = false;
      for (int op = 0; op < 6; ++op) {
        const uint8_t* o = v + 17 * op;
        const uint8_t peak = std::max(std::max(o[4], o[5]), std::max(o[6], o[7]));
        if ((carriers >> op & 1) && o[14] > 40 && peak > 90) audible = true;
      }
      EXPECT_TRUE(audible) << "bank " << b << " voice " << k << " (" << Name(v) << ")";
    }
  }
}
