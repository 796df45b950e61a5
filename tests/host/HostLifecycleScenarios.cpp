// The plug-in loaded and unloaded many times in one host process, the way a
// validator runs its checks: each cycle loads the built VST3, opens its editor
// in a host window (the plug-in attaches to the host's run loop, as on every
// Linux VST3 host), fuzzes parameters from two host threads while audio
// renders, closes the editor and unloads it. Some cycles keep the previous
// instance alive meanwhile, some let the plug-in's framework shut down
// completely before the next load, some unload from a posted message, and
// some close the view and unload in that one message while a descriptor of
// the plug-in is ready in the same turn of the host's event loop, the instance
// freed in the turns right after. After every close and unload the host's
// event loop must watch only its own descriptors again, and once no instance
// is left no thread of the plug-in may remain. Needs a display: the ctest
// entry host_lifecycle runs it under Xvfb, scripts/test.sh and scripts/tsan.sh
// again under AddressSanitizer and ThreadSanitizer.
//
// JUCE 7.0.5's Linux event loop copies the callbacks of every ready
// descriptor before it calls any of them. The plug-in's descriptors are
// watched through the VST3 hosting's run loop, which the instances and their
// views share and which goes with the last of them: freed inside a turn, it
// would still be called by a plug-in descriptor's copied callback of that
// turn (juce_linux_Messaging.cpp, InternalRunLoop::dispatchPendingEvents;
// juce_VST3PluginFormat.cpp, RunLoop::registerEventHandler). So this host,
// like any host built on JUCE's hosting must, frees an instance that a
// message unloaded together with its view only once that turn is over; an
// instance whose view closed in an earlier turn goes inside the message. The
// disabled test at the end shows the crash otherwise.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <poll.h>

#include "HostRounds.h"
#include "PlayingTransport.h"

#include <juce_events/native/juce_linux_EventLoopInternal.h>

using namespace quorvexhost;

namespace {

constexpr int kLifecycles = 50;
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
// Fixed work per cycle rather than a time: the same cycles run under the
// sanitizers, only slower.
constexpr int kFuzzBlocks = 24;
constexpr int kFuzzChangesPerBlock = 4;
constexpr int kHostFuzzRounds = 120;
// A cycle that takes longer than this has hung; the whole run is bounded by
// its ctest timeout or the sanitizer stage's budget.
constexpr int kCycleLimitSeconds = 60;

// Fifty cycles; QUORVEX_LIFECYCLES asks for fewer (ThreadSanitizer runs a
// share of them in its fixed time). Every kind of cycle comes round within
// the first ten.
int lifecycleCount() {
  const char* asked = std::getenv("QUORVEX_LIFECYCLES");
  return asked != nullptr && *asked != 0 ? juce::jlimit(10, kLifecycles, std::atoi(asked)) : kLifecycles;
}

// The host's audio thread: chords, and random values for random parameters
// before each block, which the hosting hands to the plug-in inside process,
// until the host stops it (after at least kFuzzBlocks blocks).
void renderWithChanges(juce::AudioPluginInstance& p, unsigned seed, RenderCheck& check,
                       const std::atomic<bool>& stop, std::atomic<int>& blocks) {
  quorvextest::PlayingTransport transport{kRate};
  p.setPlayHead(&transport);
  const auto parameters = ourParameters(p);
  std::minstd_rand random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int n = 0; !stop.load(); ++n) {
    midi.clear();
    if (n % 12 == 0)
      for (int note : {48, 55, 64}) midi.addEvent(juce::MidiMessage::noteOn(1, note + n % 5, 0.8f), 3);
    if (n % 12 == 9) midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    for (int c = 0; c < kFuzzChangesPerBlock; ++c)
      parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))]->setValue(unit(random));
    buffer.clear();
    p.processBlock(buffer, midi);
    check.scan(buffer);
    transport.samples += kBlock;
    blocks.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  p.setPlayHead(nullptr);
}

// A validator's fuzzing from its own thread: random values, each read back
// as text, as hosts show them, until the host stops it.
void fuzzFromHostThread(juce::AudioPluginInstance& p, unsigned seed, const std::atomic<bool>& stop,
                        std::atomic<int>& rounds) {
  const auto parameters = ourParameters(p);
  std::minstd_rand random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; !stop.load(); ++round) {
    auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
    parameter->setValueNotifyingHost(unit(random));
    if (round % 8 == 0) (void)parameter->getText(parameter->getValue(), 64);
    if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rounds.fetch_add(1);
  }
}

