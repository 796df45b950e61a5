// The plug-in loaded and unloaded many times in one host process, the way a
// validator runs its checks: each cycle loads the built VST3, opens its editor
// in a host window (the plug-in attaches to the host's run loop, as on every
// Linux VST3 host), closes it, fuzzes parameters from two host threads while
// audio renders, and unloads it. Some cycles keep the previous instance alive
// meanwhile, some let the plug-in's framework shut down completely before the
// next load, some unload from a posted message. After every close and unload
// the host's event loop must watch only its own descriptors again, and once
// no instance is left no thread of the plug-in may remain. Needs a display:
// the ctest entry host_lifecycle runs it under Xvfb, scripts/test.sh and
// scripts/tsan.sh again under AddressSanitizer and ThreadSanitizer.
//
// A view is never closed and its instance unloaded in one turn of the host's
// loop here: JUCE 7.0.5's own Linux hosting copies the callbacks of every
// ready descriptor before calling them, so a plug-in descriptor that was ready
// in that turn is still called after the view went, into the host's run loop
// that the unload freed. That fault is the host's; validators built on JUCE's
// hosting meet it when they close and unload back to back.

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

#include "HostSupport.h"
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
constexpr int kLimitSeconds = 360;

// Loads from a description taken once: describing the bundle builds an
// instance of its own, which would double every cycle's cost.
std::unique_ptr<juce::AudioPluginInstance> loadDescribed(const juce::PluginDescription& description) {
  juce::AudioPluginFormatManager manager;
  manager.addFormat(new juce::VST3PluginFormat());
  juce::String error;
  auto instance = manager.createPluginInstance(description, kRate, kBlock, error);
  EXPECT_TRUE(instance != nullptr) << error;
  return instance;
}

bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

void pumpFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Stops a run that no longer makes progress, naming the cycle, so a hang
// shows where every thread stood instead of running into the ctest timeout.
class Watchdog {
 public:
  explicit Watchdog(int seconds) {
    thread = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex);
      if (!woken.wait_for(lock, std::chrono::seconds(seconds), [this] { return done; })) {
        std::fprintf(stderr, "HostLifecycle: cycle %d did not finish within %d s\n", cycle.load(), seconds);
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    woken.notify_all();
    thread.join();
  }
  std::atomic<int> cycle{-1};

 private:
  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  std::thread thread;
};

// The host's audio thread: chords, and random values for random parameters
// before each block, which the hosting hands to the plug-in inside process.
void renderWithChanges(juce::AudioPluginInstance& p, unsigned seed, RenderCheck& check) {
  quorvextest::PlayingTransport transport{kRate};
  p.setPlayHead(&transport);
  const auto parameters = ourParameters(p);
  std::minstd_rand random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int n = 0; n < kFuzzBlocks; ++n) {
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  p.setPlayHead(nullptr);
}

// A validator's fuzzing from its own thread: random values, each read back
// as text, as hosts show them.
void fuzzFromHostThread(juce::AudioPluginInstance& p, unsigned seed) {
  const auto parameters = ourParameters(p);
  std::minstd_rand random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int round = 0; round < kHostFuzzRounds; ++round) {
    auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
    parameter->setValueNotifyingHost(unit(random));
    if (round % 8 == 0) (void)parameter->getText(parameter->getValue(), 64);
    if (round % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The descriptors the host's event loop watches: its own, and the plug-in's
// while the plug-in's view is attached to the host's run loop.
std::vector<int> hostWatchedDescriptors() {
  auto fds = juce::LinuxEventLoopInternal::getRegisteredFds();
  std::sort(fds.begin(), fds.end());
  return fds;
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
};

Cycle cycleKind(int cycle) {
  return {cycle % 3 == 1, cycle % 4 == 2, cycle % 5 == 3};
}

}  // namespace

TEST(HostLifecycle, LoadOpenFuzzAndUnloadFiftyTimesInOneProcess) {
  if (!haveDisplay()) GTEST_SKIP() << "needs a display (scripts/xvfb-run.sh)";
  Watchdog watchdog(kLimitSeconds);
  const auto description = describe();
  ASSERT_TRUE(description.name.isNotEmpty()) << "no plug-in in " << QUORVEX_VST3_BUNDLE;
  std::unique_ptr<juce::AudioPluginInstance> previous;
  RenderCheck allAudio;
  std::vector<int> hostOwnDescriptors;  // the host's own, known after the first close
  juce::StringArray threadsWithoutPlugin;  // the host's own, known after the first unload
  for (int cycle = 0; cycle < kLifecycles; ++cycle) {
    SCOPED_TRACE(cycle);
    watchdog.cycle = cycle;
    const auto kind = cycleKind(cycle);
    auto plugin = loadDescribed(description);
    ASSERT_NE(plugin, nullptr);
    auto& p = *plugin;
    p.prepareToPlay(kRate, kBlock);

    const auto watchedBefore = hostWatchedDescriptors();
    std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
    ASSERT_NE(editor, nullptr);
    editor->addToDesktop(0);
    editor->setVisible(true);
    pumpFor(20 + 10 * (cycle % 4));
    // Attached, the plug-in hands its descriptors to the host's run loop.
    EXPECT_GT(hostWatchedDescriptors().size(), watchedBefore.size());
    const auto closeEditor = [&] {
      editor.reset();
      pumpFor(10);
      if (hostOwnDescriptors.empty()) hostOwnDescriptors = hostWatchedDescriptors();
      EXPECT_EQ(hostWatchedDescriptors(), hostOwnDescriptors) << "the closed view left descriptors in the host's run loop";
    };
    if (!kind.fuzzWithEditorOpen) closeEditor();

    {
      RenderCheck check;
      std::atomic<bool> finished{false};
      std::thread audio([&] { renderWithChanges(p, 100u + static_cast<unsigned>(cycle), check); });
      std::thread host([&] {
        fuzzFromHostThread(p, 200u + static_cast<unsigned>(cycle));
        finished = true;
      });
      // The host's UI thread goes on meanwhile: its timer hands the values
      // to the plug-in's controller.
      while (!finished.load()) pumpFor(5);
      host.join();
      audio.join();
      EXPECT_TRUE(check.finite);
      allAudio.peak = juce::jmax(allAudio.peak, check.peak);
    }

    if (editor != nullptr) closeEditor();
    p.releaseResources();

    if (!kind.keepPreviousInstance) previous.reset();
    if (kind.unloadFromMessage) {
      auto* posted = plugin.release();
      juce::MessageManager::callAsync([posted] { delete posted; });
      pumpFor(20);
    } else if (kind.keepPreviousInstance) {
      previous = std::move(plugin);
    } else {
      plugin.reset();
    }
    pumpFor(5 * (cycle % 3));
    EXPECT_EQ(hostWatchedDescriptors(), hostOwnDescriptors) << "an unloaded instance left descriptors in the host's run loop";
    if (previous == nullptr) {
      // No instance left: the plug-in's framework has shut down and none of
      // its threads may outlive it.
      if (threadsWithoutPlugin.isEmpty()) {
        pumpFor(200);
        threadsWithoutPlugin = threadNames();
      }
      const auto names = threadNamesOnceSettled(threadsWithoutPlugin.size());
      EXPECT_LE(names.size(), threadsWithoutPlugin.size())
          << "threads now: " << names.joinIntoString(", ") << "; with no instance at first: "
          << threadsWithoutPlugin.joinIntoString(", ");
    }
  }
  previous.reset();
  pumpFor(50);
  EXPECT_GT(allAudio.peak, 1e-3f) << "the instances played nothing";
}
