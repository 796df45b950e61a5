#include "DelaySyncStateMigration.h"

#include "AutomationLane.h"
#include "AutomationManager.h"

#include <algorithm>
#include <cmath>
#include <vector>

const juce::String DelaySyncStateMigration::kAutomationAttrDelaySync{"Automation___Delay_SyncedTime"};

int DelaySyncStateMigration::migrateIndex(double legacyValue) {
  const float v = static_cast<float>(legacyValue);
  if (std::isnan(v)) return kOldIndexToNew[0];
  // std::round rounds halves away from zero; clamping first keeps the cast defined.
  const float rounded = std::round(std::clamp(v, 0.0f, 11.0f));
  return kOldIndexToNew[static_cast<size_t>(std::clamp(static_cast<int>(rounded), 0, 11))];
}

namespace {

// Lane values are plain parameter values, so a lane of "Delay SyncedTime" holds
// division indices 0..11 and every token is remapped as an index.
juce::String migrateLane(const juce::String& value) {
  std::vector<float> mapped;
  auto p = value.getCharPointer();
  if (p.isEmpty()) return {};
  while (static_cast<int>(mapped.size()) < AutomationLane::kMaxSteps) {
    auto tokenEnd = p;
    while (!tokenEnd.isEmpty() && *tokenEnd != ',') ++tokenEnd;
    const double x = juce::String(p, tokenEnd).trim().getDoubleValue();
    mapped.push_back(static_cast<float>(DelaySyncStateMigration::migrateIndex(x)));
    if (tokenEnd.isEmpty()) break;
    p = tokenEnd + 1;
  }
  return AutomationManager::formatSteps(mapped.data(), static_cast<int>(mapped.size()));
}

}  // namespace

void DelaySyncStateMigration::migrateLegacyIndicesInStateXml(juce::XmlElement& element) {
  if (element.getTagName().equalsIgnoreCase("PARAM") &&
      element.getStringAttribute("id") == "Delay SyncedTime") {
    const double v = element.getDoubleAttribute("value", 0.0);
    element.setAttribute("value", static_cast<double>(migrateIndex(v)));
  }

  for (int a = 0; a < element.getNumAttributes(); ++a) {
    if (element.getAttributeName(a) == kAutomationAttrDelaySync) {
      const juce::String migrated = migrateLane(element.getAttributeValue(a));
      element.setAttribute(kAutomationAttrDelaySync, migrated);  // keeps its place
    }
  }

  for (auto* child : element.getChildIterator()) migrateLegacyIndicesInStateXml(*child);
}
