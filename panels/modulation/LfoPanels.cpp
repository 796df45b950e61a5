/*
 * Builds the three columns of the LFO page and keeps them in step with the parameters through the
 * editor's mailbox. The left column holds four stacked widget sets, one per LFO, and shows only
 * the set chosen by selectedLFOChanged or by an LFO being switched on. The right column is a
 * single radio group of four LFO buttons and a mix button, whose clicks go to its listeners. The
 * bottom row's six amount knobs cache per-destination LFO weights from the XY and enabled
 * parameters. In the LFO view each knob's ring shows the selected LFO's share; the mix view shows
 * icons instead.
 */
#include "LfoPanels.h"

#include "LfoIcons.h"
#include "VeskoXYModulation.h"

#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "processor/LFOConfig.h"
#include "processor/NameTables.h"
#include "processor/PluginProcessor.h"

#include <cmath>

// ---------------------------------------------------------------------------
// Settings column

LfoPanelLeft::LfoPanelLeft(PluginProcessor& p, EditorServices& e) : processor(p) {
  // enabledIDs is in LFO order, so indexOf on a switched id yields the LFO index that
  // parameterChanged passes on.
  for (const auto& id : LFOConfig::getLFOEnabledNames()) enabledIDs.add(id);
  auto& tree = p.getValueTreeState();
  for (size_t i = 0; i < 4; ++i) {
    const juce::String n(static_cast<int>(i) + 1);
    ParamWidgets set;
    set.syncButton = std::make_unique<VeskoButton>(LFOConfig::getLFOSyncNames()[i], "SYNC", p, e,
                                                   "Sync LFO " + n + " to host tempo.", true);
    set.fadeKnob = std::make_unique<VeskoKnob>(LFOConfig::getLFOFadeNames()[i], "Fade", p, e,
                                               "Fade-in time for LFO after retriggering.");
    set.phaseKnob = std::make_unique<VeskoKnob>(LFOConfig::getLFOPhaseNames()[i], "Phase", p, e,
                                                "Set the start phase of LFO " + n + ".");
    // Choice mode: shows the current choice and steps through the three.
    const auto& retrigID = LFOConfig::getLFORetrigNames()[i];
    // Built without a parameter ID; the fields and bindChoice below tie it to the retrigger choice
    // parameter.
    set.retriggerButton = std::make_unique<VeskoButton>(
        juce::String(), e,
        "What a note-on does to LFO " + n +
            ": RETRIG restarts it, 1SHOT restarts it for a single cycle, FREE lets it run on.",
        false);
    set.retriggerButton->processor = &p;
    set.retriggerButton->paramID = retrigID;
    set.retriggerButton->threeState = true;
    set.retriggerButton->showChoiceText = true;
    set.retriggerButton->setWantsKeyboardFocus(false);
    // dynamic_cast yields null if the retrigger parameter is not an AudioParameterChoice.
    set.retriggerButton->bindChoice(dynamic_cast<juce::AudioParameterChoice*>(tree.getParameter(retrigID)));
    for (auto* c : set.all()) {
      addAndMakeVisible(c);
      // Only LFO 1's set starts visible, matching the selector's initially lit button.
      if (i != 0) c->setVisible(false);
    }
    for (auto* b : {set.syncButton.get(), set.retriggerButton.get()}) {
      b->onColour = colLFO;
      b->sideIndicator = true;
    }
    for (auto* k : {set.fadeKnob.get(), set.phaseKnob.get()}) {
      k->outlineColour = colLFO;
      k->setColour(juce::Slider::rotarySliderOutlineColourId, colLFO);
    }
    widgets.push_back(std::move(set));
  }
  // Only the four enabled switches are subscribed; the widgets follow their own parameters.
  for (const auto& id : enabledIDs)
    subscriptions.push_back(e.parameterMailbox()->subscribe(id, [this, id](float v) { parameterChanged(id, v); }));
}

