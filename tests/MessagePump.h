#pragma once

// Runs the JUCE message loop by hand, for test programs that own the message
// thread themselves (fuzzers, the stress test): plug-in hosts run it for us.

#include <juce_events/juce_events.h>

namespace juce {
// The Linux message loop's single-step dispatch (juce_events).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace quorvextest {

// Runs every message posted so far (callAsync work, timers) on this thread
// and returns how many ran. Bounded: a message that keeps re-posting itself
// must not hang the run; it shows as `limit`.
inline int drainMessages(int limit = 10000) {
  for (int i = 0; i < limit; ++i)
    if (!juce::dispatchNextMessageOnSystemQueue(true)) return i;
  return limit;
}

}  // namespace quorvextest
