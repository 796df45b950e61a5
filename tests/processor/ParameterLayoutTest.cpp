/*
 * Fixes the parameter layout the host sees. It checks that there are 223 parameters, with sampled
 * rows checked for position, ID, display name, range, step and default. It checks that 89
 * parameters are hidden from host automation and that the listener order is as expected. The last
 * test ties together the fixed parameter table, the parameters the processor builds and the ID
 * list file used by the host conformance suite.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "PluginProcessor.h"

namespace {

// One sampled parameter. The range and the default are in plain units; the default is compared
// after converting the stored normalised value back.
struct Expected {
  int position;  // 0-based position among the host's parameters
  const char* id;
  const char* name;
  float start, end, interval, defaultValue;
  bool automatable;
};

// A row from each stretch of the layout, its edges and its odd ones.
const Expected kRows[] = {
    {0, "Global Gain", "Gain", -60.0f, 6.0f, 0.1f, 0.0f, true},
    {1, "Osc Engine", "Engine", 0.0f, 23.0f, 1.0f, 0.0f, true},
    {2, "Osc Ramp Time", "Ramp Time", 0.0f, 1.0f, 0.001f, 0.1f, false},
    {15, "Osc Attack", "ADSR Attack", 0.005f, 3.0f, 0.001f, 0.01f, true},
    {19, "Osc Vel Mod Amount", "Velo LPG Mod", 0.0f, 1.0f, 0.001f, 0.0f, false},
    {20, "Osc Vel Vol Amount", "Velo Volume", 0.0f, 1.0f, 0.001f, 0.8f, false},
    {23, "Keyb PitchBend", "Pitch Bend", -8192.0f, 8192.0f, 1.0f, 0.0f, true},
    {32, "Dist Model", "Dist Model", 0.0f, 4.0f, 1.0f, 1.0f, true},
    {34, "Dist Strenght", "Dist Strength", 0.0f, 1.0f, 0.001f, 0.5f, true},
    {53, "Delay SyncedTime", "Delay Synced Time", 0.0f, 11.0f, 1.0f, 0.0f, true},
    {59, "LFO 1 Enabled", "LFO 1 Enabled", 0.0f, 1.0f, 1.0f, 1.0f, true},
    {61, "LFO 1 Type", "LFO 1 Type", 0.5f, 5.5f, 0.01f, 0.5f, true},
    {64, "LFO 1 Sync Fraction", "LFO 1 Sync Fraction", 0.0f, 17.0f, 1.0f, 6.0f, true},
    {67, "LFO 1 X Pos", "LFO 1 X Pos", 0.0f, 1.0f, 0.01f, 0.25f, false},
    {91, "LFO 4 Type", "LFO 4 Type", 0.5f, 5.5f, 0.01f, 3.0f, true},
    {94, "LFO 4 Sync Fraction", "LFO 4 Sync Fraction", 0.0f, 17.0f, 1.0f, 15.0f, true},
    {99, "LFO Freq Amount", "LFO Freq Amount", 0.0f, 60.0f, 0.1f, 0.0f, true},
    {116, "LFO Pan Y Pos", "LFO Pan Y Pos", 0.0f, 1.0f, 0.01f, 0.25f, true},
    {117, "MPE Keys", "MPE Enabled", 0.0f, 1.0f, 1.0f, 0.0f, true},
    {118, "MPE pitchBendToFrequency", "MPE Pitchbend to Frequency", -48.0f, 48.0f, 1.0f, 0.0f, true},
    {139, "MPE timbreCC74ToLfo1Speed", "MPE Timbre/CC74 to LFO 1 Speed", -1.0f, 1.0f, 0.001f, 0.0f, true},
    {142, "Global Standalone BPM", "BPM", 30.0f, 300.0f, 0.05f, 120.0f, false},
    {143, "Automation Phase Feedback", "Autom Phase", 0.0f, 1.0f, 0.00001f, 0.0f, false},
    {145, "Global Automation Len", "Autom Len", 0.0f, 2.0f, 1.0f, 1.0f, true},
    {146, "Global Animations Level", "Animations Level", 0.0f, 2.0f, 1.0f, 1.0f, true},
    // twins: the source's whole range after construction, default 0
    {147, "Aut-Osc Engine", "Aut-Osc Engine", 0.0f, 23.0f, 1.0f, 0.0f, false},
    {149, "Aut-Global Gain", "Aut-Global Gain", -60.0f, 6.0f, 0.1f, 0.0f, false},
    {222, "Aut-LFO Pan Amount", "Aut-LFO Pan Amount", 0.0f, 1.0f, 0.01f, 0.0f, false},
};

// Returns the parameter at host position i through its ID-bearing base; the result is null if the
// cast fails.
juce::AudioProcessorParameterWithID* at(PluginProcessor& p, int i) {
  return dynamic_cast<juce::AudioProcessorParameterWithID*>(p.getParameters()[i]);
}

}  // namespace

TEST(ParameterLayout, HostSees223ParametersWithTheListedIdsAndRanges) {
  PluginProcessor p;
  // 223 is 147 table parameters followed by 76 twins, the first twin sitting at position 147.
  ASSERT_EQ(p.getParameters().size(), 223);
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.id);
    auto* param = at(p, row.position);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->paramID, row.id);
    EXPECT_EQ(param->getParameterID().toStdString(), row.id);
    // getName(100) allows up to 100 characters, so none of these names is shortened.
    EXPECT_EQ(param->getName(100), row.name);
    EXPECT_EQ(param->getVersionHint(), 1);
    EXPECT_EQ(param->isAutomatable(), row.automatable);
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(param);
    const auto& r = ranged->getNormalisableRange();
    EXPECT_FLOAT_EQ(r.start, row.start);
    EXPECT_FLOAT_EQ(r.end, row.end);
    EXPECT_FLOAT_EQ(r.interval, row.interval);
    // The default is stored normalised, and converting it through the range gives plain units,
    // such as Global Gain's 0.
    EXPECT_FLOAT_EQ(r.convertFrom0to1(ranged->getDefaultValue()), row.defaultValue);
  }
}

TEST(ParameterLayout, EightyNineParametersAreHiddenFromHostAutomation) {
  PluginProcessor p;
  int notAutomatable = 0, twins = 0;
  for (auto* param : p.getParameters()) {
    auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(param);
    if (!param->isAutomatable()) ++notAutomatable;
    if (withId->paramID.startsWith("Aut-")) {
      ++twins;
      EXPECT_FALSE(param->isAutomatable()) << withId->paramID;
    }
  }
  EXPECT_EQ(twins, 76);
  // 89 is the 76 twins plus 13 table parameters marked not automatable, such as Osc Ramp Time and
  // LFO 1 X Pos.
  EXPECT_EQ(notAutomatable, 89);
}

TEST(ParameterLayout, ListenerListIsNameOrderThenTwins) {
  // Static, so no instance is needed. It follows parameterNames order (Osc Engine first, Global
  // Gain fourth), unlike host order, where Global Gain comes first.
  const auto ids = PluginProcessor::getParameterNamesAndAutomationNames();
  ASSERT_EQ(ids.size(), 223u);
  EXPECT_EQ(ids[0], "Osc Engine");
  EXPECT_EQ(ids[3], "Global Gain");
  EXPECT_EQ(ids[147], "Aut-Osc Engine");
  EXPECT_EQ(ids[222], "Aut-LFO Pan Amount");
  PluginProcessor p;
  for (const auto& id : ids) EXPECT_NE(p.parameters.getParameter(id), nullptr) << id;
  // These three have no twin, while a parameter that is not automatable, LFO 1 X Pos, still has
  // one.
  for (const char* noTwin : {"Aut-Keyb PitchBend", "Aut-Osc Output", "Aut-MPE Keys"})
    EXPECT_EQ(p.parameters.getParameter(noTwin), nullptr) << noTwin;
  EXPECT_NE(p.parameters.getParameter("Aut-LFO 1 X Pos"), nullptr);
}

TEST(ParameterLayout, LfoTypeTexts) {
  PluginProcessor p;
  auto* type = p.parameters.getParameter("LFO 1 Type");
  const auto& r = type->getNormalisableRange();
  struct Case {
    float value;
    const char* text;
  } cases[] = {{0.5f, "Sine"}, {1.0f, "Triangle"}, {4.99f, "Pulse"}, {5.5f, "S&H"}};
  // getText takes a normalised value, so each plain value goes through the range first.
  for (const auto& c : cases) EXPECT_EQ(type->getText(r.convertTo0to1(c.value), 0), c.text) << c.value;
  EXPECT_FLOAT_EQ(r.convertFrom0to1(type->getValueForText("Pulse")), 4.0f);
  // The converter gives 0 for pulse, which is below the range start, so it reads back as the
  // start, 0.5.
  EXPECT_FLOAT_EQ(r.convertFrom0to1(type->getValueForText("pulse")), 0.5f);
  EXPECT_EQ(type->getLabel(), ":1");
  EXPECT_EQ(p.parameters.getParameter("Global Gain")->getLabel(), "dB");
  auto* modSelect = p.parameters.getParameter("FX Modulation Select");
  EXPECT_EQ(modSelect->getText(0.0f, 0), "Mode");
  EXPECT_EQ(modSelect->getText(1.0f, 0), "Mode");
}

// The conformance suite checks the built VST3 against tests/host/parameter_ids.txt;
// this keeps that list equal to what the parameter table declares and to what
// the processor builds from it: the table's rows, then the twins in
// parameterNames order.
TEST(ParameterLayout, HostConformanceFixtureMatchesTheTableAndTheProcessor) {
  namespace params = quorvex::params;
  juce::StringArray fromTable;
  for (const auto& row : params::kFixedParameters) fromTable.add(row.id);
  // Twins are appended in kRowsInListOrder rather than row order, and only for rows with hasTwin.
  for (const int r : params::kRowsInListOrder)
    if (params::kFixedParameters[r].hasTwin) fromTable.add(juce::String("Aut-") + params::kFixedParameters[r].id);

  PluginProcessor p;
  juce::StringArray ids;
  for (auto* parameter : p.getParameters())
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
      ids.add(withId->paramID);
  const juce::File fixture(juce::String(QUORVEX_SOURCE_DIR) + "/tests/host/parameter_ids.txt");
  // When the variable is set, the fixture is rewritten from the processor's IDs before the
  // comparison. The processor check then passes by construction, and only the table check still
  // guards.
  if (std::getenv("QUORVEX_WRITE_PARAMETER_IDS") != nullptr)
    fixture.replaceWithText(ids.joinIntoString("\n") + "\n");
  juce::StringArray expected;
  expected.addLines(fixture.loadFileAsString());
  // Blank lines, including the one from the trailing newline the writer adds, are dropped before
  // comparing.
  expected.removeEmptyStrings();
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(fromTable, expected);
}
