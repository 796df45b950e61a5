#pragma once

#include "VeskoXYControl.h"
#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/PanelContainerComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"

#include <memory>

// Stand-in for the synth panel until it lands: the engine selector, the XY
// pad with its two axis buttons, the four axis sliders and the envelope and
// gate knobs that the editor shell drives, in a plain layout.
class SynthComponent : public PanelContainerComponent {
 public:
  SynthComponent(PluginProcessor& processor, PluginEditor& editor);
  ~SynthComponent() override;

  void setEngineLabels(int engine);
  void setADSREnable(bool enabled);
  void resized() override;

  GradientComponent background;
  std::unique_ptr<SegmentsSlider> engineSelector;
  std::unique_ptr<VeskoXYControl> xyPad;
  std::unique_ptr<AutomatedKnob> frequencyKnob, timbreKnob, harmonicsKnob, morphKnob;
  std::unique_ptr<AutomatedKnob> lpgDecayKnob, lpgColorKnob, attackKnob, decayKnob, sustainKnob, releaseKnob;
  std::unique_ptr<VeskoButton> yAxisButton, xAxisButton, octaveButton;
  juce::Label engineName;
  juce::Label leftValueLabel, rightValueLabel;
};
