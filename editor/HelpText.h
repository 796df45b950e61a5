#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control that explains itself in help mode. Controls of JUCE's own
// classes carry their text as a component property instead (setHelpText).
class HelpText {
 public:
  virtual ~HelpText() = default;

  // What a press at `position` (in the control's own coordinates) explains;
  // empty when the control has nothing to say.
  virtual juce::String helpTextAt(juce::Point<int> position) const = 0;
  // Whether hovering reaches it while help mode is on.
  virtual bool explainsOnHover() const { return false; }

  static void setHelpText(juce::Component& control, const juce::String& text) {
    control.getProperties().set(propertyName(), text);
  }
  static juce::String helpTextOf(const juce::Component& control) {
    return control.getProperties()[propertyName()].toString();
  }

 private:
  static const juce::Identifier& propertyName() {
    static const juce::Identifier name{"helpText"};
    return name;
  }
};
