#pragma once

// JUCE reads a Linux window's input in a callback that runs when the X
// connection has unread bytes. Its other calls to the X server (a paint's
// completion check, the pointer's position) read whatever has arrived into
// Xlib's own queue on the way, and nothing wakes that callback for those
// events until the server sends another: a click's release, or the last key
// typed, can wait there until the pointer next moves. Called on every tick
// of the editor, this hands such events to JUCE's own reader.
//
// Message thread only; does nothing where there is no X display.
namespace StrandedInput {

// Returns whether any input was waiting.
bool deliver();

}  // namespace StrandedInput
