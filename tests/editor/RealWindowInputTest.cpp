// Input the X server has already sent reaches the editor with the pointer
// still. JUCE reads a window's input when its connection has unread bytes;
// its other calls to the server (a paint's completion check, the pointer's
// position) read what has arrived into Xlib's queue on the way, and nothing
// else tells its reader about it. Here that read is made on purpose, right
// after the user's input reached the server, and no further input follows:
// a user who clicks and holds still, or types a last letter and waits.

#include "JuceXConnection.h"
#include "RealWindowUser.h"

#include <functional>

#include "editor/AutomationComponent.h"
#include "panels/lower/HeaderComponent.h"

using namespace realwindow;

namespace {

juce::Point<int> physical(juce::Point<int> logical) {
  return juce::Desktop::getInstance().getDisplays().logicalToPhysical(logical.toFloat()).roundToInt();
}

TEST(RealWindowInput, InputReadAheadByJuceStillReachesTheEditor) {
  NEEDS_DISPLAY();
  struct Case {
    const char* what;
    // What the user's hand sends to the server, the pointer resting on the
    // Clear button.
    std::function<void(guitest::XTestUser&)> send;
  };
  const Case cases[] = {
      {"a click, press and release read ahead together",
       [](guitest::XTestUser& x) {
         x.button(1, true);
         x.button(1, false);
       }},
      {"a click whose release alone is read ahead",
       [](guitest::XTestUser& x) {
         x.button(1, true);
         guitest::pump(60);
         x.button(1, false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Window w;
    guitest::XTestUser x;
    ASSERT_TRUE(x.ready());
    auto& clear = *w.e->header->automationComponent->clearButton;
    x.moveTo(physical(clear.getScreenBounds().getCentre()));
    guitest::pump(100);
    ASSERT_EQ(frontBox(), nullptr);
    // Each of the hand's events is synced: the server has sent it to JUCE's
    // connection before the next line runs.
    c.send(x);
    ASSERT_GT(guitest::readAheadOnJucesConnection(), 0) << "nothing was read ahead: the case shows nothing";
    EXPECT_TRUE(guitest::pumpUntil([] { return frontBox() != nullptr; }, 1000))
        << "the click waited in Xlib's queue for the pointer to move";
    if (auto* box = frontBox()) box->exitModalState(0);
    guitest::pump(50);
  }
}

}  // namespace
