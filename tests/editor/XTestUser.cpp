/*
 * Sends fake keyboard and pointer events through XTest on an X display opened at construction and
 * closed at destruction; each call queues one event with no delay and then waits in XSync until
 * the server has handled it.
 */
#include "XTestUser.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace guitest {

namespace {
::Display* asDisplay(void* d) { return static_cast<::Display*>(d); }
}  // namespace

XTestUser::XTestUser() : display(XOpenDisplay(nullptr)) {}

XTestUser::~XTestUser() {
  if (display != nullptr) XCloseDisplay(asDisplay(display));
}

void XTestUser::key(unsigned long symbol, bool down) {
  auto* d = asDisplay(display);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, symbol), down ? True : False, CurrentTime);
  XSync(d, False);
}

void XTestUser::moveTo(juce::Point<int> position) {
  auto* d = asDisplay(display);
  // Screen number -1 means the screen the pointer is on now.
  XTestFakeMotionEvent(d, -1, position.x, position.y, CurrentTime);
  XSync(d, False);
}

void XTestUser::button(int number, bool down) {
  auto* d = asDisplay(display);
  XTestFakeButtonEvent(d, static_cast<unsigned>(number), down ? True : False, CurrentTime);
  XSync(d, False);
}

}  // namespace guitest
