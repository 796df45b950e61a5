#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ShownTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Carries parameter changes from whatever thread makes them to the editor's
// message thread. Parameters change on host threads and, during lane
// playback, on the audio thread; there a listener must not post, allocate or
// lock. So each parameter has one slot: its listener only stores the value in
// an atomic and raises the parameter's dirty bit. On the message thread the
// mailbox hands every raised parameter, in parameter order, with its latest
// value, to the editor's reaction and then to the widgets that subscribed to
// it: at the next tick of its timer, or, for a change made on the message
// thread itself, on the next turn of the message loop. The timer ticks only
// while the editor shows; hidden, the raised bits wait (a parameter changed
// many times is one bit) and are handed over the moment it shows again.
// While nothing changes for a while it looks five times less often. When a
// hand-over takes more than a quarter of the interval (a storm of
// automation, a slow machine), the interval stretches to four times that, up
// to a fifth of a second, so the message thread, and a host that runs the
// plug-in's queue on its own, always get most of their time back; changes
// made meanwhile coalesce into the next hand-over. When one tick takes
// longer than two intervals (a slow or instrumented build), the next ones
// hand over half as many parameters each, going on where the last stopped,
// so no single turn of the loop holds the host's thread for long; the rest
// stay raised for the ticks after. A tick that finds nothing raised hands
// over everything again. The repaints a hand-over causes are the window's
// to pace (RepaintPacer).
//
// A widget that must follow a parameter subscribes once and keeps the token:
//
//   valueSubscription = editor.parameterMailbox()->subscribe(pid::ArpMode, [this](float v) { ... });
//
// The callback runs on the message thread only; destroying the token (with
// the widget) ends the subscription. Changes made while a state or preset is
// being loaded arrive marked `fromLoad`.
class ParameterMailbox : private juce::AsyncUpdater {
 public:
  struct Change {
    int index;                  // in the processor's parameter list
    const juce::String& id;
    float value;                // plain value
    bool fromLoad;              // set while a state or preset was being applied
  };
  using Reaction = std::function<void(const Change&)>;

  class Subscription {
   public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept;
    ~Subscription() { reset(); }
    void reset();
    bool isActive() const noexcept { return owner != nullptr; }

   private:
    friend class ParameterMailbox;
    ParameterMailbox* owner = nullptr;
    int slot = -1;
    uint64_t key = 0;
  };

  // Listens to every parameter of the tree's processor that has an ID.
  explicit ParameterMailbox(juce::AudioProcessorValueTreeState& tree);
  ~ParameterMailbox() override;

  void setReaction(Reaction r) { reaction = std::move(r); }
  // Runs after every timer tick, on the message thread.
  void setTickWork(std::function<void()> work) { tickWork = std::move(work); }

  [[nodiscard]] Subscription subscribe(const juce::String& parameterID, std::function<void(float)> callback);

  // Starts and stops the polling timer, which ticks while `shownWith` shows.
  void start(int intervalMs, juce::Component& shownWith);
  void stop();
  // Whether the timer ticks now (it waits while the editor is hidden).
  bool isTicking() const noexcept { return timer != nullptr && timer->isTicking(); }

  // Hands over everything raised so far; message thread. Returns whether
  // anything was raised.
  bool deliver() { return handOver(kEverything) != 0; }

  // A state or preset load is under way (any thread; may nest).
  void beginLoad() noexcept { loadDepth.fetch_add(1); }
  void endLoad() noexcept {
    int depth = loadDepth.load();
    while (depth > 0 && !loadDepth.compare_exchange_weak(depth, depth - 1)) {
    }
  }

  // A counter kept elsewhere (the processor's) that also marks a load under
  // way; it must outlive the mailbox.
  // Set while other threads may already store into the mailbox.
  void setExternalLoadFlag(const std::atomic<int>* flag) noexcept { externalLoadDepth.store(flag); }

  int indexOf(const juce::String& parameterID) const;
  int size() const noexcept { return static_cast<int>(slots.size()); }
  const juce::String& idAt(int index) const;

  // Called by the slots; public for tests that feed a change by hand.
  void store(int index, float value) noexcept;

 private:
  struct Slot;
  struct Subscriber {
    uint64_t key;
    std::function<void(float)> callback;
  };

  static constexpr int kEverything = 1 << 30;
  void handleAsyncUpdate() override;
  void tick();
  // Hands over at most `limit` raised parameters, going on after the last
  // one handed over; returns how many (-1 while a hand-over is under way).
  int handOver(int limit);
  void unsubscribe(int slot, uint64_t key);

  juce::AudioProcessorValueTreeState& tree;
  std::vector<std::unique_ptr<Slot>> slots;
  std::unique_ptr<std::atomic<uint64_t>[]> dirty;
  std::unique_ptr<std::atomic<uint64_t>[]> loaded;
  size_t words = 0;
  std::atomic<int> loadDepth{0};
  std::atomic<const std::atomic<int>*> externalLoadDepth{nullptr};
  // Taken at construction, which runs on the message thread, or, in a VST3
  // host on Linux, on the host's UI thread holding the message manager's lock
  // (that thread becomes the message thread once the view is attached).
  // JUCE's own test for the message thread takes a mutex, which the audio
  // thread must not.
  const juce::Thread::ThreadID messageThread;

  Reaction reaction;
  std::function<void()> tickWork;
  std::unique_ptr<ShownTimerFunction> timer;
  juce::Component::SafePointer<juce::Component> shown;
  int baseInterval = 1;
  int tickLimit = kEverything;
  size_t nextSlot = 0;
  std::vector<std::vector<Subscriber>> subscribers;
  uint64_t nextKey = 1;
  bool delivering = false;
  bool needsCompaction = false;

  JUCE_DECLARE_NON_COPYABLE(ParameterMailbox)
};
