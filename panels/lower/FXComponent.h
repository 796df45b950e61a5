#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/PanelContainerComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "panels/modulation/VeskoXYModulation.h"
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

// Stand-in for the on-screen keyboard. It holds JUCE's keyboard instead of
// deriving from it: the keyboard state calls its listeners on the audio
// thread, and a subclass's constructor and destructor would rewrite the
// object's vtable pointer while the base is registered as a listener.
class CustomJuceMidiKeyboard : public juce::Component {
 public:
  CustomJuceMidiKeyboard(juce::MidiKeyboardState& s, juce::KeyboardComponentBase::Orientation o)
      : keys(s, o), keyboardState(s) {
    addAndMakeVisible(keys);
  }
  // Releases every note the on-screen keyboard still holds.
  void resetAnyKeysInUse();
  void setKeyWidth(float width) { keys.setKeyWidth(width); }
  float getKeyWidth() const { return keys.getKeyWidth(); }
  void setLowestVisibleKey(int note) { keys.setLowestVisibleKey(note); }
  void resized() override { keys.setBounds(getLocalBounds()); }

  juce::MidiKeyboardComponent keys;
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
