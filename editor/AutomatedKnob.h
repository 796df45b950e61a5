#pragma once

#include "AutomatedGUI.h"
#include "VeskoKnob.h"

// A knob that records its movements into its parameter's automation lane and
// follows the lane during playback. While playback and recording are both on,
// a user movement writes the "Aut-" twin (which the render records) instead
// of the parameter; while playback is on, a 30 ms timer shows the twin's
// value, which the editor forwards.
class AutomatedKnob : public VeskoKnob, public AutomatedGUI, public ShownTimer {
 public:
  AutomatedKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& processor,
                EditorServices& editor, const juce::String& tooltip);
  AutomatedKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& processor,
                EditorServices& editor, const juce::String& tooltip, juce::Slider::SliderStyle style);
  ~AutomatedKnob() override;

  void initialize() override;
  void sliderValueChanged(juce::Slider*) override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void setAutomationPlaybackState(bool on) override;
  bool checkAutomationData() override;
  void timerCallback() override;

 private:
  void initializeAutomation();
};
