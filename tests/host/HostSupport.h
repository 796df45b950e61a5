#pragma once

// What the host's tests share: the built VST3 loaded (failing the test when
// it does not load), and the parameter IDs it must show.

#include <gtest/gtest.h>

#include "HostPlugin.h"

namespace quorvexhost {

inline juce::StringArray expectedParameterIds() {
  juce::StringArray ids;
  ids.addLines(juce::File(QUORVEX_PARAMETER_IDS_FILE).loadFileAsString());
  ids.removeEmptyStrings();
  return ids;
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double rate = 48000.0, int block = 512) {
  juce::String error;
  auto instance = openPlugin(juce::String(QUORVEX_VST3_BUNDLE), rate, block, error);
  EXPECT_TRUE(instance != nullptr) << error;
  return instance;
}

inline juce::PluginDescription describe() {
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> found;
  format.findAllTypesForFile(found, juce::File(juce::String(QUORVEX_VST3_BUNDLE)).getFullPathName());
  return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

}  // namespace quorvexhost
