#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The product's message boxes: information (one button), confirmation (an
// answer as a bool) and three buttons (an answer as an index). All are
// asynchronous: the call returns at once and the answer arrives later on the
// message thread.
//
// Every box goes through one seam, `Presenter`. By default it shows JUCE's
// native asynchronous message box; tests install their own to see what would
// be shown and to answer it.
class VeskoAlert {
 public:
  struct Request {
    juce::String title;
    juce::String message;
    juce::StringArray buttons;  // in the order shown; empty texts are left out
    // Receives the index of the pressed button in `buttons` (or anything else
    // for a box closed another way); empty for an information box.
    std::function<void(int)> onResult;
  };

  class Presenter {
   public:
    virtual ~Presenter() = default;
    virtual void show(Request request) = 0;
  };

  static void showInfoDialog(const char* title, const char* message);
  static void showConfirmationDialog(const char* title, const char* message, std::function<void(bool)> callback,
                                     const char* secondButtonText, const char* firstButtonText,
                                     const char* thirdButtonText);
  static void showThreeButtonDialog(const char* title, const char* message, const char* firstButtonText,
                                    const char* secondButtonText, const char* thirdButtonText,
                                    std::function<void(int)> callback);

  // Closes the native boxes still open, unanswered (an editor closing: the
  // boxes it opened must not outlive it). Boxes of an installed presenter are
  // its own business.
  static void closeOpenBoxes();

  // Installs a presenter for this process (null restores the native boxes);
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
