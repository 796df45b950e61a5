#pragma once

// Two recorded automation lanes at full depth, the filter's attack and the
// oscillator's harmonics, for tests and benchmarks that play lanes back
// (with "Global Autom Active" on and a playing transport).

#include <juce_core/juce_core.h>

#include "processor/PluginProcessor.h"

namespace quorvextest {

inline void loadTwoLanes(PluginProcessor& p, int points = 1024) {
  juce::XmlElement lanes("QuorvexParameters");
  juce::StringArray attack, harmonics;
  const int period = juce::jmax(1, points / 4);
  for (int i = 0; i < points; ++i) {
    attack.add(juce::String(0.1 + 2.0 * (i % period) / period, 3));
    harmonics.add(juce::String((i % 128) / 128.0, 3));
  }
  lanes.setAttribute("Automation___Osc_Attack", attack.joinIntoString(", "));
  lanes.setAttribute("Automation___Osc_Harmonics", harmonics.joinIntoString(", "));
  p.automationManager.loadAutomationsFromPreset(&lanes);
}

}  // namespace quorvextest
