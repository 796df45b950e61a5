/*
 * Checks AutomationManager on a small parameter tree: how a recording length is truncated and
 * clamped, how lanes tile or wrap when that length changes, how lanes are written to and read back
 * from a preset's root element as comma-separated numbers, and how long one step lasts. Each test
 * gets a fresh manager built on its fixture's own processor tree. The helpers fill one lane, store
 * and split one lane, or load one attribute.
 */
#include <gtest/gtest.h>

#include "AutomationManager.h"
#include "TestParameterTree.h"

#include <cmath>

namespace {

constexpr int kTimbre = 2;     // lane index of "Osc Timbre" in the test tree
constexpr int kFrequency = 1;  // lane index of "Osc Frequency"

// processor must stay declared before manager: members are initialised in declaration order, and
// the manager is built from processor's tree.
struct AutomationFixture : ::testing::Test {
  TestParameterProcessor processor;
  AutomationManager manager{processor.tree};

  AutomationLane& lane(int index) { return manager.lanes[static_cast<size_t>(index)]; }

  // Each step's value names its bar and its place in the bar. With offset 0, step 300 gets 300 %
  // 256 + 1000 * 1 = 1044, so a step copied from the wrong bar is caught.
  void giveLane(int index, const juce::String& id, float offset) {
    lane(index).parameterID = id;
    lane(index).hasData = true;
    for (int s = 0; s < AutomationLane::kMaxSteps; ++s)
      lane(index).values[static_cast<size_t>(s)] = offset + static_cast<float>(s % 256) + 1000.0f * static_cast<float>(s / 256);
  }

  // Splits on commas only, so each token keeps the space the store writes after a comma, as the
  // expected tokens below show.
  juce::StringArray storedTokens(const juce::String& id) {
    juce::XmlElement root("QuorvexParameters");
    manager.storeAutomationsInPreset(&root);
    return juce::StringArray::fromTokens(root.getStringAttribute(AutomationManager::attributeNameFor(id)),
                                         ",", "");
  }

  // Only the timbre lane is reported, so each case that is meant to load must name Osc Timbre.
  bool loadOne(const juce::String& attributeName, const juce::String& value) {
    juce::XmlElement root("QuorvexParameters");
    root.setAttribute(attributeName, value);
    manager.loadAutomationsFromPreset(&root);
    return lane(kTimbre).hasData;
  }
};

}  // namespace

// 1.9 gives 1, 7.9 and 1e30 give 4, and NaN and minus infinity fall to 1.
TEST_F(AutomationFixture, RecordingLengthIsTruncatedAndClamped) {
  struct Case { float bars; int expected; };
  const Case cases[] = {{0.0f, 1}, {-3.0f, 1}, {1.9f, 1}, {2.0f, 2}, {3.0f, 3},
                        {4.0f, 4}, {7.9f, 4}, {1.0e30f, 4}, {std::nanf(""), 1}, {-INFINITY, 1}};
  for (const auto& c : cases) {
    manager.setRecordingLength(c.bars);
    EXPECT_EQ(manager.lengthInBars, c.expected) << c.bars;
  }
}

// The recorded timbre lane must repeat its first from bars over the new length; for 1 to 4 bars,
// step 700 must equal step 188. The frequency lane has steps but no recording, so it must keep
// them unchanged.
TEST_F(AutomationFixture, GrowingTilesRecordedBarsAndShrinkingWrapsPosition) {
  struct Case { float from, to; };
  for (const Case c : {Case{1, 4}, Case{2, 4}, Case{1, 2}}) {
    manager.setRecordingLength(c.from);
    giveLane(kTimbre, "Osc Timbre", 0.0f);
    giveLane(kFrequency, "Osc Frequency", 0.5f);
    lane(kFrequency).hasData = false;  // no recording: keeps its steps
    const auto untouched = lane(kFrequency).values.copy();

    manager.setRecordingLength(c.to);
    const int period = static_cast<int>(c.from) * 256;
    for (int s = period; s < static_cast<int>(c.to) * 256; ++s)
      ASSERT_EQ(lane(kTimbre).values[static_cast<size_t>(s)], lane(kTimbre).values[static_cast<size_t>(s % period)])
          << c.from << "->" << c.to << " step " << s;
    EXPECT_EQ(lane(kFrequency).values.copy(), untouched);
  }

  // The play position wraps into the shorter loop: 700 % 256 = 188.
  manager.setRecordingLength(4);
  manager.currentStep = 700;
  manager.setRecordingLength(1);
  EXPECT_EQ(manager.currentStep, 188u);
}

