/*
 * Builds the lower effects panel and switches it between pages picked by the segment selector.
 * Effect pages show one XY pad with the mix knobs, gain and limiter. The LFO page hides those and
 * shows the LFO side panels, the selection marker and either the selected LFO pad or the
 * modulation mix pad. The page, the selected LFO and whether the mix view is shown are shared
 * state; every handler that changes one of them re-runs chooseFX with force set, so visibility is
 * rebuilt from all three. resized lays out three grids (upper area, mix row, arpeggiator row) and
 * skips the work when the size has not changed.
 */
#include "FXComponent.h"

#include "EditorBinaryData.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/PanelTexts.h"
#include "editor/ParameterIds.h"
#include "panels/modulation/WaveformBackgroundComponent.h"
#include "processor/LFOConfig.h"
#include "processor/PluginProcessor.h"

namespace {

// Gives a knob its accent in two places: its own outlineColour field and the slider's rotary
// outline colour id.
void accent(AutomatedKnob& knob, juce::Colour colour) {
  knob.outlineColour = colour;
  knob.setColour(juce::Slider::rotarySliderOutlineColourId, colour);
}

// An entry past the end of fullFxDescription gives an empty string instead of reading out of
// range, so a page index with no description just clears the label.
juce::String helpTextFor(size_t entry) {
  return entry < fullFxDescription.size() ? fullFxDescription[entry] : juce::String();
}

}  // namespace

