#include "editor/ParameterIds.h"
#include "SettingsComponent.h"

#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"

SettingsComponent::SettingsComponent(PluginEditor& e, PluginProcessor& p) : editor(e) {
  velocityModKnob = std::make_unique<VeskoKnob>(pid::OscVelModAmount, "Velo LPG Mod", p, e,
                                                "How much the velocity opens the low-pass gate.");
  velocityVolumeKnob = std::make_unique<VeskoKnob>(pid::OscVelVolAmount, "Velo Volume", p, e,
                                                   "How much the velocity sets the volume.");
  addAndMakeVisible(*velocityModKnob);
  addAndMakeVisible(*velocityVolumeKnob);
  versionLabel.setText("Version: " + e.versionText, juce::dontSendNotification);
  versionLabel.setColour(juce::Label::textColourId, colTextGrey);
  addAndMakeVisible(versionLabel);
}

void SettingsComponent::paint(juce::Graphics& g) { g.fillAll(colOverlayDarkGrey.withAlpha(0.97f)); }

void SettingsComponent::resized() {
  const float s = editor.uiScale;
  auto area = getLocalBounds().reduced(static_cast<int>(16 * s));
  versionLabel.setFont(editor.getRobotoRegularFont(12.0f * s));
  versionLabel.setBounds(area.removeFromBottom(static_cast<int>(20 * s)));
  auto row = area.removeFromTop(static_cast<int>(100 * s));
  velocityModKnob->setBounds(row.removeFromLeft(static_cast<int>(100 * s)));
  velocityVolumeKnob->setBounds(row.removeFromLeft(static_cast<int>(100 * s)));
}