// A lane is written as bars * 256 three-decimal numbers joined by a comma and a space. 1/3 becomes
// 0.333, 0.0005 becomes 0.001, and unset steps become 0.000.
TEST_F(AutomationFixture, StoreWritesFixedPointNumbersForTheLoopLength) {
  lane(kTimbre).parameterID = "Osc Timbre";
  lane(kTimbre).hasData = true;
  const float firsts[] = {0.5f, -0.25f, 1.0f / 3.0f, 12.0f, 0.0005f};
  for (int i = 0; i < 5; ++i) lane(kTimbre).values[static_cast<size_t>(i)] = firsts[i];

  for (int bars : {1, 2, 4}) {
    manager.setRecordingLength(static_cast<float>(bars));
    const auto tokens = storedTokens("Osc Timbre");
    ASSERT_EQ(tokens.size(), bars * 256) << bars;
    const char* expected[] = {"0.500", " -0.250", " 0.333", " 12.000", " 0.001"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tokens[i], expected[i]) << i;
    EXPECT_EQ(tokens[5], " 0.000");
  }
}

// Storing strips the root's currentPresetName and every child whose id starts with Aut-, whatever
// the case of its tag. A lane with an ID but no recording is written as zeros, under Automation___
// plus the ID with its spaces turned into underscores.
TEST_F(AutomationFixture, StoreDropsTwinsAndRootAttributesAndWritesErasedLanes) {
  juce::XmlElement root("QuorvexParameters");
  root.setAttribute("currentPresetName", "Bass");
  for (const char* id : {"Aut-Osc Engine", "Osc Engine"}) {
    auto* p = root.createNewChildElement("PARAM");
    p->setAttribute("id", id);
    p->setAttribute("value", 1.0);
  }
  auto* lower = root.createNewChildElement("param");
  lower->setAttribute("id", "Aut-Osc Timbre");

  lane(kFrequency).parameterID = "Osc Frequency";  // erased: ID but no recording
  manager.storeAutomationsInPreset(&root);

  EXPECT_FALSE(root.hasAttribute("currentPresetName"));
  ASSERT_EQ(root.getNumChildElements(), 1);
  EXPECT_EQ(root.getChildElement(0)->getStringAttribute("id"), "Osc Engine");
  EXPECT_EQ(root.getNumAttributes(), 1);
  EXPECT_TRUE(root.getStringAttribute("Automation___Osc_Frequency").startsWith("0.000, 0.000"));
  EXPECT_FALSE(manager.saving.load());

  manager.loadAutomationsFromPreset(&root);
  EXPECT_FALSE(lane(kFrequency).hasData) << "an all-zero lane is not restored";
  EXPECT_TRUE(lane(kFrequency).parameterID.isEmpty());
}

