#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "Backgrounds.h"

class EditorServices;
class PluginProcessor;

// Base of the large parameter panels. Holds the layout metrics that a panel's
// grid layout computes and reads back, and adds every automatable child
// through one call that also enters it into the editor's registries.
class PanelContainerComponent : public juce::Component {
 public:
  PanelContainerComponent(PluginProcessor& processor, EditorServices& editor);
  ~PanelContainerComponent() override = default;

  void addAndMakeAutomationComponent(juce::Component* child);

  // What the synth and effects panels share of their layout: the noise layer
  // and the two gradients behind the last row, the metrics below (from the
  // panel's size and the editor's section heights) and the painted backdrop.
  void layoutBackdrop(juce::Component* noisyBackground, GradientComponent& upper, GradientComponent& lower);
  void computeMetrics();
  void paintBackdrop(juce::Graphics& g) const;
  static juce::Array<juce::Grid::TrackInfo> fractions(int count);

  // What the synth panel's layout sets them to, with R = the editor's
  // rowHeight and b = cellBody:
  float cellWidth = 85.0f;    // (width - 2 * panelInset) / 6
  float cellHeight = 30.0f;   // (mainSectionHeight - 2 * panelInset) / 7
  float marginX = 12.0f;      // cellWidth / 7
  float marginY = 10.0f;      // 1.7 * marginX
  float panelInset = 10.0f;   // 8 * uiScale (synth and lower panels)
  float rowMarginX = 14.0f;   // (R - b) / 2.6
  float rowMarginY = 14.0f;   // (R - b) / 1.6, the knob row's bottom margin
  float cellTop = 10.0f;      // cellHeight - cellBody
  float cellBody = 10.0f;     // 0.78 * cellHeight
  int spanCount = 2;
  float extraMargin = 12.0f;  // set to 0 by the layouts before use
  // A panel's resized returns at once when it sits at (0, 0) with the size of
  // its last layout, and otherwise stores (0, 0, width, height) first.
  juce::Rectangle<int> lastLayoutBounds;

  PluginProcessor& processor;
  EditorServices& editor;
};
