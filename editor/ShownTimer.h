#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

// A timer that ticks only while a component is on screen. Started, it runs
// while the watched component and all its parents are visible, the window is
// on the desktop and not minimised, and no overlay (a component marked with
// `Cover`) in front of it hides it whole. Hidden, it stops ticking and calls
// `hidden()`; shown again, it calls `shownAgain()` (by default one tick, the
// refresh) and ticks on. Work left for the hidden time (values that changed)
// is the owner's to coalesce: a tick only reads what is current.
//
// A stopped timer costs nothing; a started one listens to the watched
// component and its parents. Message thread only.
class ShownTimer : private juce::ComponentListener {
 public:
  explicit ShownTimer(juce::Component& watched);
  ~ShownTimer() override;

  virtual void timerCallback() = 0;

  void startTimer(int intervalMs);
  void startTimerHz(int hz) { startTimer(hz > 0 ? juce::jmax(1, 1000 / hz) : 0); }
  void stopTimer();
  // Started (whether ticking or waiting to be shown).
  bool isTimerRunning() const noexcept { return wanted; }
  // Ticking now.
  bool isTicking() const noexcept { return ticker.isTimerRunning(); }
  int getTimerInterval() const noexcept { return interval; }

  // For a timer that polls: after `quietTicks` ticks in a row that found
  // nothing to do it ticks every `slowMs`, and at the first that did, at its
  // own interval again. Its tick reports through `tickFoundWork`.
  void slowDownWhenQuiet(int slowMs, int quietTicks) {
    slowInterval = slowMs;
    quietLimit = quietTicks;
  }
  void tickFoundWork(bool work);
  // Ticks no more often than every `ms` (0: its own interval again), for an
  // owner whose tick took too long to leave the message thread its share.
  void stretchInterval(int ms);
  bool isStretched() const noexcept { return stretch > interval; }

  // Looks again whether the component shows; the timers do this themselves
  // on every change of their parents' visibility or hierarchy.
  void recheck();
  // Every started timer looks again: after a window was found minimised.
  static void recheckAll();

  // Whether the component shows as these timers see it: visible up to a
  // window that is not minimised, and not hidden whole behind a cover.
  static bool onScreen(const juce::Component& c);

  // Ticks of every such timer so far (tests read it).
  static uint64_t tickCount() noexcept { return ticks().load(std::memory_order_relaxed); }

  // Without a display nothing is on a desktop: tests let a visible top-level
  // component count as a window that shows.
  static void setOffscreenTopLevelShows(bool shows);

  // Marks an overlay: while visible it hides the components wholly behind it,
  // and its timers stop. The mark lives as long as this object.
  class Cover : private juce::ComponentListener {
   public:
    explicit Cover(juce::Component& overlay);
    ~Cover() override;

   private:
    void componentVisibilityChanged(juce::Component&) override { recheckAll(); }
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    juce::Component::SafePointer<juce::Component> overlay;
  };

 protected:
  // The owner's refresh when shown again; by default one tick.
  virtual void shownAgain() { timerCallback(); }
  // Called once when a started timer stops ticking because the component hid.
  virtual void hidden() {}

 private:
  struct Ticker : juce::Timer {
    explicit Ticker(ShownTimer& o) : owner(o) {}
    void timerCallback() override;
    ShownTimer& owner;
  };

  static std::atomic<uint64_t>& ticks() noexcept;
  void attach();
  void detach();

  void componentVisibilityChanged(juce::Component&) override { recheck(); }
  void componentParentHierarchyChanged(juce::Component&) override;
  void componentBroughtToFront(juce::Component&) override { recheck(); }
  void componentBeingDeleted(juce::Component&) override;

  juce::Component& watched;
  Ticker ticker{*this};
  std::vector<juce::Component::SafePointer<juce::Component>> listenedTo;
  int interval = 0;
  int currentInterval() const noexcept { return juce::jmax(interval, stretch); }
  int slowInterval = 0, quietLimit = 0, quiet = 0, stretch = 0;
  bool wanted = false;
  bool parked = false;
  bool checking = false;
};

// A ShownTimer whose tick is a function (for owners that are no component).
class ShownTimerFunction : public ShownTimer {
 public:
  ShownTimerFunction(juce::Component& shownWith, std::function<void()> onTick, std::function<void()> onShown = {})
      : ShownTimer(shownWith), tick(std::move(onTick)), shown(std::move(onShown)) {}
  ~ShownTimerFunction() override { stopTimer(); }
  void timerCallback() override {
    if (tick) tick();
  }

 protected:
  void shownAgain() override {
    if (shown)
      shown();
    else
      timerCallback();
  }

 private:
  std::function<void()> tick, shown;
};
