#include <gtest/gtest.h>

#include "ColourPalette.h"
#include "NameTables.h"

#include <cmath>
#include <set>

TEST(NameTables, ParameterIdsAreDistinctAndTwinRuleGives76) {
  ASSERT_EQ(parameterNames.size(), 147u);
  std::set<juce::String> unique(parameterNames.begin(), parameterNames.end());
  EXPECT_EQ(unique.size(), 147u);

  ASSERT_EQ(kExcludedParametersFromAutomations.size(), 71u);
  for (const auto& id : kExcludedParametersFromAutomations)
    EXPECT_EQ(unique.count(id), 1u) << id;

  int twins = 0;
  for (const auto& id : parameterNames) twins += hasAutomationTwin(id) ? 1 : 0;
  EXPECT_EQ(twins, 76);
  EXPECT_TRUE(hasAutomationTwin("Osc Timbre"));
  EXPECT_FALSE(hasAutomationTwin("Keyb ModWheel"));
  EXPECT_TRUE(hasAutomationTwin("keyb ModWheel")) << "comparison is case-sensitive";
}

TEST(NameTables, PerEngineTablesHave24RowsAndSharedRowsMatch) {
  for (const auto* table : {&timbreNames, &harmonicsNames, &morphNames, &fullEngineDescription})
    ASSERT_EQ(table->size(), 24u);
  for (const auto* table : {&timbreNames, &harmonicsNames, &morphNames, &fullEngineDescription}) {
    EXPECT_EQ((*table)[11], (*table)[12]);
    EXPECT_EQ((*table)[18], (*table)[19]);
    EXPECT_EQ((*table)[19], (*table)[20]);
  }
  for (const auto& text : fullEngineDescription) EXPECT_TRUE(text.startsWith("HARMONICS:")) << text;
  ASSERT_EQ(fullFxDescription.size(), 7u);
  EXPECT_TRUE(fullFxDescription[5].isEmpty());
  EXPECT_TRUE(fullFxDescription[6].startsWith("X: LFO frequency"));
}

TEST(NameTables, SyncFractionIndexIsClampedBeforeUse) {
  ASSERT_EQ(lfoSyncFractions.size(), 18);
  EXPECT_EQ(lfoSyncFractions[3], "2/1t");
  EXPECT_EQ(lfoSyncFractions[17], "1/64");

  struct Case { float value; int index; };
  const Case cases[] = {{0.0f, 0}, {8.4f, 8}, {8.5f, 9}, {17.0f, 17}, {18.0f, 17},
                        {1.0e9f, 17}, {-3.0f, 0}, {std::nanf(""), 0}, {INFINITY, 17}, {-INFINITY, 0}};
  for (const auto& c : cases) EXPECT_EQ(lfoSyncFractionIndex(c.value), c.index) << c.value;
  EXPECT_EQ(clampedTableIndex(-1, 12), 0);
  EXPECT_EQ(clampedTableIndex(12, 12), 11);
  EXPECT_EQ(clampedTableIndex(5, 0), 0);
}

TEST(NameTables, LfoCorners) {
  const juce::Point<float> expected[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LFOUtils::lfoPositions[static_cast<size_t>(i)], expected[i]) << i;
}

TEST(ColourPalette, AliasesAndFrameworkColours) {
  EXPECT_EQ(colBlueAlpha, colBlue);
  EXPECT_EQ(colBlueAlpha.getAlpha(), 0xFF);
  EXPECT_EQ(colCompoGrey, colTextGrey);
  EXPECT_EQ(colSynthGradTop, colSynthGradBottom);
  EXPECT_EQ(colSynth.getARGB(), 0xFFC2353Du);
  EXPECT_EQ(colGreen.getARGB(), 0xFF008000u);
  EXPECT_EQ(colGrey.getARGB(), 0xFF808080u);
  EXPECT_EQ(colFavoriteFilled.getARGB(), 0xFFBEBEBEu);
  EXPECT_EQ(colTextAndSymbols.getARGB(), 0xFFFFFFFFu);
}

TEST(NameTables, LfoShapeTextConversions) {
  const struct { float value; const char* text; } toText[] = {
      {0.5f, "Sine"}, {0.99f, "Sine"}, {1.0f, "Triangle"}, {4.99f, "Pulse"}, {5.0f, "S&H"},
      {5.5f, "S&H"},  {6.0f, "Sine"},  {-1.0f, "Sine"},    {std::nanf(""), "Sine"}, {1.0e20f, "Sine"}};
  for (const auto& c : toText) EXPECT_EQ(lfoShapeTextFromValue(c.value), juce::String(c.text)) << c.value;

  const struct { const char* text; float value; } toValue[] = {
      {"Pulse", 4.0f}, {"pulse", 0.0f}, {"", 0.0f}, {"S&H", 5.0f}, {"RampDown", 3.0f}};
  for (const auto& c : toValue) EXPECT_EQ(lfoShapeValueFromText(c.text), c.value) << c.text;
}
