#pragma once

#include "editor/AutomatedGUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PluginEditor;
class PluginProcessor;

// The handle of an XY pad; positions are 0..1 with Y pointing up.
class VeskoXYDragger : public juce::Component {
 public:
  VeskoXYDragger() { setInterceptsMouseClicks(false, false); }
  void paint(juce::Graphics&) override;
  bool dragging = false;
  float xValue = 0.5f;
  float yValue = 0.5f;
  float relWidth = 0.1f;
  float relHeight = 0.1f;
};

// Stand-in for the two-parameter XY pad until the synth panel lands: the
// members and calls the editor shell uses, a plain drawing and a drag that
// writes both parameters and records them as one pair.
class VeskoXYControl : public juce::Component, public AutomatedGUI, public juce::Timer {
 public:
  VeskoXYControl(PluginProcessor& processor, PluginEditor& editor, const juce::String& xParameterID,
                 const juce::String& yParameterID, juce::Colour accent);
  ~VeskoXYControl() override;

  void setXParameter(const juce::String& parameterID, const juce::String& label);
  void setYParameter(const juce::String& parameterID, const juce::String& label);
  void setEngineName(const juce::String& caption, juce::Colour colour);
  void setAutomationValue(float value) override;
  void setAutomationPlaybackState(bool on) override;
  bool checkAutomationData() override;
  void updatePlayhead(float position);
  void updateHost(bool starting);
  void placeDragger();

  void timerCallback() override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  PluginProcessor& processor;
  PluginEditor& editor;
  juce::String xParameterID, yParameterID;
  juce::String xLabel, yLabel;
  juce::RangedAudioParameter* xParameter = nullptr;
  juce::RangedAudioParameter* yParameter = nullptr;
  float yPlaybackValue = 0.0f;
  juce::Label descriptionLabel;
  int animationLevel = 1;
  bool starsRunning = false;
  VeskoXYDragger dragger;
  juce::String caption;
  juce::Colour captionColour;
  juce::Colour accent;
  float playhead = 0.0f;

 private:
  void moveTo(juce::Point<float> position);
};

// Stand-in for the XY modulation pad.
class VeskoXYModulation : public juce::Component {
 public:
  VeskoXYModulation();
  void setAutomationPlaybackState(bool on) { playbackOn = on; }
  void paint(juce::Graphics&) override;
  void resized() override;
  juce::Label descriptionLabel;
  bool playbackOn = false;
};
