/*
 * Checks the shared name tables and their index helpers. Parameter IDs must be distinct and
 * exactly 76 of them must have an automation twin. Sync-fraction values must map to clamped
 * indices of an 18-entry table. The LFO type conversions must turn values into shape names and
 * back.
 */
#include <gtest/gtest.h>

#include "NameTables.h"
#include "PluginProcessor.h"

#include <cmath>
#include <set>

TEST(NameTables, ParameterIdsAreDistinctAndTwinRuleGives76) {
  std::set<juce::String> unique(parameterNames.begin(), parameterNames.end());
  EXPECT_EQ(unique.size(), parameterNames.size());

  // Each excluded ID must itself be a parameter, so a misspelt exclusion fails here instead of
  // quietly leaving an extra twin.
  for (const auto& id : kExcludedParametersFromAutomations)
    EXPECT_EQ(unique.count(id), 1u) << id << " is excluded from twins but is no parameter";

  int twins = 0;
  for (const auto& id : parameterNames) twins += hasAutomationTwin(id) ? 1 : 0;
  EXPECT_EQ(twins, 76);
  EXPECT_TRUE(hasAutomationTwin("Osc Timbre"));
  EXPECT_FALSE(hasAutomationTwin("Keyb ModWheel"));
  // Exclusion matches exact case: the lower-case spelling is not in the list, so it counts as
  // having a twin.
  EXPECT_TRUE(hasAutomationTwin("keyb ModWheel")) << "comparison is case-sensitive";
}

TEST(NameTables, SyncFractionIndexIsClampedBeforeUse) {
  ASSERT_EQ(lfoSyncFractions.size(), 18);
  struct Case { float value; int index; };
  // Values round to nearest (8.4 to 8, 8.5 to 9) and then clamp to 0..17. NaN and negative
  // infinity give 0; positive infinity gives 17.
  const Case cases[] = {{0.0f, 0}, {8.4f, 8}, {8.5f, 9}, {17.0f, 17}, {18.0f, 17},
                        {1.0e9f, 17}, {-3.0f, 0}, {std::nanf(""), 0}, {INFINITY, 17}, {-INFINITY, 0}};
  for (const auto& c : cases) EXPECT_EQ(lfoSyncFractionIndex(c.value), c.index) << c.value;
  EXPECT_EQ(clampedTableIndex(-1, 12), 0);
  EXPECT_EQ(clampedTableIndex(12, 12), 11);
  EXPECT_EQ(clampedTableIndex(5, 0), 0);
}

// The conversions the four "LFO n Type" parameters are built with.
TEST(NameTables, LfoShapeTextConversions) {
  const auto& attributes = PluginProcessor::lfo_type_attributes;
  const auto& toText = attributes.getStringFromValueFunction();
  const auto& toValue = attributes.getValueFromStringFunction();
  ASSERT_TRUE(toText != nullptr && toValue != nullptr);

  // The whole part of the value picks the shape (2.5 is RampUp, 5.5 is S&H). Anything from 6.0 up,
  // negatives and NaN fall back to Sine.
  const struct { float value; const char* text; } texts[] = {
      {0.5f, "Sine"}, {0.99f, "Sine"}, {1.0f, "Triangle"}, {2.5f, "RampUp"}, {3.0f, "RampDown"},
      {4.99f, "Pulse"}, {5.0f, "S&H"}, {5.5f, "S&H"}, {6.0f, "Sine"}, {-1.0f, "Sine"}, {std::nanf(""), "Sine"}};
  for (const auto& c : texts) EXPECT_EQ(toText(c.value, 0), juce::String(c.text)) << c.value;

  // Lookup is exact and case-sensitive; unknown text such as pulse or an empty string gives 0.
  const struct { const char* text; float value; } values[] = {
      {"Pulse", 4.0f}, {"pulse", 0.0f}, {"", 0.0f}, {"S&H", 5.0f}, {"RampDown", 3.0f}, {"Sine", 0.0f}};
  for (const auto& c : values) EXPECT_EQ(toValue(c.text), c.value) << c.text;
}
