/*
 * Checks how PresetManager sorts factory names into categories, builds sorted lists with _Init
 * first, lists user files straight from the preset folder and loads documents from either the
 * factory entries or user files. Names that would reach outside the folder, and file bytes the XML
 * parser cannot take, are refused, and both give a null document. Each fixture runs under a
 * temporary home, and factoryFixture makes entries that all share one small document.
 */
#include <gtest/gtest.h>

#include "PresetManager.h"
#include <string>

#include "TempHome.h"

#include <cstring>

namespace {

// Its root attribute a="1" lets a factory load be told apart from user files, which the tests give
// other attributes.
const char* kDoc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvexParameters a=\"1\"/>";

std::vector<PresetManager::FactoryPresetEntry> factoryFixture(std::initializer_list<const char*> names) {
  std::vector<PresetManager::FactoryPresetEntry> entries;
  // Each entry points at the shared text, with its length taken from strlen, so no terminating
  // zero is counted.
  for (const char* n : names) entries.push_back({n, kDoc, static_cast<int>(std::strlen(kDoc))});
  return entries;
}

struct PresetFixture : ::testing::Test {
  TempHome home;
  void SetUp() override { ASSERT_TRUE(home.isValid()); }

  juce::File presetFolder() const {
    return home.folder().getChildFile(".config/Quorvex/Presets");
  }
  void writePreset(const juce::File& f, const juce::String& text = kDoc) {
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE(f.replaceWithText(text));
  }
};

}  // namespace

