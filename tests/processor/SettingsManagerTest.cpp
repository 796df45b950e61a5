/*
 * Checks what SettingsManager writes to its settings file under a temporary home. The manager
 * reads the fixture's values through a lambda at each save, so a test changes values and saves
 * again. open() makes a new manager to read back what was stored.
 */
#include <gtest/gtest.h>

#include "TempHome.h"
#include "editor/SettingsManager.h"

namespace {

struct SettingsFixture : ::testing::Test {
  TempHome home;
  SettingsManager::EditorValues values;
  void SetUp() override { ASSERT_TRUE(home.isValid()); }

  juce::File settingsFile() const { return home.folder().getChildFile(".config/Quorvex/Quorvex.settings"); }
  std::unique_ptr<juce::XmlElement> readBack() const { return juce::parseXML(settingsFile()); }
  std::unique_ptr<SettingsManager> open() {
    return std::make_unique<SettingsManager>([this] { return values; });
  }
};

}  // namespace

TEST_F(SettingsFixture, FirstSaveCreatesTheFileWithoutWindowScale) {
  auto settings = open();
  EXPECT_TRUE(settingsFile().getParentDirectory().isDirectory());
  // The fields run version, animation level, background audio, readiness and width. This one is
  // not yet ready, so the width writes no window scale and reading falls back to 1.15.
  values = {SettingsManager::runningShortVersion(), 2, true, false, 1295};
  settings->saveGlobalParameters();

  ASSERT_TRUE(settingsFile().existsAsFile());
  auto stored = open()->readStoredValues();
  EXPECT_EQ(stored.shortVersionNo, 147);
  EXPECT_EQ(stored.animationLevel, 2);
  EXPECT_TRUE(stored.backgroundAudioEnabled);
  EXPECT_DOUBLE_EQ(stored.windowScale, 1.15) << "absent: default";
  EXPECT_EQ(settingsFile().loadFileAsString().contains("windowScale"), false);
}

TEST_F(SettingsFixture, WindowScaleFollowsTheWidthOnceReady) {
  auto settings = open();
  // The scale is the width over 1126, so 1295 gives about 1.150; width 0 stores nothing new, and
  // the previous scale stays.
  const struct { int width; double expected; } cases[] = {{1126, 1.0}, {1295, 1295.0 / 1126.0}, {0, 1295.0 / 1126.0}};
  for (const auto& c : cases) {
    values = {147, 0, false, true, c.width};
    settings->saveGlobalParameters();
    EXPECT_NEAR(open()->readStoredValues().windowScale, c.expected, 1e-9) << c.width;
  }
}

TEST_F(SettingsFixture, StoredScaleIsLimitedAndUnchangedValuesAreNotRewritten) {
  auto settings = open();
  values = {147, 1, false, true, 5000};
  settings->saveGlobalParameters();
  EXPECT_DOUBLE_EQ(open()->readStoredValues().windowScale, 2.0);
  values.width = 100;
  settings->saveGlobalParameters();
  // 100 / 1126 is about 0.089, which is raised to the 0.68 floor, just as 5000 was lowered to 2.0.
  EXPECT_DOUBLE_EQ(open()->readStoredValues().windowScale, 0.68);

  // The manager compares with what it last saved, not with the file, so deleting the file and
  // saving the same values writes nothing.
  ASSERT_TRUE(settingsFile().deleteFile());
  settings->saveGlobalParameters();
  EXPECT_FALSE(settingsFile().exists()) << "nothing changed, nothing written";
  values.animationLevel = 2;
  settings->saveGlobalParameters();
  EXPECT_TRUE(settingsFile().existsAsFile());
}
