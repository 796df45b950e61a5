/*
 * Gives the parameter panels shared layout and painting. Children are entered into the editor's
 * registries as they are added. Metrics and backdrop bounds come from the panel's size, the
 * editor's scale and its section heights.
 */
#include "PanelContainerComponent.h"

#include "EditorServices.h"
#include "editor/ColourPalette.h"

PanelContainerComponent::PanelContainerComponent(PluginProcessor& p, EditorServices& e) : processor(p), editor(e) {}

void PanelContainerComponent::addAndMakeAutomationComponent(juce::Component* child) {
  // A null child is skipped rather than registered.
  if (child == nullptr) return;
  addAndMakeVisible(child);
  editor.registerAutomated(*child);
}

void PanelContainerComponent::layoutBackdrop(juce::Component* noisyBackground, GradientComponent& upper,
                                             GradientComponent& lower) {
  const int W = getWidth(), H = getHeight();
  const float s = editor.scale();
  if (noisyBackground != nullptr) noisyBackground->setBounds(0, 0, W, H);
  repaint();
  // The two gradients meet half way down the band below the last knob row.
  const auto sections = editor.sections();
  // Example: H = 600 and T = 500 give half = 50, so upper covers 500 to 550 and lower starts at
  // 550 with height 49.
  const int T = sections.main + sections.row;
  const double half = 0.5 * static_cast<double>(H - T);
  upper.setBounds(0, T, W, static_cast<int>(half));
  lower.setBounds(0, static_cast<int>(T + half), W, static_cast<int>(half - 1.0));
  upper.updateGradient(s);
  lower.updateGradient(s);
}

void PanelContainerComponent::computeMetrics() {
  const auto sections = editor.sections();
  const int U = sections.main, R = sections.row;
  const float m = 8.0f * editor.scale();
  panelInset = m;
  // Six columns fill the width minus both insets; at scale 1 a width of 526 gives 85, which makes
  // marginX about 12.1 and marginY about 20.6.
  cellWidth = (static_cast<float>(getWidth()) - 2.0f * m) / 6.0f;
  cellHeight = (static_cast<float>(U) - 2.0f * m) / 7.0f;
  marginX = cellWidth / 7.0f;
  marginY = static_cast<float>(static_cast<double>(marginX) * 1.7);
  cellBody = static_cast<float>(static_cast<double>(cellHeight) * 0.78);
  cellTop = cellHeight - cellBody;
  // Both row margins split the space the cell body leaves in the row, R minus cellBody, by
  // different divisors.
  rowMarginX = static_cast<float>((static_cast<double>(R) - static_cast<double>(cellBody)) / 2.6);
  rowMarginY = static_cast<float>((static_cast<double>(R) - static_cast<double>(cellBody)) / 1.6);
}

void PanelContainerComponent::paintBackdrop(juce::Graphics& g) const {
  const int W = getWidth();
  const int i = spanCount;  // the band inset, 2
  g.fillAll(colCompoDarkDarkGrey);
  g.setColour(colSynthBG1);
  const auto sections = editor.sections();
  g.fillRect(0, i, W, sections.main + sections.row - 2 * i);
  g.setColour(juce::Colours::darkgrey);
  g.drawRect(0, 0, W, i, 1);
}

juce::Array<juce::Grid::TrackInfo> PanelContainerComponent::fractions(int count) {
  juce::Array<juce::Grid::TrackInfo> tracks;
  // Builds count equal one-fraction tracks; a count of zero gives an empty array.
  for (int i = 0; i < count; ++i) tracks.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
  return tracks;
}
