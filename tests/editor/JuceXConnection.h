#pragma once

// JUCE's own connection to the X server, for tests of how input read from it
// reaches the editor. Xlib stays out of this header (its macros clash with
// GoogleTest's and JUCE's names).

namespace guitest {

// Makes a round trip on JUCE's connection, as JUCE's paints and pointer
// queries do between two turns of its loop: whatever the server has sent so
// far lands in Xlib's queue, unread by JUCE. Returns the events waiting there.
int readAheadOnJucesConnection();

// Events waiting in Xlib's queue on JUCE's connection.
int queuedOnJucesConnection();

}  // namespace guitest
