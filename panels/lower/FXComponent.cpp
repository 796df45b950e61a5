#include "editor/ParameterIds.h"
#include "FXComponent.h"

#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"
#include "processor/NameTables.h"
#include "processor/PluginProcessor.h"

FXComponent::FXComponent(PluginProcessor& p, PluginEditor& e)
    : PanelContainerComponent(p, e), background(colSynthBG1, colSynthBG3) {
  addAndMakeVisible(background);
  fxSelector = std::make_unique<SegmentsSlider>(pid::FXSelection, p, e, "Select the effect page.",
                                                juce::Slider::LinearHorizontal, 14.0f);
  fxSelector->selectedColour = colFX;
  addAndMakeAutomationComponent(fxSelector.get());

  fxPad = std::make_unique<VeskoXYControl>(p, e, colFX);
  fxPad->setXParameter(pid::FilterFreq, "Frequency");
  fxPad->setYParameter(pid::FilterReso, "Resonance");
  addAndMakeAutomationComponent(fxPad.get());
  const char* lfoRates[] = {pid::LFO1Frequency, pid::LFO2Frequency, pid::LFO3Frequency, pid::LFO4Frequency};
  const char* lfoShapes[] = {pid::LFO1Type, pid::LFO2Type, pid::LFO3Type, pid::LFO4Type};
  for (size_t i = 0; i < lfoPads.size(); ++i) {
    lfoPads[i] = std::make_unique<VeskoXYControl>(p, e, colLFO);
    lfoPads[i]->setXParameter(lfoShapes[i], "Shape");
    lfoPads[i]->setYParameter(lfoRates[i], "Frequency");
    lfoPads[i]->setEngineName("LFO " + juce::String(static_cast<int>(i) + 1), colLFO);
    addAndMakeAutomationComponent(lfoPads[i].get());
  }
  modulationPad = std::make_unique<VeskoXYModulation>(p, e, colFX);
  addAndMakeVisible(*modulationPad);

  auto knob = [&](const char* id, const char* label, juce::Colour colour) {
    auto k = std::make_unique<AutomatedKnob>(id, label, p, e, juce::String(label) + ".");
    k->outlineColour = colour;
    k->setColour(juce::Slider::rotarySliderOutlineColourId, colour);
    addAndMakeAutomationComponent(k.get());
    return k;
  };
  distModelKnob = knob(pid::DistModel, "Model", colFX);
  distModelKnob->showChoiceText = true;
  chorusFeedbackKnob = knob(pid::ChorusFeedback, "Feedback", colFX);
  phaserFeedbackKnob = knob(pid::PhaserFeedback, "Feedback", colFX);
  delaySpreadKnob = knob(pid::DelaySpread, "Spread", colFX);
  reverbDiffusionKnob = knob(pid::ReverbDiffusion, "Diffusion", colFX);
  arpModeKnob = knob(pid::ArpMode, "Mode", colArp);
  arpModeKnob->showChoiceText = true;
  arpRateKnob = knob(pid::ArpRate, "Rate", colArp);
  arpRateKnob->showChoiceText = true;
  arpOctaveKnob = knob(pid::ArpOctave, "Octave", colArp);
  arpSkipKnob = knob(pid::ArpSkip, "Skip", colArp);

  auto button = [&](const char* id, const char* text, juce::Colour colour) {
    auto b = std::make_unique<VeskoButton>(id, text, p, e, juce::String(text) + ".", true);
    b->onColour = colour;
    addAndMakeVisible(*b);
    return b;
  };
  filterOnButton = button(pid::FilterOn, "Filter", colFX);
  fxModulationSelectButton = button(pid::FXModulationSelect, "Phaser", colFX);
  delaySyncedButton = button(pid::DelaySynced, "Sync", colFX);
  holdButton = button(pid::KeybNoteHold, "Hold", colArp);
  arpButton = button(pid::Arpeggiator, "Arp", colArp);

  for (auto* l : {&pageCaption, &secondCaption}) {
    l->setColour(juce::Label::textColourId, colCompoWhite);
    l->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*l);
  }
}

void FXComponent::chooseFX(int page, bool) {
  currentPage = page;
  const size_t index = page == 5 ? 6 : static_cast<size_t>(juce::jlimit(0, 4, page));
  fxPad->descriptionLabel.setText(index < fullFxDescription.size() ? fullFxDescription[index] : juce::String(),
                                  juce::dontSendNotification);
  fxPad->setVisible(page != 5);
  for (auto& pad : lfoPads) pad->setVisible(page == 5);
  modulationPad->setVisible(page == 5);
}

void FXComponent::selectFXforXY(const juce::String& xID, const juce::String& yID, const juce::String& xLabel,
                                const juce::String& yLabel) {
  fxPad->setXParameter(xID, xLabel);
  fxPad->setYParameter(yID, yLabel);
}

void FXComponent::setEngineIconByIndex(int index) { iconIndex = index; }

void FXComponent::updatePlayhead(float position) {
  for (auto& pad : lfoPads) pad->updatePlayhead(position);
}

