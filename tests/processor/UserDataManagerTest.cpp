/*
 * Exercises UserDataManager's fields, which keep fixed-size byte blocks as Base64 text under the
 * tree's USER_DATA child. It covers saving and reloading, refusal of text that does not decode to
 * exactly 4096 bytes, the maps from engine to field and to bank, and patch names read from the
 * 10-byte field at offset 118 of each 128-byte voice.
 */
#include <gtest/gtest.h>

#include "TestParameterTree.h"
#include "UserDataManager.h"

#include <cstring>

namespace {

UserDataField::Block patternBlock(int seed) {
  UserDataField::Block b{};
  // Byte i holds (i * 7 + seed) & 0xFF, so different seeds give different blocks; for example i =
  // 40 with seed 3 gives 283 & 0xFF = 27.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  return b;
}

struct UserDataFixture : ::testing::Test {
  TestParameterProcessor processor;
  // The three factory bank pointers are null here, so these tests depend only on what the state
  // holds.
  UserDataManager manager{processor.tree, {nullptr, nullptr, nullptr}};

  void setText(const juce::String& field, const juce::String& text) {
    auto userData = processor.tree.state.getOrCreateChildWithName("USER_DATA", nullptr);
    userData.getOrCreateChildWithName(juce::Identifier(field), nullptr).setProperty("text", text, nullptr);
  }
};

juce::String base64Of(size_t bytes) {
  juce::MemoryBlock m(bytes, true);
  return juce::Base64::toBase64(m.getData(), m.getSize());
}

}  // namespace

TEST_F(UserDataFixture, SetDataRoundTripsThroughTheStateAsBase64) {
  const auto block = patternBlock(3);
  manager.wavetable.setData(block);
  const juce::String text =
      processor.tree.state.getChildWithName("USER_DATA").getChildWithName("WAVETABLE")["text"].toString();
  // 4096 bytes is 1365 full 3-byte groups plus one byte, so there are 1366 groups of 4 characters
  // (5464), with the last group padded by "==".
  EXPECT_EQ(text.length(), 5464);
  EXPECT_TRUE(text.endsWith("=="));

  // The bytes are zeroed before reloading, so the equality below proves they came back from the
  // stored text.
  manager.wavetable.data.fill(0);
  manager.wavetable.loadData();
  EXPECT_TRUE(manager.wavetable.hasData);
  EXPECT_EQ(manager.wavetable.data, block);
  EXPECT_FALSE(processor.tree.state.getChildWithName("USER_DATA").getChildWithName("FM_BANK_0").isValid());
}

TEST_F(UserDataFixture, TextsThatCannotHold4096BytesAreRefused) {
  juce::String huge = juce::String::repeatedString("AAAA", 250000);
  // Character 100 is replaced by '*', which is outside the Base64 alphabet.
  juce::String badChar = base64Of(4096).replaceSection(100, 1, "*");
  const struct { const char* what; juce::String text; } cases[] = {
      {"4095 bytes", base64Of(4095)},
      {"4097 bytes (also 5464 characters)", base64Of(4097)},
      {"empty", ""},
      {"a megabyte", huge},
      {"foreign character", badChar},
      {"unpadded 5464 characters", juce::String::repeatedString("AAAA", 1366)},
  };
  // 4097 bytes also needs 1366 groups and 5464 characters, so the refusal cannot rest on text
  // length alone.
  ASSERT_EQ(base64Of(4097).length(), 5464);
  for (const auto& c : cases) {
    // A known block and hasData are set before each case, so a refusal that clears or overwrites
    // the old bytes shows up.
    manager.fmBank1.hasData = true;
    manager.fmBank1.data = patternBlock(9);
    setText("FM_BANK_1", c.text);
    manager.fmBank1.loadData();
    EXPECT_FALSE(manager.fmBank1.hasData) << c.what;
    EXPECT_EQ(manager.fmBank1.data, patternBlock(9)) << c.what << ": old bytes stay";
  }
}

TEST_F(UserDataFixture, MissingUserDataLeavesEveryFieldEmpty) {
  for (auto* f : manager.fields) f->hasData = true;
  manager.loadAllFields();
  for (auto* f : manager.fields) EXPECT_FALSE(f->hasData) << f->fieldName;
}

TEST_F(UserDataFixture, EnginesMapToTheirFields) {
  const struct { int engine; UserDataField* field; int bank; } cases[] = {
      {5, &manager.wavetable, -1}, {18, &manager.fmBank0, 0}, {19, &manager.fmBank1, 1},
      {20, &manager.fmBank2, 2},   {0, nullptr, -1},          {21, nullptr, -1}, {-1, nullptr, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(manager.fieldForEngine(c.engine), c.field) << c.engine;
    EXPECT_EQ(UserDataManager::bankForEngine(c.engine), c.bank) << c.engine;
  }
  EXPECT_EQ(manager.fmBank2.fieldName, "FM_BANK_2");
}

TEST(UserDataManagerNames, PatchNamesAreReadFromTheNameField) {
  const struct { const char* field; int length; juce::String expected; } cases[] = {
      {"  AB  CD  ", 10, "AB  CD"},
      {"ABCDEFGHIJ", 10, "ABCDEFGHIJ"},
      {"AB\0XYZ", 6, "AB"},
      {"          ", 10, ""},
      {"\xE9", 1, juce::String::charToString(0xE9)},
  };
  for (const auto& c : cases) {
    uint8_t voice[128] = {};
    // Each case checks that the name is trimmed of outer spaces, stops at a NUL, and reads byte
    // 0xE9 as that character code.
    std::memcpy(voice + 118, c.field, static_cast<size_t>(c.length));
    EXPECT_EQ(UserDataManager::readPatchName(voice), c.expected) << c.field;
  }
}

TEST(UserDataManagerNames, FactoryBanksNameAtConstructionAndBanksStaySeparate) {
  UserDataField::Block banks[3]{};
  for (int b = 0; b < 3; ++b)
    for (int v = 0; v < 32; ++v)
      std::memcpy(banks[b].data() + 128 * v + 118, ("B" + juce::String(b) + "V" + juce::String(v)).toRawUTF8(), 4);

  TestParameterProcessor processor;
  UserDataManager manager(processor.tree, {banks[0].data(), banks[1].data(), banks[2].data()});
  EXPECT_EQ(manager.getPatchName(2, 31), "B2V3");
  EXPECT_EQ(manager.getPatchName(0, 5), "B0V5");
  // Voice 32 and bank 3 are out of range and give an empty name.
  EXPECT_EQ(manager.getPatchName(0, 32), "");
  EXPECT_EQ(manager.getPatchName(3, 0), "");

  UserDataField::Block renamed{};
  std::memcpy(renamed.data() + 118, "NEW", 3);
  // Renaming bank 1 leaves the factory names of banks 0 and 2 untouched.
  manager.setDX7PatchNames(1, renamed);
  EXPECT_EQ(manager.getPatchName(1, 0), "NEW");
  EXPECT_EQ(manager.getPatchName(0, 0), "B0V0");
  EXPECT_EQ(manager.getPatchName(2, 0), "B2V0");
}