// The panel ignores clicks itself but lets them reach its children.
FXComponent::FXComponent(PluginProcessor& p, EditorServices& e)
    : PanelContainerComponent(p, e), upperGradient(colSynthBG3, colSynthBG4), lowerGradient(colSynthBG4, colSynthBG3) {
  setOpaque(true);
  setInterceptsMouseClicks(false, true);

  // The backdrop is added before every other child, so everything added later is drawn on top of
  // it.
  for (auto* c : std::initializer_list<juce::Component*>{&noisyBackground, &upperGradient, &lowerGradient})
    addAndMakeVisible(*c);
  upperGradient.updateGradient(1.0f);
  lowerGradient.updateGradient(1.0f);

  // Corner radius follows the editor scale; at scale 1 it is 4.4.
  fxSliderTrack = std::make_unique<RoundedRectangleComponent>(colSliderdarkBG.withAlpha(static_cast<juce::uint8>(0x99)),
                                                              2.0f * 2.2f * e.scale());
  addAndMakeVisible(*fxSliderTrack);

  fxSelector = std::make_unique<SegmentsSlider>(
      pid::FXSelection, p, e,
      "Select between the different effects. Edit them via XY pad and additional controls.",
      juce::Slider::LinearHorizontal, 14.0f);
  fxSelector->selectedColour = colFX;
  fxSelector->repaint();
  addAndMakeVisible(*fxSelector);

  // Pads and knobs go through addAndMakeAutomationComponent, while the switch buttons below only
  // use addAndMakeVisible.
  fxPad = std::make_unique<VeskoXYControl>(p, e, colFX);
  addAndMakeAutomationComponent(fxPad.get());

  fxSliderLabel.setText("Width", juce::dontSendNotification);
  fxSliderLabel.setJustificationType(juce::Justification::centred);
  fxSliderLabel.setColour(juce::Label::textColourId, colCompoWhite);
  fxSliderLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(fxSliderLabel);

  // Linked sliders write their value into the shared fxSliderLabel. Dist Model is created
  // unlinked, so it never writes into that label.
  auto slider = [&](const char* id, const char* label, const char* help, bool linked) {
    auto k = std::make_unique<AutomatedKnob>(id, label, p, e, help, juce::Slider::LinearVertical);
    accent(*k, colFX);
    if (linked) {
      k->externalValueMode = true;
      k->externalValueLabel = &fxSliderLabel;
    }
    addAndMakeAutomationComponent(k.get());
    return k;
  };
  distModelSlider = slider(pid::DistModel, "Dist Model", "Distortion Model.", false);
  delaySpreadSlider = slider(pid::DelaySpread, "Spread", "Stereo spread of Delay.", true);
  chorusFeedbackSlider = slider(pid::ChorusFeedback, "Feedback", "Feedback amount for more metallic sounds.", true);
  phaserFeedbackSlider = slider(pid::PhaserFeedback, "Feedback", "Feedback amount for more metallic sounds.", true);
  reverbDiffusionSlider = slider(pid::ReverbDiffusion, "Spread", "Width / Diffusion of the Reverb.", true);

  auto switchButton = [&](const char* id, const char* label, const char* help, juce::Colour colour) {
    auto b = std::make_unique<VeskoButton>(id, label, p, e, help, true);
    b->onColour = colour;
    b->sideIndicator = true;
    addAndMakeVisible(*b);
    return b;
  };
  filterOnButton = switchButton(pid::FilterOn, "Filter", "Enable Filter", colFX);
  modulationSelectButton = switchButton(pid::FXModulationSelect, "Mode", "Toggles between Chorus and Phaser.", colFX);
  modulationSelectButton->switchIndicator = true;
  modulationSelectButton->showChoiceText = true;
  delaySyncButton = switchButton(pid::DelaySynced, "Sync", "Toggles between synced and free delay times.", colFX);

  // The modulation pad stays hidden until chooseFX shows it on the LFO page while the mix view is
  // on.
  modulationPad = std::make_unique<VeskoXYModulation>(p, e, colFX);
  addAndMakeAutomationComponent(modulationPad.get());
  modulationPad->addListener(this);
  modulationPad->setVisible(false);

  const auto& shapes = LFOConfig::getLFOShapeNames();
  const auto& rates = LFOConfig::getLFOFreqNames();
  const auto& enabled = LFOConfig::getLFOEnabledNames();
  auto& tree = p.getValueTreeState();
  // Pad i drives the i-th LFO's shape (X) and rate (Y) parameters. Each handle starts at the
  // parameter's normalised value. If an id is not found in the tree, that handle is left where it
  // is.
  for (size_t i = 0; i < lfoPads.size(); ++i) {
    const auto name = "LFO " + juce::String(static_cast<int>(i) + 1);
    auto& pad = lfoPads[i];
    pad = std::make_unique<VeskoXYControl>(p, e, colLFO);
    pad->setEngineName(name, colLFO);
    addAndMakeAutomationComponent(pad.get());
    pad->setVisible(false);

    // The waveform background is sent behind the pad's other children and ignores clicks, so
    // presses still reach the pad's own controls.
    pad->backgroundComponent = std::make_unique<WaveformBackgroundComponent>(p, static_cast<int>(i));
    pad->addAndMakeVisible(*pad->backgroundComponent);
    pad->backgroundComponent->toBack();
    pad->backgroundComponent->setInterceptsMouseClicks(false, false);
    pad->resized();

    pad->setXParameter(shapes[i], "Shape");
    if (auto* x = tree.getParameter(shapes[i])) pad->setDraggerX(x->getValue());
    pad->setYParameter(rates[i], "Frequency");
    if (auto* y = tree.getParameter(rates[i])) pad->setDraggerY(y->getValue());

    // The enable button is a child of the pad but is sized 1 by 1 and sent to the back, and the
    // engine label is hidden.
    auto button = std::make_unique<VeskoButton>(enabled[i], name, p, e, "Enable or disable", true);
    VeskoXYModulation::styleEnableButton(*button);
    pad->enableButton = std::move(button);
    pad->addAndMakeVisible(*pad->enableButton);
    pad->engineLabel.setVisible(false);
    pad->enableButton->setBounds(0, 0, 1, 1);
    pad->enableButton->toBack();
  }

  lfoPanelLeft = std::make_unique<LfoPanelLeft>(p, e);
  // Switching an LFO on in the left panel selects it through showLfo.
  lfoPanelLeft->onLfoSwitchedOn = [this](int lfo) { showLfo(lfo); };
  addAndMakeAutomationComponent(lfoPanelLeft.get());
  lfoPanelLeft->setVisible(false);
  lfoPanelRight = std::make_unique<LfoPanelRight>(p, e);
  addAndMakeAutomationComponent(lfoPanelRight.get());
  lfoPanelRight->addListener(this);
  lfoPanelRight->setVisible(false);
  lfoPanelBottom = std::make_unique<LfoPanelBottom>(p, e);
  addAndMakeAutomationComponent(lfoPanelBottom.get());
  lfoPanelBottom->addListener(this);
  lfoPanelBottom->setVisible(false);

  // The marker is shown only on the LFO page. Its position is set by placeSelectionMarker.
  lfoSelectionMarker.setText(juce::String::charToString(static_cast<juce::juce_wchar>(0x25C0)),
                             juce::dontSendNotification);
  lfoSelectionMarker.setFont(e.getAppleSymbolsFont(15.0f * e.scale()));
  lfoSelectionMarker.setJustificationType(juce::Justification::centred);
  lfoSelectionMarker.setColour(juce::Label::textColourId, colCompoWhite);
  lfoSelectionMarker.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(lfoSelectionMarker);
  lfoSelectionMarker.setVisible(false);

  auto knob = [&](const char* id, const char* label, const char* help, juce::Colour colour) {
    auto k = std::make_unique<AutomatedKnob>(id, label, p, e, help);
    accent(*k, colour);
    addAndMakeAutomationComponent(k.get());
    return k;
  };
  distMixKnob = knob(pid::DistMix, "Dist Mix", "Distortion Mix.", colFX);
  modulationMixKnob = knob(pid::FXModulationMix, "Mod Mix", "Modulation Mix Level.", colFX);
  delayMixKnob = knob(pid::DelayMix, "Delay Mix", "Delay Mix Level.", colFX);
  reverbMixKnob = knob(pid::ReverbMix, "Rev Mix", "Reverb Mix Level", colFX);
  // Registered like the mix knobs, so it hears when recording is armed and
  // shows its lane's playback.
  gainKnob = knob(pid::GlobalGain, "Gain", "Master Gain Level: -60 dB to +6 dB", colFX);

  arpButton = switchButton(pid::Arpeggiator, "Arp", "Enables Arpeggiator", colArp);
  arpModeKnob = knob(pid::ArpMode, "Mode", "Different Arp Modes", colArp);
  arpRateKnob = knob(pid::ArpRate, "Rate", "Arp Rate/Speed", colArp);
  arpOctaveKnob = knob(pid::ArpOctave, "Octave", "Arp Octave", colArp);
  arpSkipKnob = knob(pid::ArpSkip, "Skip", "Skip every first, second, third, etc. note", colArp);
  arpModeKnob->showChoiceText = true;
  arpRateKnob->showChoiceText = true;
  // The four arpeggiator knobs start disabled. Nothing in this file enables them.
  for (auto* k : {arpModeKnob.get(), arpRateKnob.get(), arpOctaveKnob.get(), arpSkipKnob.get()}) k->setEnabled(false);
  limiterButton = switchButton(pid::LimiterOn, "Limiter", "Enables a limiter at -1dB and a compressor at -5dB", colFX);
  holdButton = switchButton(pid::KeybNoteHold, "Hold", "Enable Hold function, to keep pressed keys playing.", colArp);
}