void FXComponent::resized() {
  if (getBounds().getPosition().isOrigin() && lastLayoutBounds.getWidth() == getWidth() &&
      lastLayoutBounds.getHeight() == getHeight())
    return;
  lastLayoutBounds = {0, 0, getWidth(), getHeight()};
  const float s = editor.uiScale;
  background.setBounds(getLocalBounds());
  background.updateGradient(s);
  panelInset = 8.0f * s;
  auto area = getLocalBounds().reduced(static_cast<int>(panelInset));
  auto main = area.removeFromTop(editor.mainSectionHeight - 2 * static_cast<int>(panelInset));
  fxSelector->setBounds(main.removeFromTop(static_cast<int>(26 * s)));
  main.removeFromTop(static_cast<int>(6 * s));
  auto side = main.removeFromRight(static_cast<int>(110 * s));
  fxPad->setBounds(main);
  auto quarter = main;
  const int halfW = quarter.getWidth() / 2, halfH = quarter.getHeight() / 2;
  const int gap = static_cast<int>(4 * s);
  lfoPads[0]->setBounds(quarter.getX(), quarter.getY(), halfW - gap, halfH - gap);
  lfoPads[1]->setBounds(quarter.getX() + halfW, quarter.getY(), halfW, halfH - gap);
  lfoPads[2]->setBounds(quarter.getX(), quarter.getY() + halfH, halfW - gap, halfH);
  lfoPads[3]->setBounds(quarter.getX() + halfW, quarter.getY() + halfH, halfW, halfH);
  modulationPad->setBounds(side.reduced(static_cast<int>(6 * s), 0));
  pageCaption.setFont(editor.getRobotoMediumFont(13.0f * s));
  secondCaption.setFont(editor.getRobotoMediumFont(13.0f * s));
  pageCaption.setBounds(side.removeFromTop(static_cast<int>(22 * s)));
  const int knobSize = juce::jmin(side.getWidth(), static_cast<int>(90 * s));
  for (auto* k : {distModelKnob.get(), chorusFeedbackKnob.get(), phaserFeedbackKnob.get(), delaySpreadKnob.get(),
                  reverbDiffusionKnob.get()})
    k->setBounds(side.getX() + (side.getWidth() - knobSize) / 2, side.getY(), knobSize, knobSize);
  side.removeFromTop(knobSize + static_cast<int>(6 * s));
  secondCaption.setBounds(side.removeFromTop(static_cast<int>(20 * s)));
  for (auto* b : {filterOnButton.get(), fxModulationSelectButton.get(), delaySyncedButton.get()})
    b->setBounds(side.removeFromTop(static_cast<int>(28 * s)).reduced(static_cast<int>(8 * s), 0));

  area.removeFromTop(static_cast<int>(4 * s));
  auto arpRow = area.removeFromTop(editor.rowHeight).reduced(0, static_cast<int>(2 * s));
  auto buttons = arpRow.removeFromLeft(static_cast<int>(80 * s));
  arpButton->setBounds(buttons.removeFromTop(buttons.getHeight() / 2).reduced(static_cast<int>(6 * s), static_cast<int>(4 * s)));
  holdButton->setBounds(buttons.reduced(static_cast<int>(6 * s), static_cast<int>(4 * s)));
  const int w = arpRow.getWidth() / 4;
  for (auto* k : {arpModeKnob.get(), arpRateKnob.get(), arpOctaveKnob.get(), arpSkipKnob.get()}) {
    const auto cell = arpRow.removeFromLeft(w);
    const int size = juce::jmin(cell.getWidth(), cell.getHeight());
    k->setBounds(cell.withSizeKeepingCentre(size, size));
  }
}

void CustomJuceMidiKeyboard::resetAnyKeysInUse() { keyboardState.allNotesOff(0); }

KeyboardComponent::KeyboardComponent(juce::MidiKeyboardState& state, juce::KeyboardComponentBase::Orientation,
                                     PluginProcessor&, PluginEditor&) {
  keyboard = std::make_unique<CustomJuceMidiKeyboard>(state, juce::KeyboardComponentBase::horizontalKeyboard);
  auto& keys = keyboard->keys;
  keys.setColour(juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, colSynth.withAlpha(static_cast<juce::uint8>(0x80)));
  keys.setColour(juce::MidiKeyboardComponent::keyDownOverlayColourId, colSynth);
  keys.setAvailableRange(24, 96);
  keys.setLowestVisibleKey(48);
  addAndMakeVisible(*keyboard);
}

void KeyboardComponent::paint(juce::Graphics& g) { g.fillAll(colDarkBG); }

void KeyboardComponent::resized() {
  keyboard->setBounds(getLocalBounds().reduced(getWidth() / 14, getHeight() / 12));
  auto& keys = keyboard->keys;
  keys.setScrollButtonWidth(1);
  keys.setColour(juce::MidiKeyboardComponent::upDownButtonBackgroundColourId, juce::Colours::transparentBlack);
  keys.setColour(juce::MidiKeyboardComponent::upDownButtonArrowColourId, juce::Colours::transparentBlack);
  keys.setColour(juce::MidiKeyboardComponent::blackNoteColourId, colDarkBG);
}

void AboutScreenComponent::paint(juce::Graphics& g) {
  g.setColour(colOverlayDarkGrey.withAlpha(0.97f));
  g.fillRect(getLocalBounds());
}

void AboutScreenComponent::resized() {
  if (editor == nullptr || title == nullptr || text == nullptr) return;
  const float s = editor->uiScale;
  auto area = getLocalBounds().reduced(static_cast<int>(24 * s));
  title->setFont(editor->getRobotoRegularFont(14.0f * s));
  title->setBounds(area.removeFromTop(static_cast<int>(30 * s)));
  text->setFont(editor->getRobotoRegularFont(14.0f * s));
  text->setBounds(area);
}
