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
  XTestFakeMotionEvent(d, -1, position.x, position.y, CurrentTime);
  XSync(d, False);
}

void XTestUser::button(int number, bool down) {
  auto* d = asDisplay(display);
  XTestFakeButtonEvent(d, static_cast<unsigned>(number), down ? True : False, CurrentTime);
  XSync(d, False);
}

void XTestUser::focus(void* window) {
  auto* d = asDisplay(display);
  XSetInputFocus(d, reinterpret_cast<::Window>(window), RevertToParent, CurrentTime);
  XSync(d, False);
}

void XTestUser::askToClose(void* window) {
  auto* d = asDisplay(display);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = reinterpret_cast<::Window>(window);
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, event.xclient.window, False, NoEventMask, &event);
  XSync(d, False);
}

bool XTestUser::isViewable(void* window) {
  XWindowAttributes attributes;
  return window != nullptr &&
         XGetWindowAttributes(asDisplay(display), reinterpret_cast<::Window>(window), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

}  // namespace guitest
