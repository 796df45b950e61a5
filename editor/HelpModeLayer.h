#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <vector>

class EditorServices;

// Help mode's glass over the whole window. While help mode is on it takes
// every press, explains the control under it and passes nothing on: no
// handle moves, no engine changes, no key plays, no preset loads, whatever
// kind of control lies beneath. Some presses go through, none touches the
// sound: "?" (ending help mode), the product name (the about screen) and a
// widget with nothing to explain, which acts as usual ("PITCH", whose tap
// shows the bend range).
// Hovering still reaches the engine strip and the MPE page's row headers,
// which explain themselves on hover.
class HelpModeLayer : public juce::Component {
 public:
  // Presses land on what `content` shows.
  HelpModeLayer(EditorServices& editor, juce::Viewport& content);

  // Controls whose presses go through: help mode's own switch and the
  // product name.
  void letThrough(std::initializer_list<juce::Component*> controls);

  bool hitTest(int x, int y) override;
  void mouseDown(const juce::MouseEvent&) override;
  void mouseMove(const juce::MouseEvent&) override;
  void mouseEnter(const juce::MouseEvent& e) override { mouseMove(e); }
  void mouseExit(const juce::MouseEvent&) override;

  // The control a press at this point of the layer would reach without it.
  juce::Component* controlAt(juce::Point<int> position) const;

  // What a press on `hit` (at a point of its own) explains: the nearest
  // control holding it that has a help text. Null when nothing does.
  struct Explanation {
    juce::Component* control = nullptr;
    juce::String text;
  };
  static Explanation explain(EditorServices& editor, juce::Component& hit, juce::Point<int> position);
  // Shows that in the help box; a press that finds no text changes nothing.
  static void showHelp(EditorServices& editor, juce::Component& hit, juce::Point<int> position);

 private:
  bool passesThrough(const juce::Component& control) const;
  bool hasNothingToSay(juce::Component& hit, juce::Point<int> position) const;
  void hoverOver(juce::Component* control, const juce::MouseEvent& e);

  EditorServices& editor;
  juce::Viewport& content;
  std::vector<juce::Component::SafePointer<juce::Component>> passing;
  juce::Component::SafePointer<juce::Component> hovered;
};
