#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <vector>

// Opens an address in the user's browser and learns whether one took it.
// On Linux JUCE's launcher reports success as soon as it has started
// xdg-open, browser or not; here xdg-open is started and its exit status
// read by a timer, so the message thread never waits for it. Elsewhere the
// system's own answer comes at once.
class LinkOpener : private juce::Timer, public juce::DeletedAtShutdown {
 public:
  // Told on the message thread whether a browser opened the address.
  using Done = std::function<void(bool opened)>;

  ~LinkOpener() override;
  void open(const juce::URL& url, Done done);
  // Whether an opener it started is still to be answered or reaped.
  bool busy() const { return !running.empty(); }

  // An opener still running after this long has found its browser: some
  // wait until the browser closes.
  static constexpr int kPatienceMs = 10000;

  JUCE_DECLARE_SINGLETON(LinkOpener, false)

 private:
  struct Started {
    int pid = -1;  // -1: the opener could not be started
    Done done;     // empty once answered; the process is still reaped
    juce::uint32 since = 0;
  };

  void timerCallback() override;

  std::vector<Started> running;
};
