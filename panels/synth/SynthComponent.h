#pragma once

#include "VeskoXYControl.h"
#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/PanelContainerComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"

#include <memory>
#include <vector>

// The synth panel: the engine selector, the XY pad that plays two of the four
// engine macros (the axis buttons choose which), the other two as vertical
// sliders, the gate and modulation-depth knobs, the envelope and polyphony.
// The editor drives the axis buttons and the engine reactions.
class SynthComponent : public PanelContainerComponent {
 public:
  SynthComponent(PluginProcessor& processor, EditorServices& editor);
  ~SynthComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;

  // Everything on the pad that depends on the engine (or the one under the mouse).
  void setEngineLabels(int engine);
  void setADSREnable(bool enabled);
  // The axis buttons report their clicks to this listener (the window's).
  void setClickListener(juce::Button::Listener* listener);

  std::unique_ptr<NoisyBgComponent> noisyBackground;
  std::unique_ptr<GradientComponent> upperGradient;
  std::unique_ptr<GradientComponent> lowerGradient;
  std::unique_ptr<SegmentsSlider> engineSelector;
  std::unique_ptr<VeskoXYControl> xyPad;
  std::unique_ptr<AutomatedKnob> frequencySlider, timbreSlider, harmonicsSlider, morphSlider;
  std::unique_ptr<VeskoButton> yAxisButton, xAxisButton;
  std::unique_ptr<juce::Label> yAxisArrow, xAxisArrow;
  std::unique_ptr<juce::Label> ySliderLabel, xSliderLabel;
  std::unique_ptr<AutomatedKnob> lpgDecayKnob, lpgColorKnob, timbreModKnob, fmModKnob, morphModKnob;
  std::unique_ptr<RoundedRectangleComponent> ySliderTrack, xSliderTrack;
  std::vector<juce::String> harmonicsAxisNames, timbreAxisNames, morphAxisNames;
  juce::Grid lowerRowGrid;
  std::unique_ptr<VeskoButton> polyButton;
  std::unique_ptr<AutomatedKnob> attackKnob, decayKnob, sustainKnob, releaseKnob;
  juce::Grid upperGrid, middleRowGrid;

 private:
  void setEngineIconByIndex(int engine);
  juce::Button::Listener* clickListener = nullptr;
};
