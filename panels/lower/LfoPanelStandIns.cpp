/*
 * Gives the LFO page's three columns a plain drawn form. The left column only names the shown LFO.
 * The selector's four LFO buttons and mix button report clicks to listeners as showMixMenu and
 * selectedLFOChanged. Each of the six amount knobs reports a drag start as
 * lfoParamTargetChangedFromPanel, highlights itself, and asks listeners to hide status labels when
 * the drag ends. Listeners are plain pointer vectors, called in the order they were added.
 */
#include "LfoPanelStandIns.h"

#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"
#include "processor/PluginProcessor.h"

LfoPanelLeft::LfoPanelLeft(PluginProcessor&, PluginEditor& e) : editor(e) {}

void LfoPanelLeft::selectedLFOChanged(int lfo) {
  shownLfo = lfo;
  repaint();
}

void LfoPanelLeft::paint(juce::Graphics& g) {
  g.fillAll(colSynthBG1);
  g.setColour(colTextGrey);
  g.setFont(editor.getRobotoMediumFont(12.0f * editor.uiScale));
  // The 0-based index is shown 1-based: shownLfo 2 draws "LFO 3", and the text may wrap onto at
  // most two lines.
  g.drawFittedText("LFO " + juce::String(shownLfo + 1) + "\nSETTINGS", getLocalBounds(), juce::Justification::centred, 2);
}

LfoPanelRight::LfoPanelRight(PluginProcessor&, PluginEditor& e) {
  auto make = [&](const juce::String& text) {
    auto b = std::make_unique<VeskoButton>(text, e, "", true);
    // All five buttons share this radio group id, so lighting one switches the others off.
    b->setRadioGroupId(0x1f0);
    b->onColour = colLFO;
    b->addListener(this);
    addAndMakeVisible(*b);
    return b;
  };
  for (size_t i = 0; i < lfoButtons.size(); ++i) lfoButtons[i] = make(getLFOButtonText(static_cast<int>(i)));
  mixButton = make("Mix");
  // LFO 1 starts lit without a notification, so no listener hears of it at build time.
  lfoButtons[0]->setToggleState(true, juce::dontSendNotification);
}

LfoPanelRight::~LfoPanelRight() {
  for (auto& b : lfoButtons) b->removeListener(this);
  mixButton->removeListener(this);
}

void LfoPanelRight::buttonClicked(juce::Button* b) {
  if (b == mixButton.get()) {
    // The mix button leaves selectedLfo as it was; only the marker moves.
    markerPosition = static_cast<float>(b->getY());
    for (auto* l : listeners) l->showMixMenu(true);
    return;
  }
  for (size_t i = 0; i < lfoButtons.size(); ++i)
    if (b == lfoButtons[i].get()) {
      // Listeners leave the mix view before they hear the new LFO.
      for (auto* l : listeners) l->showMixMenu(false);
      selectedLfo = static_cast<int>(i);
      markerPosition = static_cast<float>(b->getY());
      for (auto* l : listeners) l->selectedLFOChanged(selectedLfo);
    }
}

void LfoPanelRight::paint(juce::Graphics& g) { g.fillAll(colSynthBG1); }

void LfoPanelRight::resized() {
  // Four slots start 0.169 apart and are each 0.13 high; the mix button is pinned to the bottom
  // 0.13.
  static constexpr float tops[] = {0.0f, 0.169f, 0.338f, 0.507f};
  for (size_t i = 0; i < lfoButtons.size(); ++i) lfoButtons[i]->setBoundsRelative(0.0f, tops[i], 1.0f, 0.13f);
  mixButton->setBoundsRelative(0.0f, 0.87f, 1.0f, 0.13f);
}

LfoPanelBottom::LfoPanelBottom(PluginProcessor& p, PluginEditor& e) : PanelContainerComponent(p, e) {
  static const char* labels[] = {"FREQ", "TIMBRE", "MORPH", "HARMO", "FILTER", "PAN"};
  for (size_t d = 0; d < amountKnobs.size(); ++d) {
    const int index = static_cast<int>(d);
    amountKnobs[d] = std::make_unique<AutomatedKnob>(p.lfoAmountParameterIds[index], labels[d], p, e, "");
    amountKnobs[d]->outlineColour = colLFO;
    amountKnobs[d]->setColour(juce::Slider::rotarySliderOutlineColourId, colLFO);
    // index is copied into the lambda, so each knob reports its own destination.
    amountKnobs[d]->onDragStart = [this, index] {
      selectedDestination = index;
      for (auto* l : listeners) l->lfoParamTargetChangedFromPanel(index);
      lfoParamChanged(index);
    };
    amountKnobs[d]->onDragEnd = [this] { for (auto* l : listeners) l->shouldHideStatusLabels(); };
    addAndMakeAutomationComponent(amountKnobs[d].get());
  }
}

void LfoPanelBottom::lfoParamChanged(int destination) {
  for (size_t d = 0; d < amountKnobs.size(); ++d) {
    amountKnobs[d]->highlighted = static_cast<int>(d) == destination;
    amountKnobs[d]->repaint();
  }
}

void LfoPanelBottom::updateLFO() { repaint(); }

void LfoPanelBottom::paint(juce::Graphics& g) { g.fillAll(colSynthBG1); }

void LfoPanelBottom::resized() {
  // Integer division: at a width of 605 each column is 100 wide and the last 5 pixels stay empty.
  const int column = getWidth() / 6;
  for (size_t d = 0; d < amountKnobs.size(); ++d)
    amountKnobs[d]->setBounds(static_cast<int>(d) * column, 0, column, getHeight());
}
