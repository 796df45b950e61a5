#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include "HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "MailboxAttachments.h"

#include <functional>
#include <memory>
#include <vector>

class EditorServices;
class PluginProcessor;
class VeskoKnob;

class VeskoKnobListener {
 public:
  virtual ~VeskoKnobListener() = default;
  virtual void veskoKnobValueChanged(VeskoKnob*) = 0;
  virtual void veskoKnobMouseDown(VeskoKnob*) = 0;
  virtual void veskoKnobMouseUp(VeskoKnob*) = 0;
};

// The rotary control of every panel: a slider bound to one parameter, with a
// name label that shows the value while the knob is held, and a help text for
// help mode. The look-and-feel draws it and reads the display members below.
// The style constructor makes the same control in another slider style (the
// panels' vertical sliders); its value then goes to a label of the panel.
class VeskoKnob : public juce::Slider, public juce::Slider::Listener, public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int>) const override { return tooltip; }
  VeskoKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& processor,
            EditorServices& editor, const juce::String& tooltip);
  VeskoKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& processor,
            EditorServices& editor, const juce::String& tooltip, juce::Slider::SliderStyle style);
  ~VeskoKnob() override;

  virtual void initialize();
  void sliderValueChanged(juce::Slider*) override;
  void sliderDragStarted(juce::Slider*) override { dragGestureOpen = true; }
  void sliderDragEnded(juce::Slider*) override { dragGestureOpen = false; }

  void addLabel(const juce::String& text);
  void setNameLabel(const juce::String& text);
  void addVeskoKnobListener(VeskoKnobListener* l);
  void removeVeskoKnobListener(VeskoKnobListener* l);

  void mouseDown(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override;
  void resized() override;

  // Mouse-drag sensitivity (pixels for the full range) for a knob h pixels high.
  static int dragSensitivityFor(int h, bool bpmKnob);
  // Decimal places of the value text for a parameter.
  static int decimalsFor(const juce::RangedAudioParameter* parameter, const juce::String& parameterID,
                         bool bpmRule);

  juce::String shownName(const juce::String& text) const { return keepNameCase ? text : text.toUpperCase(); }

  PluginProcessor& processor;
  EditorServices& editor;
  juce::String paramID;
  juce::String labelText;
  juce::String tooltip;
  juce::Label nameLabel;
  std::unique_ptr<MailboxSliderAttachment> attachment;
  std::vector<VeskoKnobListener*> listeners;
  std::function<void()> onDoubleClick;
  int decimals = 2;
  bool mouseHeld = false;
  bool dragGestureOpen = false;  // the attachment has told the host a drag began
  float nameFontHeight = 15.0f;
  juce::Colour fillColour;
  juce::Colour outlineColour;
  bool showChoiceText = false;
  bool externalValueMode = false;
  juce::Label* externalValueLabel = nullptr;
  bool keepNameCase = false;
  std::unique_ptr<juce::Drawable> icon;
  bool showIcon = false;
  bool highlighted = false;
  bool showModulationRing = false;
  float modulationDepth = 0.0f;

 protected:
  void callListeners(void (VeskoKnobListener::*method)(VeskoKnob*));

 private:
  void construct(bool rotary);
  size_t notifying = 0;  // > 0 while listeners are being called
};