LfoPanelLeft::~LfoPanelLeft() {
  // Drops the subscriptions before the widget sets that their callback shows and hides.
  subscriptions.clear();
  widgets.clear();
}

void LfoPanelLeft::selectedLFOChanged(int lfo) {
  // Every set is hidden first, so an index out of range leaves the column empty instead of showing
  // a stale set.
  for (auto& set : widgets)
    for (auto* c : set.all()) c->setVisible(false);
  if (lfo < 0 || lfo >= static_cast<int>(widgets.size())) return;
  for (auto* c : widgets[static_cast<size_t>(lfo)].all()) c->setVisible(true);
}

void LfoPanelLeft::parameterChanged(const juce::String& id, float value) {
  const int lfo = enabledIDs.indexOf(id);
  // Switching an LFO off changes nothing here; only a non-zero value of one of the four enabled
  // IDs acts. Example: LFO 3's switch going to 1 gives lfo 2.
  if (lfo < 0 || value == 0.0f) return;
  // With an owner, the switch is handed on and the owner decides what to show; otherwise the
  // column shows the set itself.
  if (onLfoSwitchedOn)
    onLfoSwitchedOn(lfo);
  else
    selectedLFOChanged(lfo);
}

void LfoPanelLeft::resized() {
  // Every set gets the same bounds, because the sets are stacked and only one is visible.
  for (auto& set : widgets) {
    set.syncButton->setBoundsRelative(0.0f, 0.0f, 1.0f, 0.13f);
    set.fadeKnob->setBoundsRelative(0.0f, 0.169f, 1.0f, 0.37f);
    set.phaseKnob->setBoundsRelative(0.0f, 0.526f, 1.0f, 0.37f);
    set.retriggerButton->setBoundsRelative(0.0f, 0.87f, 1.0f, 0.13f);
  }
}

// ---------------------------------------------------------------------------
// Selector column

LfoPanelRight::LfoPanelRight(PluginProcessor& p, EditorServices& e) : editor(e), processor(p) {
  for (size_t i = 0; i < lfoButtons.size(); ++i) {
    const int index = static_cast<int>(i);
    auto b = std::make_unique<VeskoButton>(getLFOButtonText(index), e,
                                           "Switches to the page of LFO " + juce::String(index + 1) +
                                               ": its shape, frequency and settings.",
                                           true);
    // The component ID holds the 0-based LFO index as text.
    b->setComponentID(juce::String(index));
    lfoButtons[i] = std::move(b);
  }
  mixButton = std::make_unique<VeskoButton>(
      "Mix", e,
      "Mix view: where a target lies between the LFOs sets how strongly each active LFO acts on it; "
      "the amount knobs set each target's overall depth.",
      true);
  // The four LFO buttons and the mix button share radio group 1, so lighting one switches the rest
  // off.
  for (auto* b : {lfoButtons[0].get(), lfoButtons[1].get(), lfoButtons[2].get(), lfoButtons[3].get(), mixButton.get()}) {
    b->onColour = colLFO;
    b->setRadioGroupId(1);
    b->addListener(this);
    addAndMakeVisible(*b);
  }
  // LFO 1 starts lit without notifying anyone, matching selectedLFO's initial 0.
  lfoButtons[0]->setToggleState(true, juce::dontSendNotification);
}

LfoPanelRight::~LfoPanelRight() {
  for (auto* b : {lfoButtons[0].get(), lfoButtons[1].get(), lfoButtons[2].get(), lfoButtons[3].get(), mixButton.get()})
    b->removeListener(this);
}

void LfoPanelRight::paint(juce::Graphics& g) { g.fillAll(colSynthBG1); }

