#include "HelpModeLayer.h"

#include "PluginEditor.h"
#include "SegmentsSlider.h"
#include "VeskoButton.h"
#include "VeskoKnob.h"
#include "panels/lower/CustomJuceMidiKeyboard.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/modulation/VeskoXYModulation.h"
#include "panels/presets/MPESettingsComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/VeskoHSlider.h"
#include "panels/synth/VeskoXYControl.h"

namespace {

// Controls that carry no help text of their own.
const char* const kKeyboardHelp =
    "The on-screen keyboard plays notes. With MPE Keys on, every touch plays its own MPE note.";
const char* const kPresetListHelp = "Click a preset to load it. The heart at its right marks it as a favourite.";
const char* const kHeartHelp = "Marks the preset as a favourite; the heart category lists all favourites.";
const char* const kPresetNameHelp = "The name the preset is saved under.";
const char* const kBendRangeHelp = "Pitch bend range in semitones, up and down.";

juce::String padHelp(const VeskoXYControl& pad) {
  const bool bound = pad.xParameter != nullptr && pad.yParameter != nullptr;
  if (!bound) return {};
  return "X: " + pad.xParaGUIName + ", Y: " + pad.yParaGUIName +
         ". Drag the handle, or press anywhere on the pad, to set both.";
}

juce::String engineHelp(const SegmentsSlider& strip, juce::Point<int> position) {
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(strip.parameter);
  if (choice == nullptr) return strip.tooltip;
  const int index = juce::jlimit(0, choice->choices.size() - 1, strip.segmentAt(position.toFloat()));
  return juce::String(index + 1) + " " + choice->choices[index] +
         ": click to play this engine. A right click lists all engines.";
}

bool explainsOnHover(const juce::Component* c) {
  return dynamic_cast<const SegmentsSlider*>(c) != nullptr || dynamic_cast<const SourceHeaderCell*>(c) != nullptr;
}

}  // namespace

HelpModeLayer::HelpModeLayer(PluginEditor& e) : editor(e) {
  setInterceptsMouseClicks(true, false);
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
}

juce::Component* HelpModeLayer::controlAt(juce::Point<int> position) const {
  auto* viewport = editor.viewport.get();
  if (viewport == nullptr) return nullptr;
  return viewport->getComponentAt(viewport->getLocalPoint(this, position));
}

bool HelpModeLayer::passesThrough(const juce::Component& control) const {
  auto* header = editor.header.get();
  if (header == nullptr) return false;
  for (const juce::Component* open : {static_cast<juce::Component*>(header->helpButton.get()),
                                      static_cast<juce::Component*>(header->aboutButton.get())})
    if (open != nullptr && (&control == open || open->isParentOf(&control))) return true;
  return false;
}

bool HelpModeLayer::hitTest(int x, int y) {
  if (!editor.helpMode) return false;
  auto* control = controlAt({x, y});
  return control == nullptr || !passesThrough(*control);
}

void HelpModeLayer::mouseDown(const juce::MouseEvent& e) {
  if (auto* control = controlAt(e.getPosition()))
    showHelp(editor, *control, control->getLocalPoint(this, e.getPosition()));
}

void HelpModeLayer::hoverOver(juce::Component* control, const juce::MouseEvent& e) {
  if (!explainsOnHover(control)) control = nullptr;
  if (control != hovered.getComponent()) {
    if (auto* old = hovered.getComponent()) old->mouseExit(e.getEventRelativeTo(old));
    hovered = control;
    if (control != nullptr) control->mouseEnter(e.getEventRelativeTo(control));
  }
  if (control != nullptr) control->mouseMove(e.getEventRelativeTo(control));
}

void HelpModeLayer::mouseMove(const juce::MouseEvent& e) { hoverOver(controlAt(e.getPosition()), e); }

void HelpModeLayer::mouseExit(const juce::MouseEvent& e) { hoverOver(nullptr, e); }

HelpModeLayer::Explanation HelpModeLayer::explain(PluginEditor& editor, juce::Component& hit,
                                                  juce::Point<int> position) {
  for (auto* c = &hit; c != nullptr && c != &editor; c = c->getParentComponent()) {
    juce::String text;
    if (auto* button = dynamic_cast<VeskoButton*>(c))
      text = button->tooltip;
    else if (auto* knob = dynamic_cast<VeskoKnob*>(c))
      text = knob->tooltip;
    else if (auto* strip = dynamic_cast<SegmentsSlider*>(c))
      text = strip->isEngineSelector() ? engineHelp(*strip, c->getLocalPoint(&hit, position)) : strip->tooltip;
    else if (auto* depth = dynamic_cast<VeskoHSlider*>(c))
      text = depth->tooltip;
    else if (auto* cell = dynamic_cast<SourceHeaderCell*>(c))
      text = cell->tooltip;
    else if (auto* pad = dynamic_cast<VeskoXYControl*>(c))
      text = padHelp(*pad);
    else if (dynamic_cast<VeskoXYModulation*>(c) != nullptr)
      text = "Each handle is a modulation destination: the nearer it lies to an LFO's corner, the more that LFO "
             "modulates it. The corner buttons switch the LFOs on and off.";
    else if (dynamic_cast<CustomJuceMidiKeyboard*>(c) != nullptr)
      text = kKeyboardHelp;
    else if (dynamic_cast<PresetListComponent::HeartOverlay*>(c) != nullptr)
      text = kHeartHelp;
    else if (auto* list = dynamic_cast<juce::ListBox*>(c); list != nullptr && dynamic_cast<PresetListComponent*>(list->getModel()) != nullptr)
      text = kPresetListHelp;
    else if (dynamic_cast<juce::TextEditor*>(c) != nullptr && c->getName() == "presetNameEditor")
      text = kPresetNameHelp;
    else if (auto* keys = dynamic_cast<KeyboardComponent*>(c->getParentComponent());
             keys != nullptr && (c == &keys->pitchUpSlider || c == &keys->pitchDownSlider))
      text = kBendRangeHelp;
    if (text.isNotEmpty()) return {c, text};
  }
  return {};
}

void HelpModeLayer::showHelp(PluginEditor& editor, juce::Component& hit, juce::Point<int> position) {
  const auto explanation = explain(editor, hit, position);
  if (explanation.control != nullptr) editor.showTooltip(explanation.control, explanation.text);
}