// Undoes the three listener registrations made in the constructor. None of these pointers is reset
// elsewhere in this file, so they are not null here.
FXComponent::~FXComponent() {
  lfoPanelRight->removeListener(this);
  lfoPanelBottom->removeListener(this);
  modulationPad->removeListener(this);
}

// ---------------------------------------------------------------------------
// Pages

void FXComponent::chooseFX(int page, bool force) {
  // Callers that change the mix view or the selected LFO pass force, so visibility is rebuilt even
  // when the page number is unchanged.
  if (!force && page == currentPage) return;
  currentPage = page;
  isLfoPage = page == lfoPageIndex;

  for (juce::Component* c : std::initializer_list<juce::Component*>{lfoPanelLeft.get(), lfoPanelRight.get(),
                                                                    lfoPanelBottom.get(), &lfoSelectionMarker})
    c->setVisible(isLfoPage);
  for (juce::Component* c : std::initializer_list<juce::Component*>{fxPad.get(), distMixKnob.get(), modulationMixKnob.get(),
                                                                    delayMixKnob.get(), reverbMixKnob.get(),
                                                                    gainKnob.get(), limiterButton.get()})
    c->setVisible(!isLfoPage);
  // All LFO pads are hidden first and at most the selected one is shown again below, so changing
  // LFO never leaves two pads visible.
  for (auto& pad : lfoPads) pad->setVisible(false);
  modulationPad->setVisible(isLfoPage && mixViewShown);

  // Effect pages use their page number as the description index.
  if (!isLfoPage) fxPad->descriptionLabel.setText(helpTextFor(static_cast<size_t>(page)), juce::dontSendNotification);
  fxSelector->processSelectedSegmentChange(page);

  if (!isLfoPage) {
    // Page 2 returns before the slider track and icon are set; setEngineIconByIndex sets both for
    // it.
    if (page == 2) return;  // its icon comes with setEngineIconByIndex
    // The slider track is hidden only on page 0.
    fxSliderTrack->setVisible(page != 0);
    switch (page) {
      case 0: setPadIcon(EditorData::fx02_svg, EditorData::fx02_svgSize); break;
      case 1: setPadIcon(EditorData::fx01_svg, EditorData::fx01_svgSize); break;
      case 3: setPadIcon(EditorData::fx04_svg, EditorData::fx04_svgSize); break;
      case 4: setPadIcon(EditorData::fx05_svg, EditorData::fx05_svgSize); break;
      default: break;
    }
    return;
  }

  // Clamps the index to the pads' range: 5 becomes 3 and -1 becomes 0.
  const auto lfo = static_cast<size_t>(juce::jlimit(0, 3, selectedLfo));
  // In mix view the LFO pad stays hidden, because the modulation pad was made visible above.
  if (!mixViewShown) lfoPads[lfo]->setVisible(true);
  // The LFO page always uses description entry 6, on both the LFO pad and the mix pad.
  lfoPads[lfo]->descriptionLabel.setText(helpTextFor(6), juce::dontSendNotification);
  modulationPad->descriptionLabel.setText(helpTextFor(6), juce::dontSendNotification);
  modulationPad->descriptionLabel.setColour(juce::Label::textColourId, colBlue);
  shouldHideStatusLabels();
}