// Prefixes are compared with case, so "lfo lower" and "Qe - Pluck" fall to category 1, but the
// "dulo - " match takes any case and any place in the name. "Brem Dulo - both" gives 5, so Brem is
// tested before it. Only names ending in ".demo", in that exact case, get a category; the others
// give -1.
TEST(PresetManagerRules, FactoryCategoriesFollowTheFirstMatchingPrefix) {
  const struct { const char* name; int category; } cases[] = {
      {"Brem Pad.demo", 5},           {"MPE Lead.demo", 2},
      {"LFO Wobble.demo", 3},         {"Kalto Bell.demo", 3},
      {"Qv_Sweep.demo", 3},           {"Fennowisp - LFO Drift.demo", 3},
      {"lfo lower.demo", 1},          {"Lead DULO - X.demo", 4},
      {"x dulo - y.demo", 4},         {"Brem Dulo - both.demo", 5},
      {"Mertisk Keys.demo", 6},       {"Kw Bass.demo", 7},
      {"qe - Pluck.demo", 8},         {"Qe - Pluck.demo", 1},
      {"_Init.demo", 1},              {"Plain.demo", 1},
      {"Brem Pad.qvex", -1},          {"Brem Pad.DEMO", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(PresetManager::categoryForFactoryName(c.name), c.category) << c.name;
}

// Category 1 sorts without regard to case and puts _Init first. Category 3 puts the LFO names
// ahead of the Fennowisp, Kalto and Qv_ ones, so it is not one alphabetical run. readme.txt shows
// in none of the lists checked.
TEST_F(PresetFixture, ListsAreSortedAndInitComesFirst) {
  PresetManager presets(factoryFixture({"zeta.demo", "Alpha.demo", "_Init.demo", "beta.demo",
                                        "Qv_b.demo", "lfo Z.demo", "LFO b.demo", "Kalto a.demo",
                                        "Fennowisp - LFO a.demo", "LFO A.demo", "MPE b.demo",
                                        "MPE a.demo", "readme.txt"}));
  presets.scanForPresets();

  using L = std::vector<juce::String>;
  EXPECT_EQ(presets.getCategoryList(1), (L{"_Init.demo", "Alpha.demo", "beta.demo", "lfo Z.demo", "zeta.demo"}));
  EXPECT_EQ(presets.getCategoryList(3),
            (L{"LFO A.demo", "LFO b.demo", "Fennowisp - LFO a.demo", "Kalto a.demo", "Qv_b.demo"}));
  EXPECT_EQ(presets.getCategoryList(2), (L{"MPE a.demo", "MPE b.demo"}));
  EXPECT_TRUE(presets.getCategoryList(0).empty()) << "no preset folder";
  // Scanning only reads: with no folder there are no user presets in category 0, and no folder is
  // made.
  EXPECT_FALSE(presetFolder().exists()) << "scanning creates nothing";
}

// Only .qvex and .xml files lying directly in the folder count; note.txt and sub/c.xml are
// skipped.
TEST_F(PresetFixture, UserFilesAreListedFromTheFolderOnly) {
  const auto folder = presetFolder();
  writePreset(folder.getChildFile("b.xml"));
  writePreset(folder.getChildFile("A.qvex"));
  writePreset(folder.getChildFile("note.txt"));
  writePreset(folder.getChildFile("sub/c.xml"));

  PresetManager presets(factoryFixture({"Plain.demo"}));
  presets.scanForPresets();
  using L = std::vector<juce::String>;
  EXPECT_EQ(presets.getUserPresetNames(), (L{"A.qvex", "b.xml"}));

  // Category 10 lists the user files before the factory names.
  presets.currentCategory = 10;
  EXPECT_EQ(presets.getCurrentPresetNames(), (L{"A.qvex", "b.xml", "Plain.demo"}));

  // Category 9 gathers favourites by stem: "missing" matches nothing and is dropped, and Plain,
  // named twice, appears once. "Plain.demo" comes before "b.xml" because uppercase sorts first.
  presets.currentCategory = 9;
  presets.favourites[0] = {"b", "missing"};
  presets.favourites[1] = {"Plain"};
  presets.favourites[12] = {"Plain"};
  EXPECT_EQ(presets.getCurrentPresetNames(), (L{"Plain.demo", "b.xml"})) << "case-sensitive order";
  EXPECT_EQ(presets.getPresetPreferencesFile(),
            home.folder().getChildFile(".config/Quorvex/user_preset_preferences.json"));
}

// loadPreset reads a ".demo" name from the factory entries and any other name from the folder; a
// missing name, text that is not XML and a folder named like a preset all give null.
TEST_F(PresetFixture, LoadPresetReadsFactoryAndUserDocuments) {
  writePreset(presetFolder().getChildFile("Mine.qvex"), "<QuorvexParameters b=\"2\"/>");
  writePreset(presetFolder().getChildFile("Broken.xml"), "just some text");
  presetFolder().getChildFile("Folder.qvex").createDirectory();

  PresetManager presets(factoryFixture({"Plain.demo"}));
  auto factoryDoc = presets.loadPreset("Plain.demo");
  ASSERT_NE(factoryDoc, nullptr);
  EXPECT_EQ(factoryDoc->getStringAttribute("a"), "1");
  auto userDoc = presets.loadPreset("Mine.qvex");
  ASSERT_NE(userDoc, nullptr);
  EXPECT_EQ(userDoc->getStringAttribute("b"), "2");

  for (const char* name : {"Missing.demo", "Missing.qvex", "Broken.xml", "Folder.qvex"})
    EXPECT_EQ(presets.loadPreset(name), nullptr) << name;
}

// A name holding a separator of either kind, a drive prefix, a parent or self reference, a tilde,
// a newline or nothing at all maps to an empty File and loads nothing, even where a readable file
// sits at the place it points to.
TEST_F(PresetFixture, NamesNeverLeadOutsideThePresetFolder) {
  // A readable document right next to the preset folder, and one far outside.
  writePreset(presetFolder().getParentDirectory().getChildFile("Outside.qvex"));
  writePreset(home.folder().getChildFile("Far.xml"));
  writePreset(presetFolder().getChildFile("Inside.qvex"));
  PresetManager presets(factoryFixture({}));

  const juce::String outside = home.folder().getChildFile("Far.xml").getFullPathName();
  const char* unsafe[] = {"../Outside.qvex", "..", ".", "", "sub/../Inside.qvex",
                          "..\\Outside.qvex", "C:Outside.qvex", "/etc/hostname", "~/Far.xml",
                          "Inside.qvex/", "a\nb.qvex"};
  for (const char* name : unsafe) {
    EXPECT_EQ(presets.getUserPresetFile(name), juce::File()) << name;
    EXPECT_EQ(presets.loadPreset(name), nullptr) << name;
  }
  // A full absolute path is refused too.
  EXPECT_EQ(presets.loadPreset(outside), nullptr);
  EXPECT_EQ(presets.getUserPresetFile("Inside.qvex"), presetFolder().getChildFile("Inside.qvex"));
  // Dots inside a name are not path steps, so the file stays in the folder.
  EXPECT_EQ(presets.getUserPresetFile("My Preset v1.2.qvex").getParentDirectory(), presetFolder());
}

// Files from outside that would send the XML parser past its text or into an
// endless loop are refused before parsing; a byte order mark is fine.
TEST_F(PresetFixture, UnsafeTextIsRefusedBeforeParsing) {
  struct Case {
    const char* file;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"Cut.qvex", "<QuorvexParameters a=\"\xff", false},
      {"Latin1.qvex", "<QuorvexParameters a=\"caf\xe9\"/>", false},
      {"Instruction.qvex", "<QuorvexParameters><?\?>E", false},
      {"Bom.qvex", "\xef\xbb\xbf<QuorvexParameters a=\"1\"/>", true},
      {"Header.qvex", kDoc, true},
  };
  // Bytes are written raw with replaceWithData, so each case reaches loadPreset exactly as listed:
  // a leading byte order mark and an XML header load, and the other three are refused.
  PresetManager presets(factoryFixture({}));
  for (const auto& c : cases) {
    const auto f = presetFolder().getChildFile(c.file);
    f.getParentDirectory().createDirectory();
    ASSERT_TRUE(f.replaceWithData(c.bytes.data(), c.bytes.size()));
    EXPECT_EQ(presets.loadPreset(c.file) != nullptr, c.loads) << c.file;
  }
}
