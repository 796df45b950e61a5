#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The product's message boxes: information (one button), confirmation (an
// answer as a bool) and three buttons (an answer as an index). All are
// asynchronous: the call returns at once and the answer arrives later on the
// message thread.
//
// Each box belongs to the editor of the component that asks (`owner`): it is
// centred over it, and closes unanswered when that editor closes, leaving the
// boxes of every other instance alone. Escape and the window's close button
// give the answer that changes nothing: false for a confirmation, the named
// safe button for three buttons.
//
// Every box goes through one seam, `Presenter`. By default a `VeskoDialog`
// shows it; tests install their own to see what would be shown and to press
// a button of it. The meaning of a pressed button is decided here, the same
// for both.
class VeskoAlert {
 public:
  struct Request {
    juce::String title;
    juce::String message;
    juce::StringArray buttons;  // in the order shown; empty texts are left out
    // The index Escape and the close button stand for.
    int safeAnswer = 0;
    // Takes the index of the pressed button in `buttons`; any other number
    // stands for Escape. Empty for an information box; does nothing once the
    // box's editor has closed.
    std::function<void(int)> onResult;
  };

  class Presenter {
   public:
    virtual ~Presenter() = default;
    virtual void show(Request request) = 0;
  };

  static void showInfoDialog(juce::Component& owner, const char* title, const char* message);
  // Only the first button means true; the others, Escape and the close button false.
  static void showConfirmationDialog(juce::Component& owner, const char* title, const char* message,
                                     std::function<void(bool)> callback, const char* secondButtonText,
                                     const char* firstButtonText, const char* thirdButtonText);
  // The callback gets 0, 1 or 2 for the button pressed; Escape and the close
  // button give `safeAnswer`, which the caller names.
  static void showThreeButtonDialog(juce::Component& owner, const char* title, const char* message,
                                    const char* firstButtonText, const char* secondButtonText,
                                    const char* thirdButtonText, std::function<void(int)> callback, int safeAnswer);

  // Closes, unanswered, the boxes asked for from inside `editor`; other
  // editors' boxes stay open.
  static void closeBoxesOf(const juce::Component& editor);

  // Installs a presenter for this process (null restores the real boxes);
  // returns the previous one.
  static Presenter* setPresenter(Presenter* presenter);
};

// The file choosers the editor opens go through the same kind of seam.
class FileChooserSeam {
 public:
  struct Request {
    juce::String title;
    juce::String patterns;
    std::function<void(const juce::File&)> onChosen;  // an empty File when cancelled
    juce::File initialFile;  // where the dialog starts; none by default
    bool saveMode = false;   // a save dialog that warns before overwriting
  };
  class Presenter {
   public:
    virtual ~Presenter() = default;
    // Returns what keeps the dialog open (the editor holds it in
    // documentChooser or userDataChooser); null when nothing needs keeping.
    virtual std::unique_ptr<juce::FileChooser> open(Request request) = 0;
  };
  static std::unique_ptr<juce::FileChooser> open(Request request);
  static Presenter* setPresenter(Presenter* presenter);
};
