#pragma once

#include "ListenerSet.h"
#include "editor/AutomatedKnob.h"
#include "editor/PanelContainerComponent.h"
#include "editor/ParameterMailbox.h"
#include "editor/VeskoButton.h"
#include "editor/VeskoKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class EditorServices;
class PluginProcessor;

// The LFO page's left column: sync, fade-in, start phase and retrigger of
// the selected LFO. All four sets exist, stacked; only one is visible.
// Switching an LFO on anywhere shows its set.
class LfoPanelLeft : public juce::Component {
 public:
  struct ParamWidgets {
    std::unique_ptr<VeskoButton> syncButton;
    std::unique_ptr<VeskoKnob> fadeKnob;
    std::unique_ptr<VeskoKnob> phaseKnob;
    std::unique_ptr<VeskoButton> retriggerButton;
    std::array<juce::Component*, 4> all() const {
      return {{syncButton.get(), fadeKnob.get(), phaseKnob.get(), retriggerButton.get()}};
    }
  };

  LfoPanelLeft(PluginProcessor& processor, EditorServices& editor);
  ~LfoPanelLeft() override;

  void paint(juce::Graphics&) override {}
  void resized() override;
  // Message thread; the mailbox calls it for the four enabled switches.
  void parameterChanged(const juce::String& parameterID, float value);
  // Shows the set of LFO index 0..3; any other index hides all.
  void selectedLFOChanged(int lfoIndex);
  // Where an LFO switched on goes. The effects panel moves its whole LFO
  // page there; without an owner the column shows the set itself.
  std::function<void(int lfoIndex)> onLfoSwitchedOn;

  PluginProcessor& processor;
  juce::StringArray enabledIDs;
  std::vector<ParamWidgets> widgets;

 private:
  std::vector<ParameterMailbox::Subscription> subscriptions;
};

// The LFO page's right column: "LFO 1".."LFO 4" choose the LFO shown, "Mix"
// the modulation-mix view. One radio group; the effects panel listens.
class LfoPanelRight : public juce::Component, public juce::Button::Listener {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void showMixMenu(bool mixShown) = 0;
    virtual void selectedLFOChanged(int lfoIndex) = 0;
  };

  LfoPanelRight(PluginProcessor& processor, EditorServices& editor);
  ~LfoPanelRight() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  void buttonClicked(juce::Button*) override;

  static juce::String getLFOButtonText(int lfoIndex) { return "LFO " + juce::String(lfoIndex + 1); }

  void addListener(Listener* l) { listeners.add(l); }
  void removeListener(Listener* l) { listeners.remove(l); }

  EditorServices& editor;
  PluginProcessor& processor;
  std::array<std::unique_ptr<VeskoButton>, 4> lfoButtons;
  std::unique_ptr<VeskoButton> mixButton;
  ListenerSet<Listener> listeners;
  int selectedLFO = 0;
  // The y of the button clicked last; the effects panel puts its marker there.
  float markerPosition = 0.0f;
};

// The six amount knobs below the modulation pad. In the LFO view each ring
// shows the selected LFO's share of its destination (the render's XY
// weights); in the mix view each knob shows its destination's icon.
class LfoPanelBottom : public PanelContainerComponent, public VeskoKnobListener {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void lfoParamTargetChangedFromPanel(int destination) = 0;
    virtual void shouldHideStatusLabels() = 0;
  };
  using ParamWidgets = std::array<std::unique_ptr<AutomatedKnob>, 6>;

  LfoPanelBottom(PluginProcessor& processor, EditorServices& editor);
  ~LfoPanelBottom() override;

  void resized() override;
  void veskoKnobValueChanged(VeskoKnob*) override { updateLFO(); }
  void veskoKnobMouseDown(VeskoKnob*) override;
  void veskoKnobMouseUp(VeskoKnob*) override;
  // Message thread; recomputes the weights whatever changed.
  void parameterChanged(const juce::String& parameterID, float value);

  void lfoParamChanged(int destination);
  void updateLFO();

  void addListener(Listener* l) { listeners.add(l); }
  void removeListener(Listener* l) { listeners.remove(l); }

  int selectedLFO = 0;
  int selectedDestination = 0;
  bool mixShown = false;
  std::array<std::array<float, 4>, 6> weights{};
  juce::StringArray enabledIDs;
  ParamWidgets knobs;
  ListenerSet<Listener> listeners;

 private:
  void computeWeights();
  std::vector<ParameterMailbox::Subscription> subscriptions;
};