void LfoPanelRight::resized() {
  const float tops[] = {0.0f, 0.169f, 0.338f, 0.507f};
  for (size_t i = 0; i < lfoButtons.size(); ++i) lfoButtons[i]->setBoundsRelative(0.0f, tops[i], 1.0f, 0.13f);
  mixButton->setBoundsRelative(0.0f, 0.87f, 1.0f, 0.13f);
  // The marker stays beside the lit button at any size.
  for (auto* b : {lfoButtons[0].get(), lfoButtons[1].get(), lfoButtons[2].get(), lfoButtons[3].get(), mixButton.get()})
    if (b->getToggleState()) markerPosition = static_cast<float>(b->getY());
}

void LfoPanelRight::buttonClicked(juce::Button* b) {
  // JUCE also reports a click for the button the radio group switches off.
  if (!b->getToggleState()) return;
  // The mix button leaves selectedLFO as it was; only the marker and the view change.
  if (b == mixButton.get()) {
    markerPosition = static_cast<float>(b->getY());
    listeners.call([](Listener& l) { l.showMixMenu(true); });
    return;
  }
  for (size_t i = 0; i < lfoButtons.size(); ++i)
    if (b == lfoButtons[i].get()) {
      // Listeners leave the mix view first, then hear the new LFO index, which the lambda takes by
      // value.
      listeners.call([](Listener& l) { l.showMixMenu(false); });
      selectedLFO = static_cast<int>(i);
      markerPosition = static_cast<float>(b->getY());
      const int index = selectedLFO;
      listeners.call([index](Listener& l) { l.selectedLFOChanged(index); });
    }
}

// ---------------------------------------------------------------------------
// Amount row

LfoPanelBottom::LfoPanelBottom(PluginProcessor& p, EditorServices& e) : PanelContainerComponent(p, e) {
  struct Row {
    const char* label;
    const char* help;
  };
  // Labels and help texts are in destination order, the same order as getModulatedParams and the
  // icons.
  static const Row rows[6] = {{"Freq Amt", "Amount of modulation applied to Frequency."},
                              {"Timbre", "Amount of modulation applied to Timbre."},
                              {"Morph", "Amount of modulation applied to Morph."},
                              {"HARMO", "Amount of modulation applied to Harmonics."},
                              {"Filter", "Amount of modulation applied to Filter cutoff."},
                              {"Pan Amt", "Amount of modulation applied to Panning."}};
  const auto& amountIDs = LFOConfig::getModulatedParams();
  const auto& icons = LfoIcons::getLFOIcons();
  for (size_t d = 0; d < knobs.size(); ++d) {
    auto k = std::make_unique<AutomatedKnob>(amountIDs[d], rows[d].label, p, e, rows[d].help);
    k->outlineColour = colLFO;
    k->setColour(juce::Slider::rotarySliderOutlineColourId, colLFO);
    // A missing icon leaves the knob without one.
    if (icons[d].data != nullptr) k->icon = juce::Drawable::createFromImageData(icons[d].data, static_cast<size_t>(icons[d].size));
    k->showModulationRing = true;
    k->addVeskoKnobListener(this);
    addAndMakeAutomationComponent(k.get());
    knobs[d] = std::move(k);
  }
  auto& tree = p.getValueTreeState();
  // The first destination with a positive amount starts selected; if none is above 0, destination
  // 0 stays. Example: amounts 0, 0, 0.4 and so on select 2.
  selectedDestination = 0;
  for (size_t d = 0; d < amountIDs.size(); ++d)
    if (auto* amount = tree.getRawParameterValue(amountIDs[d]); amount != nullptr && amount->load() > 0.0f) {
      selectedDestination = static_cast<int>(d);
      break;
    }
  for (const auto& id : LFOConfig::getLFOEnabledNames()) enabledIDs.add(id);
  // Amount IDs are not subscribed here; the knobs' own changes reach updateLFO through
  // veskoKnobValueChanged.
  juce::StringArray listened(enabledIDs);
  for (const auto& id : LFOConfig::getXParamNames()) listened.add(id);
  for (const auto& id : LFOConfig::getYParamNames()) listened.add(id);
  for (const auto& id : listened)
    subscriptions.push_back(e.parameterMailbox()->subscribe(id, [this, id](float v) { parameterChanged(id, v); }));
  // Primes the weights from the current X and Y values. Each call recomputes all six destinations,
  // since parameterChanged ignores which ID changed.
  for (const auto& names : {LFOConfig::getXParamNames(), LFOConfig::getYParamNames()})
    for (const auto& id : names)
      if (auto* value = tree.getRawParameterValue(id)) parameterChanged(id, value->load());
}

