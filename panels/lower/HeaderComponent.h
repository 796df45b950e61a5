#pragma once

#include "editor/AutomationComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"

#include <memory>

class PluginEditor;
class PluginProcessor;

// The presets strip of the header: the Presets button with previous and next.
class PresetsHeaderComponent : public juce::Component {
 public:
  PresetsHeaderComponent(PluginProcessor& processor, PluginEditor& editor);
  void resized() override;
  PluginEditor& editor;
  std::unique_ptr<VeskoButton> presetsButton, prevButton, nextButton;
};

// Stand-in for the header until the lower-panel work lands: help, product
// name, settings, the presets strip, the output selector, the recorder strip
// and a plain playhead.
class HeaderComponent : public juce::Component {
 public:
  HeaderComponent(PluginProcessor& processor, PluginEditor& editor);
  ~HeaderComponent() override;

  void updateProgress(float position, int bars);
  void paint(juce::Graphics&) override;
  void resized() override;

  PluginEditor& editor;
  std::unique_ptr<VeskoButton> helpButton, productButton, settingsButton;
  std::unique_ptr<PresetsHeaderComponent> presetsHeader;
  std::unique_ptr<SegmentsSlider> outputSelector;
  std::unique_ptr<AutomationComponent> automationComponent;
  bool automationPlaying = false;
  bool automationRecording = false;
  float progress = 0.0f;
  int progressBars = 1;
  juce::Rectangle<int> playheadArea;
};
