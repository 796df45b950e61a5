#pragma once

#include "editor/AutomationComponent.h"
#include "editor/Backgrounds.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"

#include <memory>

class PluginEditor;
class PluginProcessor;

// The bar under the recorder's buttons: grows with the automation loop while
// playback is on, green, or red while recording is armed. Clicks go through.
class PlayheadComponent : public juce::Component {
 public:
  PlayheadComponent(PluginEditor& editor, PluginProcessor& processor);
  void paint(juce::Graphics&) override;
  void resized() override {}

  PluginEditor& editor;
  PluginProcessor& processor;
  float progress = 0.0f;
  bool isPlaying = false;
  bool isRecording = false;
};

// The preset strip: "Presets" (opens the browser), then previous and next.
class PresetsHeaderComponent : public juce::Component {
 public:
  PresetsHeaderComponent(PluginEditor& editor, PluginProcessor& processor);
  void resized() override;

  std::unique_ptr<VeskoButton> presetsButton, nextButton, prevButton;
  PluginEditor& editor;
  PluginProcessor& processor;
};

// The about overlay: a title plate, a rule and the credits.
class AboutScreenComponent : public juce::Component {
 public:
  explicit AboutScreenComponent(PluginEditor& editor);
  void paint(juce::Graphics&) override;
  void resized() override;
  static juce::String creditsText(const juce::String& version);

  std::unique_ptr<juce::Label> titleLabel, textLabel;
  PluginEditor& editor;
};

// The strip across the top of the editor: product name (toggles the about
// screen), the preset strip, the recorder with its playhead, the output
// selector, and the help and settings buttons. The editor handles their
// clicks; the header only builds and places them and moves the playhead.
class HeaderComponent : public juce::Component {
 public:
  HeaderComponent(PluginProcessor& processor, PluginEditor& editor);
  ~HeaderComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  void updateProgress(float position, int bars);
  // The record button's on-colour alpha for a loop position: 255 on each
  // beat, falling towards 51 before the next.
  static juce::uint8 beatAlpha(float position, int bars);

  std::unique_ptr<PresetsHeaderComponent> presetsHeader;
  std::unique_ptr<AutomationComponent> automationComponent;
  std::unique_ptr<VeskoButton> helpButton;
  std::unique_ptr<SegmentsSlider> outputSelector;
  std::unique_ptr<VeskoButton> settingsButton;
  std::unique_ptr<juce::TextButton> aboutButton;
  std::unique_ptr<RoundedRectangleComponent> outputBackdrop, automationBackdrop, presetsBackdrop;
  std::unique_ptr<PlayheadComponent> playhead;
  juce::Label productLabel;
  bool playbackActive = false;
  bool recordingArmed = false;
  PluginEditor& editor;
  PluginProcessor& processor;
  std::unique_ptr<GradientComponent> background;
  juce::Label outLabel, modLabel;
  juce::Rectangle<int> lastLayoutBounds;
};