// Points the effect pad's axes at two parameters and moves its handle to their current normalised
// values. An id missing from the tree leaves that axis's handle unchanged.
void FXComponent::selectFXforXY(juce::String xID, juce::String yID, juce::String xCaption, juce::String yCaption) {
  auto& tree = processor.getValueTreeState();
  // The pad keeps a handle the user holds where it is.
  fxPad->setXParameter(xID, xCaption);
  if (auto* x = tree.getParameter(xID)) fxPad->setDraggerX(x->getValue());
  fxPad->setYParameter(yID, yCaption);
  if (auto* y = tree.getParameter(yID)) fxPad->setDraggerY(y->getValue());
  fxPad->checkAutomationData();
}

// Stores the icon data and size before handing them to the pad.
void FXComponent::setPadIcon(const char* data, int size) {
  padIconData = data;
  padIconSize = size;
  fxPad->setEngineIcon(data, static_cast<size_t>(size));
}

// Index 21 selects the fx03f icon; any other index selects fx03c. The slider track is shown in
// both cases.
void FXComponent::setEngineIconByIndex(int index) {
  fxSliderTrack->setVisible(true);
  if (index == 21)
    setPadIcon(EditorData::fx03f_svg, EditorData::fx03f_svgSize);
  else
    setPadIcon(EditorData::fx03c_svg, EditorData::fx03c_svgSize);
}

// Only visible pads get the playhead. In mix view every LFO pad is hidden, so none of them is
// updated.
void FXComponent::updatePlayhead(float position) const {
  for (const auto& pad : lfoPads)
    if (pad->isVisible()) pad->updatePlayhead(position);
}

// ---------------------------------------------------------------------------
// The LFO page's panels

void FXComponent::showMixMenu(bool show) {
  // The flags and the bottom panel are updated before chooseFX runs, so the forced rebuild already
  // sees the new mix state when it swaps the LFO pad for the mix pad.
  mixViewShown = show;
  lfoPanelBottom->mixShown = show;
  lfoPanelBottom->repaint();
  lfoPanelBottom->updateLFO();
  chooseFX(lfoPageIndex, true);
  shouldHideStatusLabels();
  placeSelectionMarker();
}

// Unlike showLfo, this always switches to the LFO page, because it forces chooseFX with
// lfoPageIndex.
void FXComponent::selectedLFOChanged(int lfo) {
  selectedLfo = lfo;
  lfoPanelLeft->selectedLFOChanged(lfo);
  lfoPanelBottom->selectedLFO = lfo;
  lfoPanelBottom->updateLFO();
  chooseFX(lfoPageIndex, true);
  placeSelectionMarker();
}

// Out-of-range LFOs are ignored. Outside mix view, the right panel's button is lit and
// markerPosition moves to that button's y, which placeSelectionMarker reads.
void FXComponent::showLfo(int lfo) {
  if (lfo < 0 || lfo >= static_cast<int>(lfoPads.size())) return;
  auto& selector = *lfoPanelRight;
  selector.selectedLFO = lfo;
  if (!mixViewShown) {
    auto& button = *selector.lfoButtons[static_cast<size_t>(lfo)];
    // The radio group puts the other lights out.
    button.setToggleState(true, juce::dontSendNotification);
    selector.markerPosition = static_cast<float>(button.getY());
  }
  selectedLfo = lfo;
  lfoPanelLeft->selectedLFOChanged(lfo);
  lfoPanelBottom->selectedLFO = lfo;
  lfoPanelBottom->updateLFO();
  // Another page keeps showing: the LFO page opens on this LFO.
  if (isLfoPage) chooseFX(lfoPageIndex, true);
  placeSelectionMarker();
}