// Tokens are trimmed. Text that is no number, NaN and out-of-range values such as 1e39 all read as
// 0. A lane that comes out all zeros, empty, or made only of inf and nan does not load. The prefix
// is case-sensitive, and unknown or empty IDs are skipped.
TEST_F(AutomationFixture, LoadReadsLenientlyAndSkipsForeignAttributes) {
  struct Case { const char* name; juce::String value; bool loads; float step0, step1; };
  const Case cases[] = {
      {"Automation___Osc_Timbre", "0.000, 0.000", false, 0, 0},
      {"Automation___Osc_Timbre", "0.000, 0.250", true, 0.0f, 0.25f},
      {"Automation___Osc_Timbre", "abc, 0.5", true, 0.0f, 0.5f},
      {"Automation___Osc_Timbre", "  0.75,1.5  ", true, 0.75f, 1.5f},
      {"Automation___Osc_Timbre", "nan, 0.5", true, 0.0f, 0.5f},
      {"Automation___Osc_Timbre", "0.5, 1e39", true, 0.5f, 0.0f},
      {"Automation___Osc_Timbre", "inf, -inf, nan", false, 0, 0},
      {"Automation___Osc_Timbre", "", false, 0, 0},
      {"automation___Osc_Timbre", "0.5, 0.5", false, 0, 0},
      {"Automation___Osc_Nothing", "0.5, 0.5", false, 0, 0},
      {"Automation___", "0.5", false, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(loadOne(c.name, c.value), c.loads) << c.name << " = " << c.value;
    // Steps the attribute does not reach must be 0. A loaded lane is bound to the tree's raw
    // values for its ID and for its Aut- twin.
    if (!c.loads) continue;
    EXPECT_EQ(lane(kTimbre).values[0], c.step0) << c.value;
    EXPECT_EQ(lane(kTimbre).values[1], c.step1) << c.value;
    EXPECT_EQ(lane(kTimbre).values[2], 0.0f) << c.value;
    EXPECT_TRUE(lane(kTimbre).justLoaded);
    EXPECT_EQ(lane(kTimbre).parameterID, "Osc Timbre");
    EXPECT_EQ(lane(kTimbre).sourceValue, processor.tree.getRawParameterValue("Osc Timbre"));
    EXPECT_EQ(lane(kTimbre).twinValue, processor.tree.getRawParameterValue("Aut-Osc Timbre"));
  }
}

// Of the 2000 tokens, token 1024 lands in step 1023. The length lane has no Aut- twin in the tree,
// so it loads with a source but a null twin.
TEST_F(AutomationFixture, LoadFillsAtMost1024StepsAndLeavesTwinlessLanesWithoutTwin) {
  juce::StringArray tokens;
  for (int i = 0; i < 2000; ++i) tokens.add(juce::String(i + 1));
  juce::XmlElement root("QuorvexParameters");
  root.setAttribute("Automation___Osc_Timbre", tokens.joinIntoString(", "));
  root.setAttribute("Automation___Global_Automation_Len", "2, 4");
  manager.loadAutomationsFromPreset(&root);

  EXPECT_EQ(lane(kTimbre).values[1023], 1024.0f);
  const auto& len = lane(4);
  EXPECT_TRUE(len.hasData);
  EXPECT_EQ(len.twinValue, nullptr);
  EXPECT_NE(len.sourceValue, nullptr);
}

// Three stored decimals keep each of the 512 two-bar steps within 0.0005 of the value that was
// stored.
TEST_F(AutomationFixture, StoreThenLoadRestoresLanesAndResetClearsHistory) {
  manager.setRecordingLength(2);
  giveLane(kTimbre, "Osc Timbre", 0.25f);
  manager.history = {{kTimbre}};
  manager.groupRecording = true;

  juce::XmlElement root("QuorvexParameters");
  manager.storeAutomationsInPreset(&root);
  const auto stored = lane(kTimbre).values.copy();
  manager.resetLanes();
  EXPECT_TRUE(manager.history.empty());
  EXPECT_FALSE(manager.groupRecording);
  EXPECT_FALSE(lane(kTimbre).hasData);

  manager.loadAutomationsFromPreset(&root);
  for (int s = 0; s < 512; ++s)
    ASSERT_NEAR(lane(kTimbre).values[static_cast<size_t>(s)], stored[static_cast<size_t>(s)], 0.0005f) << s;
  EXPECT_EQ(lane(kTimbre).values[512], 0.0f) << "steps past the stored loop stay 0";
}

// Each case equals rate * 60 / bpm / 64. For example, 44100 Hz at 120 bpm gives 22050 / 64 =
// 344.53125.
TEST(AutomationManagerTiming, SamplesPerStep) {
  EXPECT_FLOAT_EQ(AutomationManager::computeSamplesPerStep(44100.0f, 120.0f), 344.53125f);
  EXPECT_FLOAT_EQ(AutomationManager::computeSamplesPerStep(48000.0f, 120.0f), 375.0f);
  EXPECT_FLOAT_EQ(AutomationManager::computeSamplesPerStep(48000.0f, 90.0f), 500.0f);
}

// Each lane is filled with its own index, then one step of one lane is changed; this shows whether
// any two lanes share storage.
TEST_F(AutomationFixture, EveryLaneKeepsItsOwnSteps) {
  for (int k = 0; k < AutomationManager::kNumLanes; ++k) lane(k).values.fill(static_cast<float>(k));
  lane(kTimbre).values[AutomationLane::kMaxSteps - 1] = -1.0f;
  for (int k = 0; k < AutomationManager::kNumLanes; ++k) {
    const float last = k == kTimbre ? -1.0f : static_cast<float>(k);
    ASSERT_EQ(lane(k).values[0], static_cast<float>(k)) << k;
    ASSERT_EQ(lane(k).values[AutomationLane::kMaxSteps - 1], last) << k;
  }
}