LfoPanelBottom::~LfoPanelBottom() {
  // Knob and mailbox callbacks are detached before the knobs go.
  for (auto& k : knobs) k->removeVeskoKnobListener(this);
  subscriptions.clear();
}

void LfoPanelBottom::computeWeights() {
  auto& tree = processor.getValueTreeState();
  auto raw = [&](const juce::String& id) {
    auto* v = tree.getRawParameterValue(id);
    return v != nullptr ? v->load() : 0.0f;
  };
  std::array<bool, 4> enabled{};
  // An LFO counts as on above 0.5; a parameter missing from the tree reads 0, so it counts as off.
  for (size_t i = 0; i < 4; ++i) enabled[i] = raw(enabledIDs[static_cast<int>(i)]) > 0.5f;
  // weights[d][i] is LFO i's share of destination d, taken from d's XY position and from which
  // LFOs are on.
  for (size_t d = 0; d < weights.size(); ++d)
    weights[d] = VeskoXYModulation::lfoWeights(raw(LFOConfig::getXParamNames()[d]), raw(LFOConfig::getYParamNames()[d]),
                                               enabled);
}

void LfoPanelBottom::parameterChanged(const juce::String&, float) {
  computeWeights();
  updateLFO();
}

void LfoPanelBottom::updateLFO() {
  for (size_t d = 0; d < knobs.size(); ++d) {
    auto& k = *knobs[d];
    // The mix view shows icons and no rings.
    if (mixShown) {
      k.modulationDepth = 0.0f;
      k.showIcon = true;
    } else {
      const bool inRange = selectedLFO >= 0 && selectedLFO < 4;
      // A knob at 0, or an LFO index outside 0..3, shows no ring. Example: weights[2] = {0.5, 0.5,
      // 0, 0}, selectedLFO 1 and a non-zero Morph knob give a ring depth of 0.5.
      k.modulationDepth = k.getValue() == 0.0 || !inRange ? 0.0f : weights[d][static_cast<size_t>(selectedLFO)];
      k.showIcon = false;
    }
    k.repaint();
  }
  repaint();
}

void LfoPanelBottom::lfoParamChanged(int destination) {
  for (size_t d = 0; d < knobs.size(); ++d) {
    // Exactly one knob is highlighted; an index outside 0..5 clears them all.
    knobs[d]->highlighted = static_cast<int>(d) == destination;
    knobs[d]->repaint();
  }
}

void LfoPanelBottom::veskoKnobMouseDown(VeskoKnob* knob) {
  for (size_t d = 0; d < knobs.size(); ++d)
    if (knobs[d].get() == knob) {
      // Listeners hear of the new destination before the highlight moves; a knob that is not in
      // the row is ignored.
      selectedDestination = static_cast<int>(d);
      const int index = selectedDestination;
      listeners.call([index](Listener& l) { l.lfoParamTargetChangedFromPanel(index); });
      lfoParamChanged(index);
      return;
    }
}

void LfoPanelBottom::veskoKnobMouseUp(VeskoKnob*) {
  // Releasing any knob asks listeners to hide their status labels.
  listeners.call([](Listener& l) { l.shouldHideStatusLabels(); });
}

void LfoPanelBottom::resized() {
  // Integer division; leftover pixels at the right stay empty.
  const int w = getWidth() / 6;
  for (size_t d = 0; d < knobs.size(); ++d) knobs[d]->setBounds(static_cast<int>(d) * w, 0, w, getHeight());
}
