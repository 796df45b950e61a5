#pragma once

// Stand-ins for the three LFO panels of the effects panel's LFO page until
// the synth and modulation panels land: the members and calls the effects
// panel and the editor use, a plain drawing and the selector's clicks. The
// real panels replace this file.

#include "editor/AutomatedKnob.h"
#include "editor/PanelContainerComponent.h"
#include "editor/VeskoButton.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

class PluginEditor;
class PluginProcessor;

// Sync, fade-in, phase and retrigger of the selected LFO.
class LfoPanelLeft : public juce::Component {
 public:
  LfoPanelLeft(PluginProcessor& processor, PluginEditor& editor);
  void selectedLFOChanged(int lfo);
  void paint(juce::Graphics&) override;

  PluginEditor& editor;
  int shownLfo = 0;
};

// The LFO selector: four LFO buttons and the mix button.
class LfoPanelRight : public juce::Component, public juce::Button::Listener {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void showMixMenu(bool show) = 0;
    virtual void selectedLFOChanged(int lfo) = 0;
  };

  LfoPanelRight(PluginProcessor& processor, PluginEditor& editor);
  ~LfoPanelRight() override;
  static juce::String getLFOButtonText(int lfo) { return "LFO " + juce::String(lfo + 1); }
  void addListener(Listener* l) { listeners.push_back(l); }
  void removeListener(Listener* l) { listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end()); }
  void buttonClicked(juce::Button*) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  std::array<std::unique_ptr<VeskoButton>, 4> lfoButtons;
  std::unique_ptr<VeskoButton> mixButton;
  float markerPosition = 0.0f;
  int selectedLfo = 0;
  std::vector<Listener*> listeners;
};

// The six modulation amounts over the mix row.
class LfoPanelBottom : public PanelContainerComponent {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    virtual void lfoParamTargetChangedFromPanel(int destination) = 0;
    virtual void shouldHideStatusLabels() = 0;
  };

  LfoPanelBottom(PluginProcessor& processor, PluginEditor& editor);
  void addListener(Listener* l) { listeners.push_back(l); }
  void removeListener(Listener* l) { listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end()); }
  void lfoParamChanged(int destination);
  void updateLFO();
  void paint(juce::Graphics&) override;
  void resized() override;

  std::array<std::unique_ptr<AutomatedKnob>, 6> amountKnobs;
  bool mixShown = false;
  int selectedLfo = 0;
  int selectedDestination = 0;
  std::vector<Listener*> listeners;
};
