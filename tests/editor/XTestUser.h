#pragma once

// A user at the X server, through XTest: keys go to the window that has the
// focus, pointer moves and clicks to the window under the pointer, as from a
// real keyboard and mouse. Xlib stays out of this header: its macros (KeyPress
// among them) clash with JUCE's names.

#include <juce_graphics/juce_graphics.h>

namespace guitest {

class XTestUser {
 public:
  XTestUser();
  ~XTestUser();
  XTestUser(const XTestUser&) = delete;
  XTestUser& operator=(const XTestUser&) = delete;

  bool ready() const { return display != nullptr; }
  // A key by its X key symbol; for Latin-1 characters that is the character.
  void key(unsigned long symbol, bool down);
  // Screen coordinates.
  void moveTo(juce::Point<int> position);
  void button(int number, bool down);

 private:
  void* display;
};

}  // namespace guitest
