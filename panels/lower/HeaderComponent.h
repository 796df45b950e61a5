#pragma once

#include "editor/AutomationComponent.h"
#include "editor/Backgrounds.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"

#include <array>
#include <memory>

class EditorServices;
class PluginProcessor;

// The bar under the recorder's buttons: grows with the automation loop while
// playback is on, green, or red while recording is armed. Clicks go through.
class PlayheadComponent : public juce::Component {
 public:
  PlayheadComponent(EditorServices& editor, PluginProcessor& processor);
  void paint(juce::Graphics&) override;
  void resized() override {}

  EditorServices& editor;
  PluginProcessor& processor;
  float progress = 0.0f;
  bool isPlaying = false;
  bool isRecording = false;
};

// The preset strip: "Presets" (opens the browser), then previous and next.
class PresetsHeaderComponent : public juce::Component {
 public:
  PresetsHeaderComponent(EditorServices& editor, PluginProcessor& processor);
  void resized() override;

  std::unique_ptr<VeskoButton> presetsButton, nextButton, prevButton;
  EditorServices& editor;
  PluginProcessor& processor;
};

// The about overlay: a title plate, a rule and the credits.
class AboutScreenComponent : public juce::Component {
 public:
  explicit AboutScreenComponent(EditorServices& editor);
  void paint(juce::Graphics&) override;
  void resized() override;
  static juce::String creditsText(const juce::String& version);

  std::unique_ptr<juce::Label> titleLabel, textLabel;
  EditorServices& editor;
};

// The strip across the top of the editor: product name (toggles the about
// screen), the preset strip, the recorder with its playhead, the output
// selector, and the help and settings buttons. The editor handles their
// clicks; the header only builds and places them and moves the playhead.
class HeaderComponent : public juce::Component {
 public:
  HeaderComponent(PluginProcessor& processor, EditorServices& editor);
  ~HeaderComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  // The buttons the window answers (about, the preset strip, help and
  // settings) report their clicks to this listener.
  void setClickListener(juce::Button::Listener* listener);
  void updateProgress(float position, int bars);
  // The record button's on-colour alpha for a loop position: 255 on each
  // beat, falling towards 51 before the next.
  static juce::uint8 beatAlpha(float position, int bars);
  // The recorder's arm, shown from the playhead's next move on.
  void showRecordArm(bool armed) { recordingArmed = armed; }
  // The recorder's playback: the playhead shows or hides at once.
  void showPlayback(bool playing);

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
  EditorServices& editor;
  PluginProcessor& processor;
  std::unique_ptr<GradientComponent> background;
  juce::Label outLabel, modLabel;
  juce::Rectangle<int> lastLayoutBounds;

 private:
  std::array<juce::Button*, 6> windowButtons() const;
  juce::Button::Listener* clickListener = nullptr;
};
