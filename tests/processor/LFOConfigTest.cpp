/*
 * Checks the LFO name tables against the processor's parameter list. Each per-LFO list is indexed
 * by LFO number and must name real parameters. The six destination lists must agree position by
 * position on X, Y and amount IDs.
 */
#include <gtest/gtest.h>

#include "LFOConfig.h"
#include "NameTables.h"

#include <algorithm>

namespace {
// Linear search of parameterNames, which these tests use as the set of real parameter IDs.
bool isParameter(const juce::String& id) {
  return std::find(parameterNames.begin(), parameterNames.end(), id) != parameterNames.end();
}
}  // namespace

TEST(LFOConfig, PerLfoListsNameTheirLfo) {
  for (int i = 0; i < LFOConfig::kNumLfos; ++i) {
    const auto n = static_cast<size_t>(i);
    const juce::String prefix = "LFO " + juce::String(i + 1) + " ";
    const juce::String ids[] = {
        LFOConfig::getLFOShapeNames()[n],     LFOConfig::getLFOFreqNames()[n],
        LFOConfig::getLFOEnabledNames()[n],   LFOConfig::getLFOSyncFracNames()[n],
        LFOConfig::getLFOSyncEnableNames()[n], LFOConfig::getLFOSyncNames()[n],
        LFOConfig::getLFOFadeNames()[n],      LFOConfig::getLFOPhaseNames()[n],
        LFOConfig::getLFORetrigNames()[n]};
    for (const auto& id : ids) {
      EXPECT_TRUE(id.startsWith(prefix)) << id;
      EXPECT_TRUE(isParameter(id)) << id;
    }
    // For each LFO, the sync-enable and sync lists hold the same ID, so both reach one parameter.
    EXPECT_EQ(LFOConfig::getLFOSyncEnableNames()[n], LFOConfig::getLFOSyncNames()[n]);
  }
  EXPECT_EQ(LFOConfig::getLFOSyncFracNames()[2], "LFO 3 Sync Fraction");
  EXPECT_EQ(LFOConfig::getLFORetrigNames().size(), 4u);
}

TEST(LFOConfig, DestinationListsAgreeByIndex) {
  const char* names[] = {"Freq", "Timbre", "Morph", "Harmonics", "Cutoff", "Pan"};
  const char* labels[] = {"FREQ", "TIMBRE", "MORPH", "HARMO", "FILTER", "PAN"};
  ASSERT_EQ(LFOConfig::getParams().size(), 6u);
  for (size_t d = 0; d < 6; ++d) {
    const juce::String base = juce::String("LFO ") + names[d];
    EXPECT_EQ(LFOConfig::getXParamNames()[d], base + " X Pos");
    EXPECT_EQ(LFOConfig::getYParamNames()[d], base + " Y Pos");
    EXPECT_EQ(LFOConfig::getModulatedParams()[d], base + " Amount");
    EXPECT_TRUE(isParameter(LFOConfig::getXParamNames()[d]));
    EXPECT_TRUE(isParameter(LFOConfig::getModulatedParams()[d]));
    EXPECT_EQ(LFOConfig::getParams()[d].amountParameterId, LFOConfig::getModulatedParams()[d]);
    EXPECT_EQ(LFOConfig::getParams()[d].label, juce::String(labels[d]));
    // Only the first four destinations, Freq to Harmonics, are engine targets; Cutoff and Pan are
    // not.
    EXPECT_EQ(LFOConfig::getParams()[d].isEngineTarget, d < 4) << d;
  }
}
