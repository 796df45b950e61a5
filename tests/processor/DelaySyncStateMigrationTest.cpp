/*
 * Checks the migration that remaps legacy delay-sync indices in a saved state. It covers the Delay
 * SyncedTime parameter's value and every number of its automation lane, wherever that lane
 * attribute sits in the tree. The remap swaps pairs of indices, such as 1 and 2, 4 and 5, 7 and 8,
 * 10 and 11, so applying it twice restores the input.
 */
#include <gtest/gtest.h>

#include "DelaySyncStateMigration.h"

#include <memory>

namespace {

// A null value leaves the attribute out, so a parameter without a value can be tested.
std::unique_ptr<juce::XmlElement> documentWithParam(const char* tag, const char* id, const char* value) {
  auto root = std::make_unique<juce::XmlElement>("QuorvexParameters");
  auto* p = root->createNewChildElement(tag);
  p->setAttribute("id", id);
  if (value != nullptr) p->setAttribute("value", value);
  return root;
}

}  // namespace

// Values are rounded, clamped to 0..11, then remapped. 1.6 rounds to 2 and maps to 1, 15 clamps to
// 11 and maps to 10, and a missing value or NaN is written as 0.
TEST(DelaySyncStateMigration, ParameterValuesAreRemappedAsIndices) {
  struct Case { const char* value; double expected; };
  const Case cases[] = {{"1", 2}, {"2", 1}, {"4", 5}, {"11", 10}, {"0", 0}, {"3", 3}, {"6", 6},
                        {"9", 9}, {"1.6", 1}, {"2.5", 3}, {"-4", 0}, {"15", 10}, {nullptr, 0},
                        {"nan", 0}};
  for (const auto& c : cases) {
    auto root = documentWithParam("PARAM", "Delay SyncedTime", c.value);
    DelaySyncStateMigration::migrateLegacyIndicesInStateXml(*root);
    // The -1 default tells a missing attribute apart from a written 0.
    EXPECT_EQ(root->getChildElement(0)->getDoubleAttribute("value", -1.0), c.expected)
        << (c.value ? c.value : "(none)");
  }
}

// The tag matches in any case, but the id only matches exactly; the remapped value is written as a
// double.
TEST(DelaySyncStateMigration, TagCaseIsIgnoredButIdCaseIsNot) {
  auto lower = documentWithParam("param", "Delay SyncedTime", "1");
  DelaySyncStateMigration::migrateLegacyIndicesInStateXml(*lower);
  EXPECT_EQ(lower->getChildElement(0)->getStringAttribute("value"), "2.0");

  auto otherId = documentWithParam("PARAM", "delay syncedtime", "1");
  DelaySyncStateMigration::migrateLegacyIndicesInStateXml(*otherId);
  EXPECT_EQ(otherId->getChildElement(0)->getStringAttribute("value"), "1");
}

// Lane tokens are whole indices, not fractions: 1.002 rounds to 1 and becomes 2, abc reads as 0,
// and 99 clamps to 11 and becomes 10. The lane is rewritten with three decimals in its own place,
// and other lanes are left alone.
TEST(DelaySyncStateMigration, LaneTokensAreRemappedInPlainIndexUnits) {
  struct Case { const char* lane; const char* expected; };
  const Case cases[] = {
      {"5.000", "4.000"},
      {"7", "8.000"},
      {"0.000", "0.000"},
      {"1.000", "2.000"},  // index 1, not a fraction of 11
      {"1.002", "2.000"},
      {"0.1", "0.000"},
      {"4, 5", "5.000, 4.000"},
      {" 10.6 ,abc, 99", "10.000, 0.000, 10.000"},
      {"", ""},
  };
  for (const auto& c : cases) {
    juce::XmlElement root("QuorvexParameters");
    root.setAttribute("Automation___Osc_Timbre", "1.000");
    root.setAttribute(DelaySyncStateMigration::kAutomationAttrDelaySync, c.lane);
    root.setAttribute("rezoro4DelaySyncOrderV1", "0");
    DelaySyncStateMigration::migrateLegacyIndicesInStateXml(root);
    EXPECT_EQ(root.getStringAttribute("Automation___Delay_SyncedTime"), c.expected) << c.lane;
    EXPECT_EQ(root.getAttributeName(1), "Automation___Delay_SyncedTime") << "keeps its place";
    EXPECT_EQ(root.getStringAttribute("Automation___Osc_Timbre"), "1.000");
  }
}

TEST(DelaySyncStateMigration, NestedElementsAreVisitedAndTwiceIsIdentity) {
  juce::XmlElement root("QuorvexParameters");
  auto* nested = root.createNewChildElement("USER_DATA")->createNewChildElement("X");
  nested->setAttribute(DelaySyncStateMigration::kAutomationAttrDelaySync, "1, 2, 4");
  auto* p = root.createNewChildElement("PARAM");
  p->setAttribute("id", "Delay SyncedTime");
  p->setAttribute("value", 7.0);

  DelaySyncStateMigration::migrateLegacyIndicesInStateXml(root);
  EXPECT_EQ(nested->getStringAttribute("Automation___Delay_SyncedTime"), "2.000, 1.000, 5.000");
  EXPECT_EQ(p->getDoubleAttribute("value"), 8.0);

  DelaySyncStateMigration::migrateLegacyIndicesInStateXml(root);
  EXPECT_EQ(nested->getStringAttribute("Automation___Delay_SyncedTime"), "1.000, 2.000, 4.000");
  EXPECT_EQ(p->getDoubleAttribute("value"), 7.0);
}
