/*
 * Gathers parameter changes from any thread and hands them to the editor on the message thread.
 * Each processor parameter gets a slot whose listener stores the latest value and sets a bit in a
 * dirty bitmap of 64-bit words. A second bitmap marks changes made during a load, and later stores
 * before a hand-over overwrite the value, so changes coalesce. handOver clears dirty bits in
 * parameter order and passes each value to the reaction, then to that parameter's subscribers. It
 * runs from an async update that only message-thread changes post, and from a timer tick that
 * tunes its own batch size and interval.
 */
#include "ParameterMailbox.h"

#include <algorithm>

struct ParameterMailbox::Slot : juce::AudioProcessorValueTreeState::Listener {
  Slot(ParameterMailbox& m, int i, juce::String parameterID) : mailbox(m), index(i), id(std::move(parameterID)) {}
  void parameterChanged(const juce::String&, float newValue) override { mailbox.store(index, newValue); }

  ParameterMailbox& mailbox;
  const int index;
  const juce::String id;
  std::atomic<float> value{0.0f};
};

ParameterMailbox::ParameterMailbox(juce::AudioProcessorValueTreeState& t)
    : tree(t), messageThread(juce::Thread::getCurrentThreadId()) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  const auto& parameters = tree.processor.getParameters();
  for (int i = 0; i < parameters.size(); ++i) {
    juce::String id;
    if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameters[i])) id = withId->paramID;
    slots.push_back(std::make_unique<Slot>(*this, i, id));
  }
  // Example: 130 parameters give 3 words, and bits 130 to 191 stay zero. With no parameters, words
  // is 0 and handOver returns 0 at once.
  words = (slots.size() + 63) / 64;
  dirty = std::make_unique<std::atomic<uint64_t>[]>(words);
  loaded = std::make_unique<std::atomic<uint64_t>[]>(words);
  for (size_t w = 0; w < words; ++w) {
    dirty[w].store(0);
    loaded[w].store(0);
  }
  subscribers.resize(slots.size());
  for (auto& slot : slots) {
    if (slot->id.isEmpty()) continue;
    if (auto* raw = tree.getRawParameterValue(slot->id)) slot->value.store(raw->load());
    tree.addParameterListener(slot->id, slot.get());
  }
}

ParameterMailbox::~ParameterMailbox() {
  timer.reset();
  cancelPendingUpdate();
  for (auto& slot : slots)
    if (slot->id.isNotEmpty()) tree.removeParameterListener(slot->id, slot.get());
}

void ParameterMailbox::store(int index, float value) noexcept {
  if (index < 0 || static_cast<size_t>(index) >= slots.size()) return;
  const auto i = static_cast<size_t>(index);
  slots[i]->value.store(value, std::memory_order_relaxed);
  const uint64_t bit = uint64_t{1} << (i % 64);
  // The loaded bit follows only the latest store, so a change outside any load clears the mark
  // left by an earlier change inside one.
  const auto* external = externalLoadDepth.load(std::memory_order_acquire);
  if (loadDepth.load(std::memory_order_relaxed) > 0 ||
      (external != nullptr && external->load(std::memory_order_relaxed) > 0))
    loaded[i / 64].fetch_or(bit, std::memory_order_relaxed);
  else
    loaded[i / 64].fetch_and(~bit, std::memory_order_relaxed);
  // Release here pairs with the acquire in handOver, so a value stored before its dirty bit is
  // seen there.
  dirty[i / 64].fetch_or(bit, std::memory_order_release);
  // Only the message thread may post; everyone else waits for the timer.
  if (juce::Thread::getCurrentThreadId() == messageThread) triggerAsyncUpdate();
}

int ParameterMailbox::handOver(int limit) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  if (delivering) return -1;  // a reaction that changes a parameter is handed over next turn
  if (words == 0) return 0;
  delivering = true;
  int handed = 0;
  // Everything goes in parameter order; a part goes on from the slot after
  // the last one handed over, round every word once, the first word's bits
  // below that slot last.
  const size_t from = limit < kEverything && nextSlot < slots.size() ? nextSlot : 0;
  const size_t firstWord = from / 64;
  const auto firstBit = static_cast<unsigned>(from % 64);
  for (size_t step = 0; step <= words && handed < limit; ++step) {
    const size_t w = (firstWord + step) % words;
    uint64_t mask = ~uint64_t{0};
    if (step == 0)
      mask <<= firstBit;
    else if (step == words)
      mask = firstBit == 0 ? 0 : ~(~uint64_t{0} << firstBit);
    uint64_t bits = dirty[w].load(std::memory_order_acquire) & mask;
    uint64_t taken = 0;
    for (; bits != 0 && handed < limit; ++handed) {
      taken |= bits & (~bits + 1);
      bits &= bits - 1;
    }
    if (taken == 0) continue;
    // Only the taken bits are cleared, and the value is read after this. A store racing with it is
    // therefore either read now or sets its bit again for a later hand-over.
    dirty[w].fetch_and(~taken, std::memory_order_acquire);
    const uint64_t fromLoad = loaded[w].load(std::memory_order_relaxed);
    while (taken != 0) {
      const int b = __builtin_ctzll(taken);
      taken &= taken - 1;
      const size_t i = w * 64 + static_cast<size_t>(b);
      // Updated per slot, so a hand-over cut short by limit resumes after the last slot it handed.
      nextSlot = i + 1;
      const auto& slot = *slots[i];
      const float value = slot.value.load(std::memory_order_relaxed);
      if (reaction) reaction({slot.index, slot.id, value, ((fromLoad >> b) & 1u) != 0});
      auto& list = subscribers[i];
      for (size_t s = 0; s < list.size(); ++s) {
        if (!list[s].callback) continue;
        // A copy runs: the callback may subscribe or unsubscribe, which can
        // move or clear the one in the list while it is running.
        const auto callback = list[s].callback;
        callback(value);
      }
    }
  }
  // Everything handed over: the next partial hand-over starts at the top.
  if (limit >= kEverything) nextSlot = 0;
  delivering = false;
  // Subscriptions dropped during the callbacks are erased only here, once no loop is walking the
  // lists.
  if (needsCompaction) {
    for (auto& list : subscribers)
      list.erase(std::remove_if(list.begin(), list.end(), [](const Subscriber& s) { return !s.callback; }),
                 list.end());
    needsCompaction = false;
  }
  return handed;
}

