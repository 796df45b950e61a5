#pragma once

#include <memory>

#include "StandInProcessor.h"

// The stand-in processor with a few of the product's IDs, enough to exercise
// the managers without the whole plug-in.
class TestParameterProcessor : public StandInProcessor {
 public:
  TestParameterProcessor() : StandInProcessor(createLayout()) {}

  static juce::AudioProcessorValueTreeState::ParameterLayout createLayout() {
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto add = [&](const juce::String& id, float lo, float hi, float def) {
      layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{id, 1}, id,
                                                             juce::NormalisableRange<float>(lo, hi), def));
    };
    add("Osc Engine", 0.0f, 23.0f, 0.0f);              // index 0
    add("Osc Frequency", -24.0f, 24.0f, 0.0f);         // index 1
    add("Osc Timbre", 0.0f, 1.0f, 0.5f);               // index 2
    add("Delay SyncedTime", 0.0f, 11.0f, 0.0f);        // index 3
    add("Global Automation Len", 1.0f, 4.0f, 1.0f);    // index 4, no twin
    add("Aut-Osc Frequency", -24.0f, 24.0f, 0.0f);     // index 5
    add("Aut-Osc Timbre", 0.0f, 1.0f, 0.5f);           // index 6
    return layout;
  }
};
