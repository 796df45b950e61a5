#include "PanelContainerComponent.h"

#include "AutomatedKnob.h"
#include "PluginEditor.h"
#include "panels/synth/VeskoXYControl.h"

PanelContainerComponent::PanelContainerComponent(PluginProcessor& p, PluginEditor& e) : processor(p), editor(e) {}

void PanelContainerComponent::addAndMakeAutomationComponent(juce::Component* child) {
  if (child == nullptr) return;
  addAndMakeVisible(child);
  if (auto* knob = dynamic_cast<AutomatedKnob*>(child)) editor.automatedKnobs[knob->paramID] = knob;
  if (auto* pad = dynamic_cast<VeskoXYControl*>(child)) editor.xyControls.push_back(pad);
}