void ParameterMailbox::start(int intervalMs, juce::Component& shownWith) {
  shown = &shownWith;
  baseInterval = juce::jmax(1, intervalMs);
  timer = std::make_unique<ShownTimerFunction>(shownWith, [this] { tick(); });
  // Half a second without a change: five times less often.
  timer->slowDownWhenQuiet(5 * intervalMs, juce::jmax(1, 500 / juce::jmax(1, intervalMs)));
  timer->startTimer(intervalMs);
}

void ParameterMailbox::stop() { timer.reset(); }

void ParameterMailbox::tick() {
  constexpr int kLongestInterval = 200;
  constexpr int kFewest = 4;
  const double started = juce::Time::getMillisecondCounterHiRes();
  const int handed = handOver(tickLimit);
  const bool changes = handed != 0;
  if (tickWork) tickWork();
  const auto took = juce::roundToInt(juce::Time::getMillisecondCounterHiRes() - started);
  // Example with baseInterval 10: nothing handed resets the limit to everything. 40 handed in 25
  // ms, which is over 20, halves it to 20. Then 20 handed against a limit of 20 in 4 ms doubles it
  // to 40, or lifts it to everything once it reaches size().
  if (handed == 0)
    tickLimit = kEverything;
  else if (took > 2 * baseInterval)
    tickLimit = juce::jmax(kFewest, handed / 2);
  else if (handed >= tickLimit && 2 * took < baseInterval)
    tickLimit = tickLimit >= size() ? kEverything : 2 * tickLimit;
  // The interval stretches when a tick takes more than a quarter of the base interval: 10 ms
  // against 16 asks for 40, capped at 200. Otherwise it asks for 0.
  timer->stretchInterval(4 * took > baseInterval ? juce::jmin(kLongestInterval, 4 * took) : 0);
  timer->tickFoundWork(changes);
}

void ParameterMailbox::handleAsyncUpdate() {
  // A change made while the editor is hidden waits for it to show; while the
  // interval is stretched, the next tick hands it over.
  if (timer != nullptr && timer->isTimerRunning() && (!timer->isTicking() || timer->isStretched())) return;
  if (deliver() && timer != nullptr) timer->tickFoundWork(true);
}

int ParameterMailbox::indexOf(const juce::String& parameterID) const {
  for (const auto& slot : slots)
    if (slot->id == parameterID) return slot->index;
  return -1;
}

const juce::String& ParameterMailbox::idAt(int index) const { return slots[static_cast<size_t>(index)]->id; }

ParameterMailbox::Subscription ParameterMailbox::subscribe(const juce::String& parameterID,
                                                           std::function<void(float)> callback) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  Subscription s;
  const int index = indexOf(parameterID);
  // An unknown ID or an empty callback returns a Subscription with no owner, whose reset does
  // nothing.
  if (index < 0 || !callback) return s;
  s.owner = this;
  s.slot = index;
  s.key = nextKey++;
  subscribers[static_cast<size_t>(index)].push_back({s.key, std::move(callback)});
  return s;
}

void ParameterMailbox::unsubscribe(int slot, uint64_t key) {
  auto& list = subscribers[static_cast<size_t>(slot)];
  for (auto& s : list)
    if (s.key == key) {
      // Cleared now, removed after the hand-over that may be walking the list.
      s.callback = nullptr;
      needsCompaction = true;
    }
  // During a hand-over the cleared entry stays in place, and needsCompaction defers its removal to
  // the end of handOver.
  if (!delivering && needsCompaction) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const Subscriber& e) { return !e.callback; }),
               list.end());
    needsCompaction = false;
  }
}

ParameterMailbox::Subscription& ParameterMailbox::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    // Drops this handle's own registration first. other is left without an owner, so its reset
    // unsubscribes nothing.
    reset();
    owner = std::exchange(other.owner, nullptr);
    slot = other.slot;
    key = other.key;
  }
  return *this;
}

void ParameterMailbox::Subscription::reset() {
  if (owner != nullptr) owner->unsubscribe(slot, key);
  owner = nullptr;
}
