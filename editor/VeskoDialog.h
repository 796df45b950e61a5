#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// One message box: JUCE's AlertWindow in our own look, the same on every
// platform. The system's boxes answer in codes of their own (on Linux JUCE
// turns two- and three-button boxes into OK/Cancel and Yes/No/Cancel boxes
// that report 1/0 and 1/2/0), so ours never go through them: each button
// exits with a code of its own, and everything that ends the box without a
// button (Escape, the window's close button, the window going away) stands
// for the safe answer, the one that changes nothing.
class VeskoDialog : public juce::AlertWindow {
 public:
  // Receives the index of the pressed button in the order given.
  using Answer = std::function<void(int)>;

  // Builds the box and shows it, modal, centred over `over` (may be null),
  // at the scale of `over`'s editor; returns at once. `safe` is the index
  // Escape and the close button stand for. The box deletes itself when
  // answered.
  static VeskoDialog* show(const juce::String& title, const juce::String& message, const juce::StringArray& labels,
                           int safe, juce::Component* over, Answer onAnswer);

  // The index an exit code stands for: a button's own, else the safe one.
  static int answerFor(int exitCode, int count, int safe);

  VeskoDialog(const juce::String& title, const juce::String& message, const juce::StringArray& labels, int safe,
              juce::Component* over);
  ~VeskoDialog() override;

  void userTriedToCloseWindow() override;

  const int safeAnswer;
  const int numButtons;

 private:
  std::unique_ptr<juce::LookAndFeel> look;
};
