#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/PanelContainerComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "panels/synth/VeskoXYControl.h"

#include <array>
#include <memory>

// Stand-in for the lower panel until it lands: the effect selector and pad,
// the page controls the editor shows and hides, the four LFO pads, the XY
// modulation pad and the arpeggiator controls, in a plain layout.
class FXComponent : public PanelContainerComponent {
 public:
  FXComponent(PluginProcessor& processor, PluginEditor& editor);

  void chooseFX(int page, bool);
  void selectFXforXY(const juce::String& xParameterID, const juce::String& yParameterID, const juce::String& xLabel,
                     const juce::String& yLabel);
  void setEngineIconByIndex(int index);
  void updatePlayhead(float position);
  void resized() override;

  GradientComponent background;
  std::unique_ptr<SegmentsSlider> fxSelector;
  std::unique_ptr<VeskoXYControl> fxPad;
  std::array<std::unique_ptr<VeskoXYControl>, 4> lfoPads;
  std::unique_ptr<VeskoXYModulation> modulationPad;
  std::unique_ptr<AutomatedKnob> distModelKnob, chorusFeedbackKnob, phaserFeedbackKnob, delaySpreadKnob,
      reverbDiffusionKnob;
  std::unique_ptr<AutomatedKnob> arpModeKnob, arpRateKnob, arpOctaveKnob, arpSkipKnob;
  std::unique_ptr<VeskoButton> filterOnButton, fxModulationSelectButton, delaySyncedButton, holdButton, arpButton;
  juce::Label pageCaption, secondCaption;
  int currentPage = 0;
  int iconIndex = 0;
};

// Stand-in for the on-screen keyboard.
class CustomJuceMidiKeyboard : public juce::MidiKeyboardComponent {
 public:
  CustomJuceMidiKeyboard(juce::MidiKeyboardState& s, Orientation o)
      : juce::MidiKeyboardComponent(s, o), keyboardState(s) {}
  // Releases every note the on-screen keyboard still holds.
  void resetAnyKeysInUse();
  juce::MidiKeyboardState& keyboardState;
};

class KeyboardComponent : public juce::Component {
 public:
  KeyboardComponent(juce::MidiKeyboardState& state, juce::KeyboardComponentBase::Orientation orientation,
                    PluginProcessor& processor, PluginEditor& editor);
  void resized() override;
  void paint(juce::Graphics&) override;
  std::unique_ptr<CustomJuceMidiKeyboard> keyboard;
};

// Stand-in for the about overlay: the two labels the editor fills.
class AboutScreenComponent : public juce::Component {
 public:
  explicit AboutScreenComponent(PluginEditor* owner) : editor(owner) {}
  void paint(juce::Graphics&) override;
  void resized() override;
  PluginEditor* editor;
  std::unique_ptr<juce::Label> title, text;
};
