#pragma once

#include "MPESettingsComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "editor/VeskoKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorServices;
class PluginProcessor;

// The settings overlay: a page selector over the Settings page (velocity
// links, ramp time, automation length, animation level, tempo in the
// standalone application, the version line and the links) and the MPE page.
class SettingsComponent : public juce::Component, public juce::Button::Listener, public juce::Slider::Listener {
 public:
  SettingsComponent(EditorServices& editor, PluginProcessor& processor);
  ~SettingsComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  void sliderValueChanged(juce::Slider* slider) override;
  void buttonClicked(juce::Button* button) override;

  std::unique_ptr<MPESettingsComponent> mpeSettingsPage;
  EditorServices& editor;
  PluginProcessor& processor;
  std::unique_ptr<juce::Component> settingsPage;
  std::unique_ptr<VeskoKnob> bpmKnob, automationLengthKnob, rampTimeKnob, animationLevelKnob, velocityLpgKnob,
      velocityVolumeKnob;
  std::unique_ptr<juce::Label> versionLabel;
  std::unique_ptr<juce::HyperlinkButton> websiteLink, instagramLink, manualLink;
  juce::Grid knobGrid;
  std::unique_ptr<VeskoButton> backgroundAudioButton;
  std::unique_ptr<SegmentsSlider> pageSelector;
  std::unique_ptr<juce::AudioParameterChoice> pageChoice;
  juce::Rectangle<int> lastLayoutBounds;
  float contentX = 0.06f;
  float contentWidth = 0.88f;
  std::unique_ptr<VeskoButton> bluetoothMidiButton;

 private:
  void layoutHyperlinkButton(juce::HyperlinkButton* link);
  void handleBluetoothMidiForMac();

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsComponent)
};
