/*
 * Checks how a 128-byte packed voice record unpacks into a Patch. Single bytes planted at known
 * offsets must come out masked to their bit fields and clamped to their ranges. A record packed
 * from a hand-made patch must unpack back to the same record. The ten name bytes must survive
 * unpacking. Whole banks of filled or seeded bytes must unpack inside every range. The packing
 * helper from the test bank header writes the layout these tests read back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SixOpTestBank.h"
#include "sixop/FmPatch.h"

namespace {

using osc::fm::Patch;

// One planted byte: it is written at offset into an otherwise zero record, and field reads the
// unpacked value, which must equal expected.
struct ByteCase {
  const char* name;
  int offset;
  uint8_t byte;
  std::function<int(const Patch&)> field;
  int expected;
};

TEST(SixOpPatch, UnpackMasksAndClampsEveryField) {
  // Offsets follow the layout Pack writes, with operator i starting at 17 * i: 17 + 5 is operator
  // 1's second level and 85 + 14 is operator 5's output level. A byte shared by two fields is
  // planted once per field; for 0x0E at offset 11, the low two bits give left curve 2 and bits 2
  // and 3 give right curve 3. Byte 127 is also the name's tenth byte.
  const ByteCase cases[] = {
      {"rate 127", 0, 127, [](const Patch& p) { return p.op[0].rate[0]; }, 99},
      {"rate 0xFF", 0, 0xFF, [](const Patch& p) { return p.op[0].rate[0]; }, 99},
      {"level 0xFF", 17 + 5, 0xFF, [](const Patch& p) { return p.op[1].level[1]; }, 99},
      {"break point 0xE3", 8, 0xE3, [](const Patch& p) { return p.op[0].break_point; }, 99},
      {"output level 0x80", 85 + 14, 0x80, [](const Patch& p) { return p.op[5].level_out; }, 0},
      {"fine 100", 16, 100, [](const Patch& p) { return p.op[0].fine; }, 99},
      {"detune 15 -> 14", 12, 15 << 3, [](const Patch& p) { return p.op[0].detune; }, 14},
      {"rate scaling", 12, 0xFF, [](const Patch& p) { return p.op[0].rate_scaling; }, 7},
      {"right curve", 11, 0x0E, [](const Patch& p) { return p.op[0].right_curve; }, 3},
      {"left curve", 11, 0x0E, [](const Patch& p) { return p.op[0].left_curve; }, 2},
      {"amp mod sens", 13, 0xFF, [](const Patch& p) { return p.op[0].amp_mod_sensitivity; }, 3},
      {"velocity sens", 13, 0xFF, [](const Patch& p) { return p.op[0].velocity_sensitivity; }, 7},
      {"mode", 15, 0xFF, [](const Patch& p) { return p.op[0].mode; }, 1},
      {"coarse", 15, 0xFF, [](const Patch& p) { return p.op[0].coarse; }, 31},
      {"pitch rate", 103, 0xFF, [](const Patch& p) { return p.pitch_envelope_rate[1]; }, 99},
      {"pitch level", 109, 120, [](const Patch& p) { return p.pitch_envelope_level[3]; }, 99},
      {"algorithm", 110, 0xFF, [](const Patch& p) { return p.algorithm; }, 31},
      {"feedback", 111, 0xFF, [](const Patch& p) { return p.feedback; }, 7},
      {"key sync", 111, 0x08, [](const Patch& p) { return p.reset_phase; }, 1},
      {"lfo speed", 112, 0xFF, [](const Patch& p) { return p.modulations.rate; }, 99},
      {"lfo delay", 113, 0xFF, [](const Patch& p) { return p.modulations.delay; }, 99},
      {"lfo waveform 6 -> 5", 116, 6 << 1, [](const Patch& p) { return p.modulations.waveform; }, 5},
      {"lfo waveform 7 -> 5", 116, 7 << 1, [](const Patch& p) { return p.modulations.waveform; }, 5},
      {"0xF0: lfo sync", 116, 0xF0, [](const Patch& p) { return p.modulations.reset; }, 0},
      {"0xF0: waveform", 116, 0xF0, [](const Patch& p) { return p.modulations.waveform; }, 0},
      {"0xF0: pms", 116, 0xF0,
       [](const Patch& p) { return p.modulations.pitch_mod_sensitivity; }, 7},
      {"transpose 60 -> 48", 117, 60, [](const Patch& p) { return p.transpose; }, 48},
      {"name bit 7", 118, 0xC1, [](const Patch& p) { return p.name[0]; }, 0x41},
      {"active operators", 127, 0xFF, [](const Patch& p) { return p.active_operators; }, 0x3f},
  };
  for (const auto& c : cases) {
    uint8_t packed[128] = {};
    packed[c.offset] = c.byte;
    Patch p;
    p.Unpack(packed);
    EXPECT_EQ(c.field(p), c.expected) << c.name;
  }
}

TEST(SixOpPatch, PackedFieldsLandInTheirRecordFields) {
  // RichPatch keeps every field inside the clamped ranges, so unpacking changes nothing and the
  // whole record can be compared byte for byte.
  const Patch original = sixoptest::RichPatch(13);
  uint8_t packed[128];
  sixoptest::Pack(original, packed);
  Patch p;
  p.Unpack(packed);
  Patch expected = original;
  // Pack has no field for the active-operator mask, and the unpacked record is expected to carry
  // 0x3f, all six operators, so the expected record takes that value.
  expected.active_operators = 0x3f;
  EXPECT_EQ(0, std::memcmp(&p, &expected, sizeof(Patch)));
}

TEST(SixOpPatch, NameKeepsTrailingBytes) {
  uint8_t packed[128] = {};
  // Non-printing bytes in the last two name slots must pass through unchanged, unlike bit 7, which
  // the planted 0xC1 case shows cleared.
  std::memcpy(packed + 118, "BRASS   \x01\x7f", 10);
  Patch p;
  p.Unpack(packed);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.name), 10),
            std::string("BRASS   \x01\x7f", 10));
}

TEST(SixOpPatch, GarbledBanksUnpackInsideTheRanges) {
  // All-0xFF and all-0x7F records set every field to its largest raw bits, and the two seeded
  // banks give repeatable arbitrary bytes.
  const std::vector<std::vector<uint8_t>> banks = {
      sixoptest::FilledBank(0xFF), sixoptest::FilledBank(0x7F), sixoptest::RandomBank(1),
      sixoptest::RandomBank(99)};
  for (size_t b = 0; b < banks.size(); ++b) {
    for (int k = 0; k < 32; ++k) {
      Patch p;
      p.Unpack(banks[b].data() + 128 * k);
      const std::string where = "bank " + std::to_string(b) + " patch " + std::to_string(k);
      for (const auto& o : p.op) {
        for (int j = 0; j < 4; ++j) {
          EXPECT_LE(o.rate[j], 99) << where;
          EXPECT_LE(o.level[j], 99) << where;
        }
        EXPECT_LE(o.level_out, 99) << where;
        EXPECT_LE(o.detune, 14) << where;
        EXPECT_LE(o.coarse, 31) << where;
        EXPECT_LE(o.fine, 99) << where;
      }
      EXPECT_LE(p.algorithm, 31) << where;
      EXPECT_LE(p.feedback, 7) << where;
      EXPECT_LE(p.modulations.waveform, 5) << where;
      EXPECT_LE(p.transpose, 48) << where;
    }
  }
}

}  // namespace
