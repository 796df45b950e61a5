#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The help box of help mode: a call-out box that owns its one label.
class ToolTipBox : public juce::CallOutBox {
 public:
  ToolTipBox(std::unique_ptr<juce::Label> content, juce::Rectangle<int> area, juce::Component* parent);

  // Builds the label and the box; the box is modal and shown at once. The
  // caller owns the returned box.
  static std::unique_ptr<ToolTipBox> show(const juce::String& text, juce::Component* parent,
                                          juce::Rectangle<int> area, const juce::Font& font);

  juce::Label& label() { return *content; }

 private:
  std::unique_ptr<juce::Label> content;
};
