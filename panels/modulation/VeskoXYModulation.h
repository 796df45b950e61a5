#pragma once

#include "ListenerSet.h"
#include "WaveformBackgroundComponent.h"
#include "editor/AutomatedGUI.h"
#include "editor/ParameterMailbox.h"
#include "panels/synth/VeskoXYControl.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include "editor/HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class EditorServices;
class PluginProcessor;
class VeskoButton;
class VeskoXYModulation;

// One round handle of the modulation pad, for one destination. It takes no
// mouse events itself: the pad hit-tests presses, forwards drags and handles
// the release. Its ring shows the destination's amount, its icon whether the
// destination is selected.
class VeskoXYModulationDragger : public juce::Component, public juce::ComponentDragger {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void paramDraggerMoved(VeskoXYModulationDragger* dragger, float x, float y, int index) = 0;
    virtual void shouldHideStatusLabels() = 0;
  };

  VeskoXYModulationDragger(int index, VeskoXYModulation& owner, std::unique_ptr<juce::Drawable> icon);

  // Whether a press (relative to this dragger) falls inside the dragger's
  // ellipse scaled by hitScale about its centre; a hit starts the press.
  bool customMouseDown(const juce::MouseEvent& e, float hitScale);
  void customMouseDrag(const juce::MouseEvent& e);
  // Places the centre at normalised (x, y) of the pad; notifies nobody.
  void setXYPos(float x, float y);
  void updatePos(bool notify, dragMode mode);

  void paint(juce::Graphics&) override;
  void resized() override;

  void addListener(Listener* l) { listeners.add(l); }
  void removeListener(Listener* l) { listeners.remove(l); }

  float relativeWidth = 0.17f;
  float relativeHeight = 0.2f;
  bool held = false;
  float positionX = 0.5f, positionY = 0.5f;
  float amountMaximum = 1.0f;
  float amount = 0.0f;
  juce::ComponentBoundsConstrainer constrainer;
  bool dragging = false;
  int index = 0;
  bool selected = false;
  ListenerSet<Listener> listeners;
  std::unique_ptr<juce::Drawable> icon;
  VeskoXYModulation* owner;

 private:
  void readPosition();
};

// The pad on which the four LFOs (one per corner) are mixed for each of the
// six modulation destinations: each destination's dragger sits at its
// position, and while one is held the corners show the weights the render
// applies, as whole percentages that add up to 100.
class VeskoXYModulation : public juce::Component,
                          public AutomatedGUI,
                          public ShownTimer,
                          public VeskoXYModulationDragger::Listener,
                          public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int> position) const override;
  class Listener {
   public:
    virtual ~Listener() = default;
    // The user selected this destination (0..5) on the pad.
    virtual void lfoParamTargetChangedFromMix(int destination) = 0;
  };

  VeskoXYModulation(PluginProcessor& processor, EditorServices& editor, juce::Colour colour);
  ~VeskoXYModulation() override;

  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  void timerCallback() override {}
  bool checkAutomationData() override { return false; }
  // A listened parameter changed (message thread; the mailbox calls it).
  void parameterChanged(const juce::String& parameterID, float value);
  void setAutomationPlaybackState(bool on) override;
  void paramDraggerMoved(VeskoXYModulationDragger* dragger, float x, float y, int index) override;
  void shouldHideStatusLabels() override { hideStatusLabels(); }

  void lfoParamChanged(int destination);
  // The look of an LFO's enable switch, shared with the effects panel's LFO pads.
  static void styleEnableButton(VeskoButton& button);
  void hideStatusLabels();
  void updateDraggerPostion(int destination);

  void addListener(Listener* l) {
    if (!listeners.contains(l)) listeners.add(l);
  }
  void removeListener(Listener* l) { listeners.remove(l); }

  // The weights the render gives the four LFOs for a destination at (x, y):
  // its own formula, so the pad and the amount knobs show what is heard.
  static std::array<float, 4> lfoWeights(float x, float y, const std::array<bool, 4>& enabled);
  // The same weights as percentages
  // rounded to add up to 100 by largest remainder; 0 for disabled LFOs.
  static std::array<int, 4> percentages(float x, float y, const std::array<bool, 4>& enabled);

  juce::Label bottomLabel, topLabel;
  PluginProcessor& processor;
  EditorServices& editor;
  std::array<std::unique_ptr<VeskoButton>, 4> enableButtons;
  std::array<std::unique_ptr<juce::Label>, 4> statusLabels;
  HelpTextLabel descriptionLabel;
  juce::Colour colour;
  float scaleFactor = 1.0f;
  std::array<juce::Point<float>, 6> positions;
  std::array<std::unique_ptr<VeskoXYModulationDragger>, 6> draggers;
  std::array<std::unique_ptr<WaveformBackgroundComponent>, 4> waveformViews;
  int selectedDestination = 0;
  std::array<int, 4> shownPercentages{{-1, -1, -1, -1}};
  int padHeight = 100, margin = 10, stripHeight = 20;
  juce::Rectangle<int> lastLayoutBounds;
  juce::StringArray listenedIDs;
  ListenerSet<Listener> listeners;

 private:
  std::array<bool, 4> enabledLfos() const;
  float raw(const juce::String& id) const;
  // Hands the pad the mouse events of its children (the enable buttons), so
  // that a dragger in a corner can be picked up over a button; the pad's own
  // events reach it directly, once.
  struct ChildMouse : juce::MouseListener {
    explicit ChildMouse(VeskoXYModulation& p) : pad(p) {}
    void mouseDown(const juce::MouseEvent& e) override {
      if (e.eventComponent != &pad) pad.mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override {
      if (e.eventComponent != &pad) pad.mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override;
    VeskoXYModulation& pad;
  };
  ChildMouse childMouse{*this};
  std::vector<ParameterMailbox::Subscription> subscriptions;
};
