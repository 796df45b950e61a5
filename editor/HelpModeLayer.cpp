/*
 * Decides for each press whether help mode's overlay catches it or lets it reach the control
 * beneath, and explains caught presses. hitTest runs first: false lets JUCE deliver the press
 * underneath, true sends it to mouseDown and from there to showHelp. explain walks up from the
 * control that was hit to the nearest one with text, stopping at the window. Hover is forwarded by
 * hand, only to controls that ask for it, with enter and exit events made up when the hovered one
 * changes.
 */
#include "HelpModeLayer.h"

#include "EditorServices.h"
#include "HelpText.h"

namespace {

bool explainsOnHover(const juce::Component* c) {
  auto* control = dynamic_cast<const HelpText*>(c);
  return control != nullptr && control->explainsOnHover();
}

}  // namespace

HelpModeLayer::HelpModeLayer(EditorServices& e, juce::Viewport& c) : editor(e), content(c) {
  setInterceptsMouseClicks(true, false);
  setWantsKeyboardFocus(false);
  setMouseClickGrabsKeyboardFocus(false);
}

void HelpModeLayer::letThrough(std::initializer_list<juce::Component*> controls) {
  for (auto* c : controls) passing.emplace_back(c);
}

juce::Component* HelpModeLayer::controlAt(juce::Point<int> position) const {
  // Maps the layer's point into the viewport and returns the deepest component under it there.
  return content.getComponentAt(content.getLocalPoint(this, position));
}

bool HelpModeLayer::passesThrough(const juce::Component& control) const {
  for (const auto& safe : passing)
    if (auto* open = safe.getComponent(); open != nullptr && (&control == open || open->isParentOf(&control)))
      return true;
  return false;
}

bool HelpModeLayer::hitTest(int x, int y) {
  if (!editor.inHelpMode()) return false;
  auto* control = controlAt({x, y});
  // A press over nothing is still caught, so it reaches no control.
  return control == nullptr || !(passesThrough(*control) || hasNothingToSay(*control, {x, y}));
}

// The widget a press lands on, or holding what it lands on, has an empty
// help text: it acts as it does outside help mode.
bool HelpModeLayer::hasNothingToSay(juce::Component& hit, juce::Point<int> position) const {
  // Only the nearest HelpText ancestor decides; a component carrying only the property text never
  // passes the press through here.
  for (auto* c = &hit; c != nullptr && c != &editor.window(); c = c->getParentComponent())
    if (const auto* widget = dynamic_cast<const HelpText*>(c))
      return widget->helpTextAt(c->getLocalPoint(this, position)).isEmpty();
  return false;
}

void HelpModeLayer::mouseDown(const juce::MouseEvent& e) {
  if (auto* control = controlAt(e.getPosition()))
    showHelp(editor, *control, control->getLocalPoint(this, e.getPosition()));
}

void HelpModeLayer::hoverOver(juce::Component* control, const juce::MouseEvent& e) {
  // A control that doesn't explain on hover counts as none, so the one hovered before still gets
  // its mouseExit.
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

HelpModeLayer::Explanation HelpModeLayer::explain(EditorServices& editor, juce::Component& hit,
                                                  juce::Point<int> position) {
  for (auto* c = &hit; c != nullptr && c != &editor.window(); c = c->getParentComponent()) {
    const auto* control = dynamic_cast<const HelpText*>(c);
    // HelpText controls answer by position, converted from hit's coordinates; other components
    // answer with their stored property.
    const juce::String text =
        control != nullptr ? control->helpTextAt(c->getLocalPoint(&hit, position)) : HelpText::helpTextOf(*c);
    if (text.isNotEmpty()) return {c, text};
  }
  return {};
}

void HelpModeLayer::showHelp(EditorServices& editor, juce::Component& hit, juce::Point<int> position) {
  const auto explanation = explain(editor, hit, position);
  if (explanation.control != nullptr) editor.showTooltip(explanation.control, explanation.text);
}