// Forwards a destination change from the LFO panel to the mix pad only.
void FXComponent::lfoParamTargetChangedFromPanel(int destination) {
  if (modulationPad != nullptr) modulationPad->lfoParamChanged(destination);
}

// Forwards a destination change from the mix pad to both the bottom panel and the mix pad, and
// records it as the bottom panel's selected destination before repainting it.
void FXComponent::lfoParamTargetChangedFromMix(int destination) {
  if (lfoPanelBottom == nullptr || modulationPad == nullptr) return;
  lfoPanelBottom->lfoParamChanged(destination);
  modulationPad->lfoParamChanged(destination);
  lfoPanelBottom->selectedDestination = destination;
  lfoPanelBottom->repaint();
}

void FXComponent::shouldHideStatusLabels() {
  if (modulationPad != nullptr) modulationPad->hideStatusLabels();
}

// ---------------------------------------------------------------------------
// Layout

void FXComponent::placeSelectionMarker() {
  // The marker sits 1.5 marginX left of the right panel and is 2.3 marginX wide. For example, with
  // marginX 10 and the right panel at x 500, it spans 485 to 508. Its y is the panel's top plus
  // markerPosition, and its height is 1.14 times the Filter button's height.
  const double u = static_cast<double>(marginX);
  const auto& right = *lfoPanelRight;
  lfoSelectionMarker.setBounds(static_cast<int>(right.getX() - 1.5 * u),
                               static_cast<int>(static_cast<float>(right.getY()) + right.markerPosition),
                               static_cast<int>(2.3 * u),
                               static_cast<int>(static_cast<float>(filterOnButton->getHeight()) * 1.14f));
}

void FXComponent::paint(juce::Graphics& g) { paintBackdrop(g); }

