/*
 * Implements a timer that ticks only while its component shows. Each started timer is kept in a
 * process-wide list and listens to the watched component and every ancestor. Visibility, hierarchy
 * and bring-to-front changes call `recheck`, which asks `onScreen` and either runs the inner
 * `juce::Timer` or parks it, calling `hidden()` or `shownAgain()`. A `Cover` marks an overlay with
 * a component property that `onScreen` looks for among the siblings in front. While ticking, the
 * rate is the larger of the interval and the stretch, or `slowInterval` after enough quiet ticks.
 */
#include "ShownTimer.h"

#include <algorithm>

namespace {

// Key of the mark a `Cover` sets on its overlay; `onScreen` tests only whether it is present.
const juce::Identifier kCoverProperty{"shownTimerCover"};
// Read by `onScreen` for a top-level component that has no peer.
bool offscreenTopLevelShows = false;

// The started timers, so a minimised window or an overlay can stop them all.
std::vector<ShownTimer*>& started() {
  // A function-local static, built on first use; it holds raw pointers that `stopTimer` and the
  // destructor remove.
  static std::vector<ShownTimer*> list;
  return list;
}

}  // namespace

// Shared by all timers and bumped once per tick; relaxed ordering is enough for a plain counter.
std::atomic<uint64_t>& ShownTimer::ticks() noexcept {
  static std::atomic<uint64_t> count{0};
  return count;
}

void ShownTimer::setOffscreenTopLevelShows(bool shows) {
  offscreenTopLevelShows = shows;
  // Started timers take up the new rule at once instead of at their next visibility change.
  recheckAll();
}

ShownTimer::ShownTimer(juce::Component& c) : watched(c) {}

