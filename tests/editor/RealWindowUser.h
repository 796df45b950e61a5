#pragma once

// The editor in a real window under Xvfb and a user at the X server who
// clicks it, types into it and answers its message boxes (XTest), for the
// RealWindow* tests (gui_window_tests, scripts/xvfb-run.sh).

#include "GuiTestSupport.h"
#include "XTestUser.h"

#include <cstdlib>

#include <X11/keysym.h>

#include "panels/presets/PresetListComponent.h"

namespace realwindow {

inline bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

#define NEEDS_DISPLAY() \
  if (!realwindow::haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)"

// The editor in a window of its own, as a host shows it, with the preset
// browser open.
struct Window {
  guitest::OpenEditor e;
  explicit Window(std::unique_ptr<PluginProcessor> p = std::make_unique<PluginProcessor>()) : e(std::move(p)) {
    show();
  }
  ~Window() {
    if (e.editor != nullptr) e->removeFromDesktop();
  }
  void show() {
    e->addToDesktop(juce::ComponentPeer::windowIsTemporary);
    e->setVisible(true);
    e->presetList->setVisible(true);
    e.settle(200);
  }
  // Closed as a host closes it, and opened again on the same processor.
  void reopen() {
    e->removeFromDesktop();
    e.close();
    guitest::pump(20);
    e.open();
    show();
  }
  PresetListComponent& list() const { return *e->presetList; }
};

// A user at the X server, at a hand's pace. Every action ends with the
// pointer stirring a pixel: a hand never stays quite still. (Input that waits
// for such a stir is the editor's fault: RealWindowInputTest holds still.)
class User {
 public:
  bool ready() const { return x.ready(); }

  // Held as long as a hand holds a button: JUCE's menus look at it twenty
  // times a second and miss a shorter click.
  void click(juce::Component& target) { clickAt(target.getScreenBounds().getCentre()); }
  // At a point of the screen (logical pixels).
  void clickAt(juce::Point<int> screen) {
    moveTo(physical(screen));
    x.button(1, true);
    guitest::pump(110);
    x.button(1, false);
    guitest::pump(30);
    stir();
  }
  // A press, a drag in even steps and a release, between points of the screen.
  void drag(juce::Point<int> from, juce::Point<int> to) {
    moveTo(physical(from));
    x.button(1, true);
    guitest::pump(60);
    for (int step = 1; step <= 6; ++step) moveTo(physical(from + (to - from) * step / 6));
    x.button(1, false);
    guitest::pump(30);
    stir();
  }
  void press(unsigned long keysym) {
    x.key(keysym, true);
    guitest::pump(30);
    x.key(keysym, false);
    guitest::pump(30);
    stir();
  }
  // The window manager's part.
  void focus(juce::Component& window) {
    x.focus(handleOf(window));
    guitest::pump(30);
  }
  // The pointer goes where a window manager puts the close button, at the
  // top right corner, and the request follows.
  void askToClose(juce::Component& window) {
    moveTo(physical(window.getScreenBounds().getTopRight() + juce::Point<int>(-8, 4)));
    x.askToClose(handleOf(window));
    guitest::pump(30);
    stir();
  }
  bool isViewable(juce::Component& window) { return x.isViewable(handleOf(window)); }

 private:
  static void* handleOf(juce::Component& c) {
    auto* peer = c.getPeer();
    return peer != nullptr ? peer->getNativeHandle() : nullptr;
  }
  static juce::Point<int> physical(juce::Point<int> logical) {
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical(logical.toFloat()).roundToInt();
  }
  void moveTo(juce::Point<int> p) {
    at = p;
    x.moveTo(p);
    guitest::pump(30);
    stir();
  }
  void stir() {
    for (int dx : {1, 0}) {
      x.moveTo(at + juce::Point<int>(dx, 0));
      guitest::pump(15);
    }
  }

  guitest::XTestUser x;
  juce::Point<int> at;
};

// The box in front, whoever showed it.
inline juce::AlertWindow* frontBox() {
  auto* modal = juce::ModalComponentManager::getInstance();
  for (int i = 0; i < modal->getNumModalComponents(); ++i)
    if (auto* box = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(i))) return box;
  return nullptr;
}

// Waits for a box on the screen, mapped, so that it can be clicked.
inline juce::AlertWindow* waitForBox(User& user, int timeoutMs = 2000) {
  juce::AlertWindow* box = nullptr;
  guitest::pumpUntil(
      [&] {
        box = frontBox();
        return box != nullptr && box->isShowing() && user.isViewable(*box);
      },
      timeoutMs);
  return box;
}

// The text a box shows (JUCE keeps it as the box's description, after its title).
inline juce::String messageOf(const juce::AlertWindow& box) {
  return box.getDescription().fromFirstOccurrenceOf(box.getName() + ". ", false, false);
}

inline juce::StringArray buttonTexts(const juce::AlertWindow& box) {
  juce::StringArray texts;
  for (auto* child : box.getChildren())
    if (auto* button = dynamic_cast<juce::TextButton*>(child)) texts.add(button->getButtonText());
  return texts;
}

inline juce::Button* buttonOf(const juce::AlertWindow& box, const juce::String& text) {
  for (auto* child : box.getChildren())
    if (auto* button = dynamic_cast<juce::TextButton*>(child); button != nullptr && button->getButtonText() == text)
      return button;
  return nullptr;
}

constexpr const char* kEscape = "(Escape)";
constexpr const char* kReturn = "(Return)";
constexpr const char* kClose = "(close button)";

// Answers the box as a user does; returns once it has gone.
inline void answer(User& user, juce::AlertWindow& box, const juce::String& press) {
  juce::Component::SafePointer<juce::AlertWindow> safe(&box);
  if (press == kEscape || press == kReturn) {
    user.focus(box);
    ASSERT_TRUE(guitest::pumpUntil([&] { return safe == nullptr || safe->hasKeyboardFocus(true); }));
    if (press == kEscape)
      user.press(XK_Escape);
    else
      user.press(XK_Return);
  } else if (press == kClose) {
    user.askToClose(box);
  } else {
    auto* button = buttonOf(box, press);
    ASSERT_NE(button, nullptr) << press;
    user.click(*button);
  }
  ASSERT_TRUE(guitest::pumpUntil([&] { return safe == nullptr; })) << "the box stayed after " << press;
  guitest::pump(20);
}

}  // namespace realwindow