// Instances that a message of the host's event loop unloaded together with
// their view; freed by the host between turns (see above).
class UnloadedInTurn {
 public:
  void add(std::unique_ptr<juce::AudioPluginInstance> instance) { instances.push_back(std::move(instance)); }
  void freeAll() { instances.clear(); }
  bool empty() const { return instances.empty(); }

 private:
  std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances;
};

// The descriptors the host's event loop watches: its own, and the plug-in's
// while the plug-in's view is attached to the host's run loop.
std::vector<int> hostWatchedDescriptors() {
  auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
  std::sort(fds.begin(), fds.end());
  return fds;
}

// Waits, without reading, until one of the descriptors is ready to read, so
// that the next turn of the host's event loop calls the plug-in back too.
bool waitUntilReadable(const std::vector<int>& fds, int ms) {
  std::vector<pollfd> polled;
  for (int fd : fds) polled.push_back({fd, POLLIN, 0});
  return !polled.empty() && poll(polled.data(), polled.size(), ms) > 0;
}

// The names of this process's threads (the host's and any the plug-in
// started).
juce::StringArray threadNames() {
  juce::StringArray names;
  for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false))
    names.add(task.getChildFile("comm").loadFileAsString().trim());
  names.sort(false);
  return names;
}

// A stopped thread may still be listed for a moment after JUCE saw it end.
juce::StringArray threadNamesOnceSettled(int expectedCount) {
  auto names = threadNames();
  for (int waited = 0; names.size() > expectedCount && waited < 2000; waited += 20) {
    pumpFor(20);
    names = threadNames();
  }
  return names;
}

struct Cycle {
  bool fuzzWithEditorOpen;    // the editor stays open while the fuzz runs
  bool keepPreviousInstance;  // an older instance lives on until this one goes
  bool unloadFromMessage;     // the unload comes from a posted message
  bool closeWithUnload;       // that message closes the view too, the last instance
};

Cycle cycleKind(int cycle) {
  const bool closeWithUnload = cycle % 5 == 4;
  return {cycle % 3 == 1 || closeWithUnload, cycle % 4 == 2 && !closeWithUnload, cycle % 5 >= 3, closeWithUnload};
}

}  // namespace

