#pragma once

#include "editor/VeskoKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginEditor;
class PluginProcessor;

// Stand-in for the settings overlay until it lands: the two velocity knobs
// whose enabling the editor sets, and the version line.
class SettingsComponent : public juce::Component {
 public:
  SettingsComponent(PluginEditor& editor, PluginProcessor& processor);
  void paint(juce::Graphics&) override;
  void resized() override;

  PluginEditor& editor;
  std::unique_ptr<VeskoKnob> velocityModKnob, velocityVolumeKnob;
  juce::Label versionLabel;
};
