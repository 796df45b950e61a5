#include "editor/ParameterIds.h"
#include "SynthComponent.h"

#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"
#include "processor/NameTables.h"
#include "processor/PluginProcessor.h"

SynthComponent::SynthComponent(PluginProcessor& p, PluginEditor& e)
    : PanelContainerComponent(p, e), background(colSynthBG1, colSynthBG3) {
  addAndMakeVisible(background);
  engineSelector = std::make_unique<SegmentsSlider>(pid::OscEngine, p, e, "Select the synthesis engine.",
                                                    juce::Slider::LinearHorizontal, 14.0f);
  engineSelector->selectedColour = colSynth;
  addAndMakeAutomationComponent(engineSelector.get());

  xyPad = std::make_unique<VeskoXYControl>(p, e, pid::OscHarmonics, pid::OscTimbre, colSynth);
  addAndMakeAutomationComponent(xyPad.get());

  auto slider = [&](const char* id, const char* label, juce::Label& valueLabel) {
    auto knob = std::make_unique<AutomatedKnob>(id, label, p, e, juce::String(label) + " of the engine.",
                                                juce::Slider::LinearVertical);
    knob->externalValueLabel = &valueLabel;
    addAndMakeAutomationComponent(knob.get());
    return knob;
  };
  frequencyKnob = slider(pid::OscFrequency, "Frequency", leftValueLabel);
  timbreKnob = slider(pid::OscTimbre, "Timbre", leftValueLabel);
  harmonicsKnob = slider(pid::OscHarmonics, "Harmonics", rightValueLabel);
  morphKnob = slider(pid::OscMorph, "Morph", rightValueLabel);

  auto knob = [&](const char* id, const char* label, juce::Colour colour) {
    auto k = std::make_unique<AutomatedKnob>(id, label, p, e, juce::String(label) + ".");
    k->outlineColour = colour;
    k->setColour(juce::Slider::rotarySliderOutlineColourId, colour);
    addAndMakeAutomationComponent(k.get());
    return k;
  };
  lpgDecayKnob = knob(pid::OscLPGDecay, "LPG Decay", colSynth);
  lpgColorKnob = knob(pid::OscLPGColor, "LPG Color", colSynth);
  attackKnob = knob(pid::OscAttack, "Attack", colADSR);
  decayKnob = knob(pid::OscDecay, "Decay", colADSR);
  sustainKnob = knob(pid::OscSustain, "Sustain", colADSR);
  releaseKnob = knob(pid::OscRelease, "Release", colADSR);

  yAxisButton = std::make_unique<VeskoButton>("Freq", e, "Select Frequency / Timbre as Y Parameter for the XY pad.", true);
  xAxisButton = std::make_unique<VeskoButton>("Harm", e, "Select Harmonics / Morph as X Parameter for the XY pad.", true);
  octaveButton = std::make_unique<VeskoButton>(pid::OscUseOctaves, "Oct", p, e, "Frequency in octaves.", true);
  for (auto* b : {yAxisButton.get(), xAxisButton.get(), octaveButton.get()}) {
    b->onColour = colSynth;
    addAndMakeVisible(*b);
  }
  yAxisButton->addListener(&e);
  xAxisButton->addListener(&e);

  for (auto* l : {&engineName, &leftValueLabel, &rightValueLabel}) {
    l->setColour(juce::Label::textColourId, colCompoWhite);
    l->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*l);
  }
}

SynthComponent::~SynthComponent() {
  yAxisButton->removeListener(&editor);
  xAxisButton->removeListener(&editor);
}

