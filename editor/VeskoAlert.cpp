#include "VeskoAlert.h"

#include <algorithm>
#include <vector>

namespace {

VeskoAlert::Presenter* alertPresenter = nullptr;
FileChooserSeam::Presenter* chooserPresenter = nullptr;

// The native boxes still open (message thread only). A box is a window of
// its own: left open after its editor closed it would stay modal over the
// next editor and be destroyed with the plug-in, off the message thread.
struct OpenBox {
  juce::Component::SafePointer<juce::Component> box;
  std::shared_ptr<bool> closedWithEditor;
};
std::vector<OpenBox> openBoxes;

void present(VeskoAlert::Request request) {
  if (alertPresenter != nullptr) {
    alertPresenter->show(std::move(request));
    return;
  }
  auto options = juce::MessageBoxOptions()
                     .withIconType(juce::MessageBoxIconType::NoIcon)
                     .withTitle(request.title)
                     .withMessage(request.message);
  for (const auto& b : request.buttons) options = options.withButton(b);
  auto* modal = juce::ModalComponentManager::getInstance();
  const int modalBefore = modal->getNumModalComponents();
  auto closed = std::make_shared<bool>(false);
  if (!request.onResult) {
    juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, request.title,
                                                request.message);
  } else {
    juce::NativeMessageBox::showAsync(options, [callback = std::move(request.onResult), closed](int result) {
      // Closed with the editor: no answer was given.
      if (!*closed) callback(result);
    });
  }
  // On the message thread JUCE opens the box before returning: the newest modal one.
  openBoxes.erase(std::remove_if(openBoxes.begin(), openBoxes.end(), [](const OpenBox& b) { return b.box == nullptr; }),
                  openBoxes.end());
  if (modal->getNumModalComponents() > modalBefore)
    openBoxes.push_back({juce::Component::SafePointer<juce::Component>(modal->getModalComponent(0)), closed});
}

juce::StringArray nonEmpty(std::initializer_list<const char*> texts) {
  juce::StringArray buttons;
  for (const char* t : texts) {
    const auto s = juce::String::fromUTF8(t != nullptr ? t : "");
    if (s.isNotEmpty()) buttons.add(s);
  }
  return buttons;
}

}  // namespace

void VeskoAlert::showInfoDialog(const char* title, const char* message) {
  present({juce::String::fromUTF8(title), juce::String::fromUTF8(message), {"OK"}, {}});
}

void VeskoAlert::showConfirmationDialog(const char* title, const char* message, std::function<void(bool)> callback,
                                        const char* secondButtonText, const char* firstButtonText,
                                        const char* thirdButtonText) {
  // Empty texts drop out, so only the first button shown means "go on".
  const auto buttons = nonEmpty({firstButtonText, secondButtonText, thirdButtonText});
  const bool firstShown = juce::String::fromUTF8(firstButtonText != nullptr ? firstButtonText : "").isNotEmpty();
  present({juce::String::fromUTF8(title), juce::String::fromUTF8(message), buttons,
           [callback = std::move(callback), firstShown](int result) {
             if (callback) callback(firstShown && result == 0);
           }});
}

void VeskoAlert::showThreeButtonDialog(const char* title, const char* message, const char* firstButtonText,
                                       const char* secondButtonText, const char* thirdButtonText,
                                       std::function<void(int)> callback) {
  present({juce::String::fromUTF8(title), juce::String::fromUTF8(message),
           nonEmpty({firstButtonText, secondButtonText, thirdButtonText}),
           [callback = std::move(callback)](int result) {
             if (callback) callback(result >= 0 && result <= 2 ? result : 0);
           }});
}

void VeskoAlert::closeOpenBoxes() {
  auto boxes = std::move(openBoxes);
  openBoxes.clear();
  for (auto& open : boxes) {
    *open.closedWithEditor = true;
    // JUCE's modal manager lets go of a deleted box and drops its callback's answer.
    delete open.box.getComponent();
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
