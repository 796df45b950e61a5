// Host states and preset files saved by an earlier build (tests/frozen) must
// restore their values, lanes and user data in every later build: they stand
// for what users' projects and preset folders hold.

#include <gtest/gtest.h>

#include "ProcessorTestUtils.h"
#include "frozen/FrozenFiles.h"

namespace {

juce::File frozenFolder() { return juce::File(QUORVEX_SOURCE_DIR "/tests/frozen"); }

// Restores a file the way its kind reaches the processor: a state through the
// host call, a preset as the document of a file of that name.
bool restore(PluginProcessor& p, const frozen::File& f) {
  const auto file = frozenFolder().getChildFile(f.name);
  juce::MemoryBlock bytes;
  if (!file.loadFileAsData(bytes) || bytes.getSize() == 0) return false;
  if (!f.isPreset) {
    testutil::load(p, bytes);
    return true;
  }
  auto doc = juce::parseXML(bytes.toString());
  return doc != nullptr && p.applyStateDocument(*doc, f.name);
}

class Frozen : public ::testing::TestWithParam<frozen::File> {};

TEST_P(Frozen, RestoresValuesLanesAndUserData) {
  const auto& f = GetParam();
  PluginProcessor p;
  ASSERT_TRUE(restore(p, f)) << f.name;

  EXPECT_EQ(p.getCurrentPresetName(), f.presetName);
  for (const auto& v : f.values) EXPECT_NEAR(testutil::get(p, v.id), v.restored, 1e-5f) << v.id;

  auto& m = p.automationManager;
  EXPECT_EQ(m.lengthInBars, f.bars);
  int lanesInUse = 0;
  for (const auto& lane : m.lanes) lanesInUse += lane.parameterID.isNotEmpty() ? 1 : 0;
  EXPECT_EQ(lanesInUse, static_cast<int>(f.lanes.size()));
  for (const auto& expected : f.lanes) {
    const auto& lane = m.lanes[static_cast<size_t>(testutil::laneIndex(p, expected.id))];
    EXPECT_EQ(lane.parameterID, expected.id);
    EXPECT_TRUE(lane.hasData) << expected.id;
    int wrong = 0, firstWrong = -1;
    for (int s = 0; s < AutomationLane::kMaxSteps; ++s) {
      const float want = s < 256 * f.bars ? frozen::laneStep(expected.pattern, s, true) : 0.0f;
      if (std::fabs(lane.values[static_cast<size_t>(s)] - want) > 1e-6f && wrong++ == 0) firstWrong = s;
    }
    EXPECT_EQ(wrong, 0) << expected.id << ": first wrong step " << firstWrong;
  }

  for (int field = 0; field < 4; ++field) {
    const auto& data = *p.userDataManager.fields[static_cast<size_t>(field)];
    EXPECT_EQ(data.hasData, f.userData[field]) << "field " << field;
    if (!f.userData[field]) continue;
    int wrong = 0;
    for (int i = 0; i < 4096; ++i) wrong += data.data[static_cast<size_t>(i)] != frozen::userDataByte(field, i);
    EXPECT_EQ(wrong, 0) << "field " << field;
    if (field < 3) {
      for (int voice : {0, 17, 31})
        EXPECT_EQ(p.userDataManager.getPatchName(field, voice), juce::String(frozen::patchName(field, voice)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Frozen, ::testing::ValuesIn(frozen::files()), [](const auto& test) {
  return juce::File::createLegalFileName(test.param.name).replaceCharacter('.', '_').toStdString();
});

TEST(Frozen, EveryFileInTheFolderIsChecked) {
  juce::StringArray listed;
  for (const auto& f : frozen::files()) listed.add(f.name);
  for (const auto& entry : juce::RangedDirectoryIterator(frozenFolder(), false, "*.state;*.qvex"))
    EXPECT_TRUE(listed.contains(entry.getFile().getFileName())) << entry.getFile().getFileName();
}

}  // namespace