ShownTimer::~ShownTimer() {
  // The ticker stops first so no tick reaches a half-destroyed owner, and the entry leaves the
  // list so `recheckAll` cannot reach it afterwards.
  ticker.stopTimer();
  detach();
  auto& list = started();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void ShownTimer::Ticker::timerCallback() {
  ticks().fetch_add(1, std::memory_order_relaxed);
  owner.timerCallback();
}

// Walks up the parents, mapping the area into each parent's coordinates and testing the siblings
// above it in child order. For example, an area of (10,10,50,20) behind a covering sibling at
// (0,0,100,100) is hidden; a sibling that overlaps only part of the area hides nothing.
bool ShownTimer::onScreen(const juce::Component& c) {
  if (!c.isVisible()) return false;
  const juce::Component* current = &c;
  auto area = c.getLocalBounds();
  while (auto* parent = current->getParentComponent()) {
    if (!parent->isVisible()) return false;
    area = parent->getLocalArea(current, area);
    // An overlay in front of this branch that spans all of it hides it.
    for (int i = parent->getIndexOfChildComponent(current) + 1; i < parent->getNumChildComponents(); ++i) {
      const auto* sibling = parent->getChildComponent(i);
      if (sibling->isVisible() && sibling->getProperties().contains(kCoverProperty) &&
          sibling->getBounds().contains(area))
        return false;
    }
    current = parent;
  }
  // A window shows unless it is minimised; without a peer the test flag decides.
  if (auto* peer = current->getPeer()) return !peer->isMinimised();
  return offscreenTopLevelShows;
}

void ShownTimer::startTimer(int intervalMs) {
  // Zero or negative intervals become 1 ms.
  interval = juce::jmax(1, intervalMs);
  // Only the first start registers the timer and attaches listeners; a repeated start only changes
  // the interval and starts again at full speed.
  if (!wanted) {
    wanted = true;
    started().push_back(this);
    attach();
  }
  quiet = 0;
  if (onScreen(watched)) {
    parked = false;
    ticker.startTimer(currentInterval());
  } else {
    // Waits for the component to show; then refreshes at once.
    ticker.stopTimer();
    parked = true;
  }
}

// Stopping twice is harmless: the second call stops the ticker and returns.
void ShownTimer::stopTimer() {
  ticker.stopTimer();
  parked = false;
  if (!wanted) return;
  wanted = false;
  auto& list = started();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  detach();
}

// For example, with an interval of 16 and a stretch of 40 it ticks every 40 ms, and a stretch of 0
// brings it back to 16. While slowed down the slow rate is kept, and the new rate applies once
// work resumes.
void ShownTimer::stretchInterval(int ms) {
  if (ms == stretch) return;
  stretch = juce::jmax(0, ms);
  const bool slow = slowInterval > 0 && quiet >= quietLimit;
  if (ticker.isTimerRunning() && !slow && ticker.getTimerInterval() != currentInterval())
    ticker.startTimer(currentInterval());
}

// With a quiet limit of 5, the fifth quiet tick in a row switches to `slowInterval`; later quiet
// ticks only count up, and the first busy tick restarts at the current interval.
void ShownTimer::tickFoundWork(bool work) {
  if (!ticker.isTimerRunning() || slowInterval <= 0) return;
  if (work) {
    if (quiet >= quietLimit) ticker.startTimer(currentInterval());
    quiet = 0;
  } else if (++quiet == quietLimit) {
    ticker.startTimer(slowInterval);
  }
}

void ShownTimer::recheck() {
  if (!wanted || checking) return;
  // A `recheck` nested inside `hidden()` or `shownAgain()` returns at once.
  const juce::ScopedValueSetter<bool> guard(checking, true);
  const bool shows = onScreen(watched);
  if (shows && !ticker.isTimerRunning()) {
    quiet = 0;
    ticker.startTimer(currentInterval());
    // `shownAgain` runs only for a timer that was parked, either by hiding or by `startTimer`
    // while hidden.
    if (parked) {
      parked = false;
      shownAgain();
    }
  } else if (!shows && ticker.isTimerRunning()) {
    ticker.stopTimer();
    parked = true;
    hidden();
  }
}

void ShownTimer::recheckAll() {
  // Iterates over a copy, because rechecks may start or stop timers and so change the list.
  const auto list = started();
  for (auto* timer : list)
    // A recheck may stop (or destroy the owner of) another timer.
    if (std::find(started().begin(), started().end(), timer) != started().end()) timer->recheck();
}

void ShownTimer::attach() {
  // Rebuilds the listeners from scratch, so after a reparent the new parent chain is followed and
  // the old one dropped.
  detach();
  for (auto* c = &watched; c != nullptr; c = c->getParentComponent()) {
    c->addComponentListener(this);
    listenedTo.emplace_back(c);
  }
}

void ShownTimer::detach() {
  // Components already deleted are skipped by their `SafePointer`.
  for (auto& c : listenedTo)
    if (auto* component = c.getComponent()) component->removeComponentListener(this);
  listenedTo.clear();
}

void ShownTimer::componentParentHierarchyChanged(juce::Component&) {
  if (!wanted) return;
  attach();
  recheck();
}

void ShownTimer::componentBeingDeleted(juce::Component& c) {
  c.removeComponentListener(this);
  // Also drops any pointer whose component is already gone.
  listenedTo.erase(std::remove_if(listenedTo.begin(), listenedTo.end(),
                                  [&c](const auto& p) { return p.getComponent() == &c || p == nullptr; }),
                   listenedTo.end());
}

// Listens to the overlay so that showing, hiding or moving it makes every started timer look
// again.
ShownTimer::Cover::Cover(juce::Component& c) : overlay(&c) {
  c.getProperties().set(kCoverProperty, true);
  c.addComponentListener(this);
}

ShownTimer::Cover::~Cover() {
  // If the overlay is already deleted, there is no mark left to remove.
  if (auto* c = overlay.getComponent()) {
    c->removeComponentListener(this);
    c->getProperties().remove(kCoverProperty);
  }
}

void ShownTimer::Cover::componentMovedOrResized(juce::Component& c, bool, bool) {
  // A hidden overlay covers nothing, so its moves need no recheck.
  if (c.isVisible()) recheckAll();
}
