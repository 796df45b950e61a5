#pragma once

#include "CustomJuceMidiKeyboard.h"
#include "editor/Backgrounds.h"
#include "editor/VeskoButton.h"
#include "editor/VeskoKnob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class EditorServices;
class PluginProcessor;
class KeyboardTopEdge;

// The strip along the bottom of the editor: pitch-bend and modulation wheels
// (the pitch caption swaps the wheel for the two bend-range sliders), the
// octave buttons and the on-screen keyboard.
class KeyboardComponent : public juce::Component,
                          public juce::Slider::Listener,
                          public juce::Button::Listener,
                          public ShownTimer {
 public:
  KeyboardComponent(juce::MidiKeyboardState& state, juce::KeyboardComponentBase::Orientation orientation,
                    PluginProcessor& processor, EditorServices& editor);
  ~KeyboardComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  void sliderValueChanged(juce::Slider*) override;
  void sliderDragEnded(juce::Slider*) override;
  void timerCallback() override;
  // Hidden mid spring-back: the wheel goes home at once, the pitch with it.
  void hidden() override;
  void buttonClicked(juce::Button*) override;

  void setPitchUpLabelText();
  void setPitchDownLabelText();
  // The octave buttons' rule, also used by their clicks.
  void moveOctave(bool up);

  CustomJuceMidiKeyboard keyboard;
  bool isSpringingBack = false;
  bool modAlertShown = false;
  PluginProcessor& processor;
  EditorServices& editor;
  juce::MidiKeyboardState& keyboardState;
  std::unique_ptr<VeskoKnob> pitchWheel;
  std::unique_ptr<VeskoKnob> modWheel;
  juce::Slider pitchUpSlider;
  juce::Slider pitchDownSlider;
  std::unique_ptr<MailboxSliderAttachment> pitchUpAttachment;
  std::unique_ptr<MailboxSliderAttachment> pitchDownAttachment;
  std::unique_ptr<GradientComponent> gradientBackground;
  std::unique_ptr<VeskoButton> pitchRangeButton;
  std::unique_ptr<VeskoButton> octaveDownButton;
  std::unique_ptr<VeskoButton> octaveUpButton;
  std::unique_ptr<juce::Label> pitchLabel;
  std::unique_ptr<juce::Label> modLabel;
  std::unique_ptr<juce::Label> pitchDownLabel;
  std::unique_ptr<juce::Label> pitchUpLabel;
  std::unique_ptr<RoundedRectangleComponent> octaveBackground;
  std::unique_ptr<KeyboardTopEdge> topEdge;
};

// The shadow line along the top of the keyboard strip.
class KeyboardTopEdge : public juce::Component {
 public:
  KeyboardTopEdge() { setInterceptsMouseClicks(false, false); }
  void paint(juce::Graphics&) override;
};
