#include "PanelContainerComponent.h"

#include "AutomatedKnob.h"
#include "PluginEditor.h"
#include "editor/ColourPalette.h"
#include "panels/synth/VeskoXYControl.h"

PanelContainerComponent::PanelContainerComponent(PluginProcessor& p, PluginEditor& e) : processor(p), editor(e) {}

void PanelContainerComponent::addAndMakeAutomationComponent(juce::Component* child) {
  if (child == nullptr) return;
  addAndMakeVisible(child);
  if (auto* knob = dynamic_cast<AutomatedKnob*>(child)) editor.automatedKnobs[knob->paramID] = knob;
  if (auto* pad = dynamic_cast<VeskoXYControl*>(child)) editor.xyControls.push_back(pad);
}

void PanelContainerComponent::layoutBackdrop(juce::Component* noisyBackground, GradientComponent& upper,
                                             GradientComponent& lower) {
  const int W = getWidth(), H = getHeight();
  const float s = editor.uiScale;
  if (noisyBackground != nullptr) noisyBackground->setBounds(0, 0, W, H);
  repaint();
  // The two gradients meet half way down the band below the last knob row.
  const int T = editor.mainSectionHeight + editor.rowHeight;
  const double half = 0.5 * static_cast<double>(H - T);
  upper.setBounds(0, T, W, static_cast<int>(half));
  lower.setBounds(0, static_cast<int>(T + half), W, static_cast<int>(half - 1.0));
  upper.updateGradient(s);
  lower.updateGradient(s);
}

void PanelContainerComponent::computeMetrics() {
  const int U = editor.mainSectionHeight, R = editor.rowHeight;
  const float m = 8.0f * editor.uiScale;
  panelInset = m;
  cellWidth = (static_cast<float>(getWidth()) - 2.0f * m) / 6.0f;
  cellHeight = (static_cast<float>(U) - 2.0f * m) / 7.0f;
  marginX = cellWidth / 7.0f;
  marginY = static_cast<float>(static_cast<double>(marginX) * 1.7);
  cellBody = static_cast<float>(static_cast<double>(cellHeight) * 0.78);
  cellTop = cellHeight - cellBody;
  rowMarginX = static_cast<float>((static_cast<double>(R) - static_cast<double>(cellBody)) / 2.6);
  rowMarginY = static_cast<float>((static_cast<double>(R) - static_cast<double>(cellBody)) / 1.6);
}

void PanelContainerComponent::paintBackdrop(juce::Graphics& g) const {
  const int W = getWidth();
  const int i = spanCount;  // the band inset, 2
  g.fillAll(colCompoDarkDarkGrey);
  g.setColour(colSynthBG1);
  g.fillRect(0, i, W, editor.mainSectionHeight + editor.rowHeight - 2 * i);
  g.setColour(juce::Colours::darkgrey);
  g.drawRect(0, 0, W, i, 1);
}

juce::Array<juce::Grid::TrackInfo> PanelContainerComponent::fractions(int count) {
  juce::Array<juce::Grid::TrackInfo> tracks;
  for (int i = 0; i < count; ++i) tracks.add(juce::Grid::TrackInfo(juce::Grid::Fr(1)));
  return tracks;
}
