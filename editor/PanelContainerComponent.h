#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginEditor;
class PluginProcessor;

// Base of the large parameter panels. Holds the layout metrics that a panel's
// grid layout computes and reads back, and adds every automatable child
// through one call that also enters it into the editor's registries.
class PanelContainerComponent : public juce::Component {
 public:
  PanelContainerComponent(PluginProcessor& processor, PluginEditor& editor);
  ~PanelContainerComponent() override = default;

  void addAndMakeAutomationComponent(juce::Component* child);

  float cellWidth = 85.0f;
  float cellHeight = 30.0f;
  float marginX = 12.0f;
  float marginY = 10.0f;
  float panelInset = 10.0f;
  float rowMarginX = 14.0f;
  float rowMarginY = 14.0f;
  float cellTop = 10.0f;
  float cellBody = 10.0f;
  int spanCount = 2;
  float extraMargin = 12.0f;
  juce::Rectangle<int> lastLayoutBounds;

  PluginProcessor& processor;
  PluginEditor& editor;
};