TEST(HostLifecycle, LoadOpenFuzzAndUnloadFiftyTimesInOneProcess) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  RoundWatchdog watchdog("HostLifecycle", kCycleLimitSeconds);
  const auto description = describe();
  ASSERT_TRUE(description.name.isNotEmpty()) << "no plug-in in " << QUORVEX_VST3_BUNDLE;
  std::unique_ptr<juce::AudioPluginInstance> previous;
  UnloadedInTurn unloaded;
  RenderCheck allAudio;
  std::vector<int> hostOwnDescriptors;  // the host's own, known after the first close
  juce::StringArray threadsWithoutPlugin;  // the host's own, known after the first unload
  int closedWithPluginReady = 0;
  const int cycles = lifecycleCount();
  const auto pump = [&](int ms) {
    pumpFor(ms);
    unloaded.freeAll();
  };
  for (int cycle = 0; cycle < cycles; ++cycle) {
    SCOPED_TRACE(cycle);
    watchdog.at(cycle, "load, edit, fuzz and unload");
    const auto kind = cycleKind(cycle);
    auto plugin = loadDescribed(description, kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    auto& p = *plugin;
    p.prepareToPlay(kRate, kBlock);

    const auto watchedBefore = hostWatchedDescriptors();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    pump(20 + 10 * (cycle % 4));
    // Attached, the plug-in hands its descriptors to the host's run loop.
    const auto watchedWithView = hostWatchedDescriptors();
    EXPECT_GT(watchedWithView.size(), watchedBefore.size());
    const auto checkOnlyHostDescriptors = [&](const char* what) {
      if (hostOwnDescriptors.empty()) hostOwnDescriptors = hostWatchedDescriptors();
      EXPECT_EQ(hostWatchedDescriptors(), hostOwnDescriptors) << what;
    };
    const auto closeEditor = [&] {
      editor.reset();
      pump(10);
      checkOnlyHostDescriptors("the closed view left descriptors in the host's run loop");
    };
    if (!kind.fuzzWithEditorOpen) closeEditor();

    RenderCheck check;
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, rounds{0};
    std::atomic<int> blocksDone{0}, roundsDone{0};
    std::thread audio([&] {
      renderWithChanges(p, 100u + static_cast<unsigned>(cycle), check, stop, blocks);
      blocksDone = 1;
    });
    std::thread host([&] {
      fuzzFromHostThread(p, 200u + static_cast<unsigned>(cycle), stop, rounds);
      roundsDone = 1;
    });
    // The host's UI thread goes on meanwhile: its timer hands the values to
    // the plug-in's controller.
    while (blocks.load() < kFuzzBlocks || rounds.load() < kHostFuzzRounds) pump(5);
    stop = true;
    // The fuzzing thread reads texts under the host's message-manager lock:
    // the UI thread goes on until both threads are done.
    while (blocksDone.load() + roundsDone.load() < 2) pump(1);
    host.join();
    audio.join();
    EXPECT_TRUE(check.finite);
    allAudio.peak = juce::jmax(allAudio.peak, check.peak);

    if (!kind.closeWithUnload) {
      if (editor != nullptr) closeEditor();
      p.releaseResources();
    }
    if (!kind.keepPreviousInstance) previous.reset();
    if (kind.unloadFromMessage) {
      auto* posted = plugin.release();
      auto* view = editor.release();
      juce::MessageManager::callAsync([posted, view, &unloaded] {
        std::unique_ptr<juce::AudioPluginInstance> instance(posted);
        if (view == nullptr) return;  // freed here, inside the turn
        delete view;
        unloaded.add(std::move(instance));
      });
      if (kind.closeWithUnload) {
        // The plug-in's descriptors are the ones the view added: one of them
        // ready now means the turn that runs the message calls the plug-in
        // back after it.
        std::vector<int> pluginDescriptors;
        std::set_difference(watchedWithView.begin(), watchedWithView.end(), watchedBefore.begin(),
                            watchedBefore.end(), std::back_inserter(pluginDescriptors));
        if (waitUntilReadable(pluginDescriptors, 1000)) ++closedWithPluginReady;
        // Freed in the turns right after the one that ran the message.
        for (int waited = 0; unloaded.empty() && waited < 2000; ++waited) pumpFor(1);
        EXPECT_FALSE(unloaded.empty()) << "the unloading message never ran";
        unloaded.freeAll();
      }
      pump(20);
    } else if (kind.keepPreviousInstance) {
      previous = std::move(plugin);
    } else {
      plugin.reset();
    }
    pump(5 * (cycle % 3));
    checkOnlyHostDescriptors("an unloaded instance left descriptors in the host's run loop");
    if (previous == nullptr) {
      // No instance left: the plug-in's framework has shut down and none of
      // its threads may outlive it.
      if (threadsWithoutPlugin.isEmpty()) {
        pump(200);
        threadsWithoutPlugin = threadNames();
      }
      const auto names = threadNamesOnceSettled(threadsWithoutPlugin.size());
      EXPECT_LE(names.size(), threadsWithoutPlugin.size())
          << "threads now: " << names.joinIntoString(", ") << "; with no instance at first: "
          << threadsWithoutPlugin.joinIntoString(", ");
    }
  }
  previous.reset();
  pump(50);
  EXPECT_GT(allAudio.peak, 1e-3f) << "the instances played nothing";
  // Most close-and-unload messages must have met a ready plug-in descriptor,
  // or the case they stand for was not run.
  EXPECT_GE(closedWithPluginReady, cycles / 5 - 2);
}

// Not a test of ours: it shows the fault in JUCE 7.0.5's Linux hosting that
// the host above steps around, and fails (under AddressSanitizer, a
// heap-use-after-free in the hosting's run loop) for that reason. A message
// closes the view and frees the last instance in a turn of the host's event
// loop in which a plug-in descriptor is ready too; the copied callback of that
// descriptor then runs on the freed run loop. Run it by hand:
//   scripts/xvfb-run.sh .../quorvex_host_tests --gtest_also_run_disabled_tests
//       --gtest_filter=HostLifecycle.DISABLED_*
TEST(HostLifecycle, DISABLED_JuceHostingFreesItsRunLoopInsideATurn) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  const auto description = describe();
  for (int attempt = 0; attempt < 5; ++attempt) {
    auto plugin = loadDescribed(description, kRate, kBlock);
    ASSERT_NE(plugin, nullptr);
    const auto watchedBefore = hostWatchedDescriptors();
    std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    pumpFor(100);
    const auto watchedWithView = hostWatchedDescriptors();
    std::vector<int> pluginDescriptors;
    std::set_difference(watchedWithView.begin(), watchedWithView.end(), watchedBefore.begin(),
                        watchedBefore.end(), std::back_inserter(pluginDescriptors));
    auto* posted = plugin.release();
    auto* view = editor.release();
    juce::MessageManager::callAsync([posted, view] {
      delete view;
      delete posted;
    });
    const bool ready = waitUntilReadable(pluginDescriptors, 1000);
    std::fprintf(stderr, "attempt %d: plug-in descriptor ready in the unloading turn: %s\n", attempt,
                 ready ? "yes" : "no");
    pumpFor(50);
  }
}
