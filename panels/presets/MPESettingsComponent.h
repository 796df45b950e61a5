#pragma once

#include "VeskoHSlider.h"
#include "editor/VeskoButton.h"

#include "editor/HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class EditorServices;
class PluginProcessor;

// "MPE Keys" and the 24 routing depths, in the parameter layout's order:
// what the MPE lock keeps across preset loads.
extern const juce::StringArray mpeParamIds;

// A column head of the routing table: the source's title and a two-line
// subtitle; in help mode, hovering shows the source's help text.
class SourceHeaderCell : public juce::Component, public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int>) const override { return tooltip; }
  bool explainsOnHover() const override { return true; }
  SourceHeaderCell(EditorServices& editor, const juce::String& title, const juce::String& subtitle,
                   const juce::String& tooltip);
  ~SourceHeaderCell() override = default;
  void mouseEnter(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  EditorServices& editor;
  juce::Label titleLabel;
  juce::String subtitle;
  juce::String tooltip;
  juce::Rectangle<int> subtitleArea;
};

// The MPE page of the settings overlay: MPE on and off, the routing table of
// three sources onto eight destinations, Reset, and the lock that keeps the
// MPE settings across preset loads and host state restores.
class MPESettingsComponent : public juce::Component, public juce::Button::Listener, public juce::Slider::Listener {
 public:
  MPESettingsComponent(EditorServices& editor, PluginProcessor& processor);
  ~MPESettingsComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;
  void buttonClicked(juce::Button*) override;
  void buttonStateChanged(juce::Button*) override {}
  void sliderValueChanged(juce::Slider*) override {}

  void createModKnobs();
  void createKnob(VeskoHSlider& slider, juce::Colour barColour);
  void setToDefaultValues();
  void setModDefault(const juce::String& parameterID, float value);
  void resetRouting();

  EditorServices& editor;
  PluginProcessor& processor;
  juce::Grid modGrid;
  std::vector<float> columnEdges;
  std::vector<float> rowEdges;
  std::vector<std::unique_ptr<juce::Component>> sourceHeaders;
  std::vector<std::unique_ptr<juce::Label>> destinationLabels;
  std::vector<std::vector<std::unique_ptr<VeskoHSlider>>> modKnobs;
  std::unique_ptr<VeskoButton> mpeOnButton;
  std::unique_ptr<VeskoButton> lockButton;
  bool mpeLocked = false;
  std::map<juce::String, float> mpeSnapshot;
  std::unique_ptr<VeskoButton> defaultButton;
  std::unique_ptr<VeskoButton> resetButton;
  float headerRowHeight = 52.0f;

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MPESettingsComponent)
};