void FXComponent::resized() {
  const int W = getWidth(), H = getHeight();
  // An unchanged size skips the whole layout, including the metric overrides below.
  if (lastLayoutBounds == juce::Rectangle<int>(0, 0, W, H)) return;
  lastLayoutBounds = {0, 0, W, H};
  const float s = editor.scale();
  const auto sections = editor.sections();
  const int U = sections.main, R = sections.row;
  using Item = juce::GridItem;
  using Margin = juce::GridItem::Margin;

  layoutBackdrop(&noisyBackground, upperGradient, lowerGradient);
  // The synth panel's metrics, but the upper grid's buttons leave a quarter
  // row below them.
  computeMetrics();
  // Overrides the cellTop value from computeMetrics: the buttons leave a quarter of a row below
  // them.
  cellTop = 0.25f * cellHeight;
  const float m = panelInset, c = cellWidth, r = cellHeight, k = marginY, g = cellTop;
  const int T = U + R;

  // Upper area.
  upperGrid.items.clear();
  // Grid lines are 1-based and the end line is exclusive, so the area (2, 2, 8, 6) covers rows 2
  // to 7 and columns 2 to 5.
  upperGrid.templateColumns = fractions(6);
  upperGrid.templateRows = fractions(7);
  // Each pad is inset by a fifth of a cell on both sides.
  const float padSide = static_cast<float>(0.2 * static_cast<double>(c));
  auto place = [&](juce::Component& child, int row0, int col0, int row1, int col1, Margin margin = {}) {
    upperGrid.items.add(Item(child).withArea(row0, col0, row1, col1).withMargin(margin));
  };
  place(*fxSelector, 1, 1, 2, 7, Margin(0.0f, 0.0f, m, 0.0f));
  place(*fxPad, 2, 2, 8, 6, Margin(0.0f, padSide, 0.0f, padSide));
  for (auto& pad : lfoPads) place(*pad, 2, 2, 8, 6, Margin(0.0f, padSide, 0.0f, padSide));
  place(*modulationPad, 2, 2, 8, 6, Margin(0.0f, padSide, 0.0f, padSide));
  place(*lfoPanelLeft, 2, 1, 10, 2);
  place(*lfoPanelRight, 2, 6, 10, 7);
  // The Filter, Mode and Sync buttons share the same cell.
  for (auto* button : {filterOnButton.get(), modulationSelectButton.get(), delaySyncButton.get()})
    place(*button, 2, 6, 3, 7, Margin(0.0f, 0.0f, g, 0.0f));
  place(fxSliderLabel, 7, 6, 8, 7, Margin(g, 0.0f, 0.0f, 0.0f));
  for (auto* sliderChild : {distModelSlider.get(), chorusFeedbackSlider.get(), phaserFeedbackSlider.get(),
                            delaySpreadSlider.get(), reverbDiffusionSlider.get()})
    place(*sliderChild, 3, 6, 8, 7, Margin(0.4f * k, k, 1.1f * k, k));
  // The grid fills the upper section height U, minus an inset of m on every side.
  upperGrid.performLayout({static_cast<int>(m), static_cast<int>(m), static_cast<int>(static_cast<float>(W) - 2.0f * m),
                           static_cast<int>(static_cast<float>(U) - 2.0f * m)});

  // The track runs from two rows below the inset down to the bottom of fxPad. For example, with m
  // 8 and r 30 it starts at 68; with the pad's bottom at 300 its height is 233.
  const float trackTop = m + 2.0f * r;
  fxSliderTrack->setBounds(filterOnButton->getX() + 1, static_cast<int>(trackTop), static_cast<int>(c - 2.0f),
                           static_cast<int>(static_cast<float>(fxPad->getBottom()) - trackTop + 1.0f));
  fxSliderLabel.setFont(editor.getRobotoMediumFont(14.0f * s));
  extraMargin = 0.0f;

  // Mix row.
  middleRowGrid.items.clear();
  middleRowGrid.templateColumns = fractions(6);
  middleRowGrid.templateRows = fractions(1);
  int column = 1;
  for (auto* mix : {distMixKnob.get(), modulationMixKnob.get(), delayMixKnob.get(), reverbMixKnob.get(), gainKnob.get()}) {
    middleRowGrid.items.add(Item(*mix).withArea(1, column, 2, column + 1).withMargin(Margin(extraMargin, 0.0f, 0.0f, 0.0f)));
    ++column;
  }
  middleRowGrid.items.add(Item(*limiterButton).withArea(1, 6, 2, 7).withMargin(Margin(rowMarginX, 0.0f, rowMarginY, 0.0f)));
  // The mix row starts 0.9 m below the upper section. lfoPanelBottom takes the same rectangle, and
  // chooseFX decides which of the two is visible.
  middleRowArea = {static_cast<int>(m), static_cast<int>(static_cast<double>(U) + 0.9 * static_cast<double>(m)),
                   static_cast<int>(static_cast<float>(W) - 2.0f * m), R};
  middleRowGrid.performLayout(middleRowArea);
  lfoPanelBottom->setBounds(middleRowArea);

  // Recomputed after the upper grid is placed, so they no longer hold computeMetrics' values. The
  // division is integer: a width of 601 gives 100, and marginX becomes about 16.67.
  cellWidth = static_cast<float>(W / 6);
  marginX = cellWidth / 6.0f;

  // Arpeggiator row.
  lowerRowGrid.items.clear();
  lowerRowGrid.templateColumns = fractions(6);
  lowerRowGrid.templateRows = fractions(1);
  lowerRowGrid.items.add(Item(*arpButton).withArea(1, 1, 2, 2).withMargin(Margin(rowMarginX, 0.0f, rowMarginY, 0.0f)));
  column = 2;
  for (auto* arp : {arpModeKnob.get(), arpRateKnob.get(), arpOctaveKnob.get(), arpSkipKnob.get()}) {
    lowerRowGrid.items.add(Item(*arp).withArea(1, column, 2, column + 1).withMargin(Margin(extraMargin, 0.0f, 0.0f, 0.0f)));
    ++column;
  }
  lowerRowGrid.items.add(Item(*holdButton).withArea(1, 6, 2, 7).withMargin(Margin(rowMarginX, 0.0f, rowMarginY, 0.0f)));
  // The arpeggiator row starts 1.3 m below the end of the upper section plus the mix row.
  lowerRowArea = {static_cast<int>(m), static_cast<int>(static_cast<double>(T) + 1.3 * static_cast<double>(m)),
                  static_cast<int>(static_cast<float>(W) - 2.0f * m), R};
  lowerRowGrid.performLayout(lowerRowArea);
  // Records where the layout put the Arp and Hold buttons.
  arpButtonHomeY = arpButton->getY();
  holdButtonHomeY = holdButton->getY();

  // Runs last because it reads the right panel's new bounds and the marginX set above.
  placeSelectionMarker();
}
