#include "StrandedInput.h"

// JUCE's X11 layer (its display and its Xlib entry points) comes with the X
// headers; this file is built without the precompiled header for that.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

#if JUCE_LINUX || JUCE_BSD
namespace {

// The connection's number while input waits in Xlib's queue, else -1.
int connectionWithInputWaiting() {
  auto* windowing = juce::XWindowSystem::getInstanceWithoutCreating();
  if (windowing == nullptr) return -1;
  auto* display = windowing->getDisplay();
  if (display == nullptr) return -1;
  auto* x = juce::X11Symbols::getInstance();
  int waiting = 0, connection = -1;
  {
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Already in the queue only: no read from the server, no round trip.
    waiting = x->xEventsQueued(display, QueuedAlready);
    connection = x->xConnectionNumber(display);
  }
  return waiting > 0 ? connection : -1;
}

}  // namespace
#endif

bool StrandedInput::deliver() {
#if JUCE_LINUX || JUCE_BSD
  if (connectionWithInputWaiting() < 0) return false;
  // From a message of its own, as the host's loop calls JUCE's reader: the
  // input may close a window, and whoever called this may be in it.
  juce::MessageManager::callAsync([] {
    const int connection = connectionWithInputWaiting();
    if (connection >= 0) juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(connection);
  });
  return true;
#else
  return false;
#endif
}
