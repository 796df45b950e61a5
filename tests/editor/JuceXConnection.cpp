#include "JuceXConnection.h"

// JUCE's X11 layer comes with the X headers; built without the precompiled
// header for that.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace guitest {

namespace {
::Display* jucesDisplay() { return juce::XWindowSystem::getInstance()->getDisplay(); }
}  // namespace

int readAheadOnJucesConnection() {
  auto* display = jucesDisplay();
  if (display == nullptr) return 0;
  juce::XWindowSystemUtilities::ScopedXLock lock;
  juce::X11Symbols::getInstance()->xSync(display, False);
  return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

int queuedOnJucesConnection() {
  auto* display = jucesDisplay();
  if (display == nullptr) return 0;
  juce::XWindowSystemUtilities::ScopedXLock lock;
  return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

}  // namespace guitest