void SynthComponent::setEngineLabels(int engine) {
  const int e = juce::jlimit(0, 23, engine);
  if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(engineSelector->parameter))
    engineName.setText(choice->choices[e].toUpperCase(), juce::dontSendNotification);
  xyPad->descriptionLabel.setText(fullEngineDescription[static_cast<size_t>(e)], juce::dontSendNotification);
  const bool yFrequency = !yAxisButton->getToggleState();
  const bool xHarmonics = !xAxisButton->getToggleState();
  // The pad carries the parameter whose slider is hidden.
  xyPad->setXParameter(xHarmonics ? pid::OscHarmonics : pid::OscMorph,
                       (xHarmonics ? harmonicsNames : morphNames)[static_cast<size_t>(e)].replace("\n", " "));
  xyPad->setYParameter(yFrequency ? pid::OscFrequency : pid::OscTimbre,
                       yFrequency ? juce::String("Frequency") : timbreNames[static_cast<size_t>(e)].replace("\n", " "));
  xyPad->setEngineName(engineName.getText(), colSynth);
}

void SynthComponent::setADSREnable(bool enabled) {
  for (auto* k : {attackKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get()}) k->setEnabled(enabled);
}

void SynthComponent::resized() {
  if (getBounds().getPosition().isOrigin() && lastLayoutBounds.getWidth() == getWidth() &&
      lastLayoutBounds.getHeight() == getHeight())
    return;
  lastLayoutBounds = {0, 0, getWidth(), getHeight()};
  const float s = editor.uiScale;
  background.setBounds(getLocalBounds());
  background.updateGradient(s);
  panelInset = 8.0f * s;
  const int inset = static_cast<int>(panelInset);
  auto area = getLocalBounds().reduced(inset);
  const int mainHeight = editor.mainSectionHeight - 2 * inset;
  auto main = area.removeFromTop(mainHeight);
  engineSelector->setBounds(main.removeFromTop(static_cast<int>(26 * s)));
  main.removeFromTop(static_cast<int>(6 * s));
  engineName.setFont(editor.getRobotoMediumFont(15.0f * s));
  engineName.setBounds(main.removeFromTop(static_cast<int>(22 * s)));
  const int sliderWidth = static_cast<int>(30 * s);
  auto buttons = main.removeFromBottom(static_cast<int>(26 * s));
  auto left = main.removeFromLeft(sliderWidth + static_cast<int>(8 * s));
  auto right = main.removeFromRight(sliderWidth + static_cast<int>(8 * s));
  for (auto* k : {frequencyKnob.get(), timbreKnob.get()}) k->setBounds(left.withTrimmedRight(static_cast<int>(8 * s)));
  for (auto* k : {harmonicsKnob.get(), morphKnob.get()}) k->setBounds(right.withTrimmedLeft(static_cast<int>(8 * s)));
  xyPad->setBounds(main);
  const int bw = static_cast<int>(60 * s);
  yAxisButton->setBounds(buttons.removeFromLeft(bw).reduced(0, static_cast<int>(2 * s)));
  octaveButton->setBounds(buttons.removeFromLeft(bw).reduced(static_cast<int>(4 * s), static_cast<int>(2 * s)));
  xAxisButton->setBounds(buttons.removeFromRight(bw).reduced(0, static_cast<int>(2 * s)));
  leftValueLabel.setFont(editor.getRobotoMediumFont(12.0f * s));
  rightValueLabel.setFont(editor.getRobotoMediumFont(12.0f * s));
  leftValueLabel.setBounds(buttons.removeFromLeft(buttons.getWidth() / 2));
  rightValueLabel.setBounds(buttons);

  area.removeFromTop(static_cast<int>(4 * s));
  auto row = [&](std::initializer_list<AutomatedKnob*> knobs) {
    auto r = area.removeFromTop(editor.rowHeight).reduced(0, static_cast<int>(2 * s));
    const int w = r.getWidth() / static_cast<int>(knobs.size());
    for (auto* k : knobs) {
      const auto cell = r.removeFromLeft(w);
      const int side = juce::jmin(cell.getWidth(), cell.getHeight());
      k->setBounds(cell.withSizeKeepingCentre(side, side));
    }
  };
  row({lpgDecayKnob.get(), lpgColorKnob.get()});
  row({attackKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get()});
}
