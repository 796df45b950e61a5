#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "editor/HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/MailboxAttachments.h"

#include <memory>

class EditorServices;
class PluginProcessor;

// The centre-anchored horizontal depth control of the MPE routing page. A
// hidden slider bound to the parameter is the value model; the component
// draws the track, the centre mark and a bar from the centre to the value,
// and maps the pointer to the value directly.
class VeskoHSlider : public juce::Component, public juce::Slider::Listener, public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int>) const override { return tooltip; }
  VeskoHSlider(const juce::String& parameterID, const juce::String& shortName, PluginProcessor& processor,
               EditorServices& editor, const juce::String& tooltip);
  ~VeskoHSlider() override;

  void setBarColour(juce::Colour colour);
  void setTrackColour(juce::Colour colour);
  void setValueWithGesture(float value);
  float middleOfRange() const;

  void sliderValueChanged(juce::Slider*) override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  juce::String valueText() const;

  PluginProcessor& processor;
  EditorServices& editor;
  juce::String paramID;
  juce::String shortName;
  juce::String tooltip;
  juce::Colour barColour;
  juce::Colour trackColour;
  juce::Label valueLabel;
  juce::Slider slider;
  bool isDragging = false;
  bool isMouseDown = false;
  int decimals = 2;
  std::unique_ptr<MailboxSliderAttachment> attachment;

 private:
  juce::RangedAudioParameter* parameter() const;
  void setValueFromPointer(float x);
  void showValueIfNeeded();

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VeskoHSlider)
};
