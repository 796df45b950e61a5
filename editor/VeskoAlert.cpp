#include "VeskoAlert.h"

#include "VeskoDialog.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <vector>

namespace {

VeskoAlert::Presenter* alertPresenter = nullptr;
FileChooserSeam::Presenter* chooserPresenter = nullptr;

// The boxes still open (message thread only), each with the editor it
// belongs to. A box is a window of its own: left open after its editor
// closed, it would stay modal over the next editor and call back into
// panels that are gone.
struct OpenBox {
  const juce::Component* editor;  // compared, never followed
  bool shown;  // by a VeskoDialog, else by a presenter
  juce::Component::SafePointer<juce::Component> box;
  std::shared_ptr<bool> open;  // false once answered or closed with its editor
};
std::vector<OpenBox> openBoxes;

void forgetFinishedBoxes() {
  openBoxes.erase(std::remove_if(openBoxes.begin(), openBoxes.end(),
                                 [](const OpenBox& b) { return !*b.open || (b.shown && b.box == nullptr); }),
                  openBoxes.end());
}

// The editor a component sits in; a component outside any editor stands for
// itself through its window.
juce::Component* editorOf(juce::Component& owner) {
  if (dynamic_cast<juce::AudioProcessorEditor*>(&owner) != nullptr) return &owner;
  if (auto* editor = owner.findParentComponentOfClass<juce::AudioProcessorEditor>()) return editor;
  return owner.getTopLevelComponent();
}

void present(juce::Component& owner, VeskoAlert::Request request) {
  forgetFinishedBoxes();
  auto* editor = editorOf(owner);
  auto open = std::make_shared<bool>(true);
  request.safeAnswer = juce::jlimit(0, juce::jmax(0, request.buttons.size() - 1), request.safeAnswer);
  if (request.onResult) {
    // The one place a pressed button becomes an answer: a button's own
    // index, anything else the safe one; once, and only while the editor lives.
    request.onResult = [open, callback = std::move(request.onResult), n = request.buttons.size(),
                        safe = request.safeAnswer](int index) {
      if (!*open) return;
      *open = false;
      callback(VeskoDialog::answerFor(index + 1, n, safe));
    };
  }
  if (alertPresenter != nullptr) {
    if (request.onResult) openBoxes.push_back({editor, false, nullptr, open});
    alertPresenter->show(std::move(request));
    return;
  }
  auto onAnswer = std::move(request.onResult);
  auto* box = VeskoDialog::show(request.title, request.message, request.buttons, request.safeAnswer, editor,
                                [open, onAnswer = std::move(onAnswer)](int index) {
                                  if (onAnswer)
                                    onAnswer(index);
                                  else
                                    *open = false;
                                });
  openBoxes.push_back({editor, true, juce::Component::SafePointer<juce::Component>(box), open});
}

juce::String text(const char* utf8) { return juce::String::fromUTF8(utf8 != nullptr ? utf8 : ""); }

juce::StringArray nonEmpty(std::initializer_list<const char*> texts) {
  juce::StringArray buttons;
  for (const char* t : texts)
    if (const auto s = text(t); s.isNotEmpty()) buttons.add(s);
  return buttons;
}

}  // namespace

void VeskoAlert::showInfoDialog(juce::Component& owner, const char* title, const char* message) {
  present(owner, {text(title), text(message), {"OK"}, 0, {}});
}

void VeskoAlert::showConfirmationDialog(juce::Component& owner, const char* title, const char* message,
                                        std::function<void(bool)> callback, const char* secondButtonText,
                                        const char* firstButtonText, const char* thirdButtonText) {
  // Empty texts drop out, so only the first button shown means "go on";
  // Escape means the last one shown, which never does.
  const auto buttons = nonEmpty({firstButtonText, secondButtonText, thirdButtonText});
  const bool firstShown = text(firstButtonText).isNotEmpty();
  present(owner, {text(title), text(message), buttons, juce::jmax(0, buttons.size() - 1),
                  [callback = std::move(callback), firstShown](int index) {
                    if (callback) callback(firstShown && index == 0);
                  }});
}

void VeskoAlert::showThreeButtonDialog(juce::Component& owner, const char* title, const char* message,
                                       const char* firstButtonText, const char* secondButtonText,
                                       const char* thirdButtonText, std::function<void(int)> callback,
                                       int safeAnswer) {
  present(owner, {text(title), text(message), nonEmpty({firstButtonText, secondButtonText, thirdButtonText}),
                  safeAnswer, [callback = std::move(callback)](int index) {
                    if (callback) callback(index);
                  }});
}

void VeskoAlert::closeBoxesOf(const juce::Component& editor) {
  std::vector<OpenBox> closing;
  for (auto it = openBoxes.begin(); it != openBoxes.end();) {
    if (it->editor == &editor) {
      closing.push_back(std::move(*it));
      it = openBoxes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& box : closing) {
    *box.open = false;
    // JUCE's modal manager lets go of a deleted box; its late callback finds it closed.
    delete box.box.getComponent();
  }
}

VeskoAlert::Presenter* VeskoAlert::setPresenter(Presenter* presenter) {
  auto* previous = alertPresenter;
  alertPresenter = presenter;
  return previous;
}

std::unique_ptr<juce::FileChooser> FileChooserSeam::open(Request request) {
  if (chooserPresenter != nullptr) return chooserPresenter->open(std::move(request));
  auto chooser = std::make_unique<juce::FileChooser>(request.title, request.initialFile, request.patterns, true);
  const int mode = request.saveMode ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                                    : juce::FileBrowserComponent::openMode;
  chooser->launchAsync(mode | juce::FileBrowserComponent::canSelectFiles,
                       [onChosen = std::move(request.onChosen)](const juce::FileChooser& fc) {
                         if (onChosen) onChosen(fc.getResult());
                       });
  return chooser;
}

FileChooserSeam::Presenter* FileChooserSeam::setPresenter(Presenter* presenter) {
  auto* previous = chooserPresenter;
  chooserPresenter = presenter;
  return previous;
}
