// What the open editor costs while nobody touches it: the editor in a real
// window (run under Xvfb: scripts/xvfb-run.sh build/release/bench/editor_bench),
// the message loop running as in a host, for 10 s each
//   - idle, no audio;
//   - an audio thread rendering in real time, no notes;
//   - the same with lane playback on (two recorded lanes, transport playing);
//   - for scale, an empty window of the same size: what JUCE's window costs
//     by itself (on Linux its peer polls for paints at the display's rate).
// "editor_core_pct" is the process's CPU time over the wall time, less the
// audio thread's own CPU time (its thread clock), in percent of one core: the
// message thread and JUCE's timer thread, with everything the editor does.
// The X server's own work is not in it. Goal: idle at most 3 %.

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "PlayingTransport.h"
#include "TwoLaneFixture.h"
#include "editor/PluginEditor.h"
#include "editor/ShownTimer.h"
#include "processor/PluginProcessor.h"

namespace juce {
// The Linux message loop's single-step dispatch (juce_events).
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}  // namespace juce

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr int kMeasureMs = 10000;

double seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void set(PluginProcessor& p, const juce::String& id, float plain) {
  if (auto* parameter = p.getValueTreeState().getParameter(id))
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// The message loop as a host runs it: waits for work and dispatches it.
void runMessageLoop(int ms) {
  bool done = false;
  juce::Timer::callAfterDelay(ms, [&done] { done = true; });
  while (!done) juce::dispatchNextMessageOnSystemQueue(false);
}

enum Scenario { idle = 0, audioNoNotes = 1, lanePlayback = 2, emptyWindow = 3 };

struct Empty : juce::Component {
  void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};

void BM_EditorIdle(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    state.SkipWithError("needs a display: run under scripts/xvfb-run.sh");
    return;
  }
  const auto scenario = static_cast<Scenario>(state.range(0));

  PluginProcessor p;
  quorvextest::PlayingTransport head(kRate);
  head.playing = scenario == lanePlayback;
  p.setPlayHead(&head);
  p.setPlayConfigDetails(0, 2, kRate, kBlock);
  p.prepareToPlay(kRate, kBlock);
  if (scenario == lanePlayback) {
    quorvextest::loadTwoLanes(p);
    set(p, "Global Autom Active", 1.0f);
  }
  std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditorIfNeeded());
  Empty empty;
  juce::Component* window = editor.get();
  if (scenario == emptyWindow) {
    empty.setSize(editor->getWidth(), editor->getHeight());
    window = &empty;
  }
  window->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
  window->setVisible(true);
  if (scenario == lanePlayback) {
    // The editor's reactions to the lanes: the recorded widgets show it.
    if (auto* ours = dynamic_cast<PluginEditor*>(editor.get())) ours->onPresetChanged();
  }

  std::atomic<bool> stop{false};
  std::unique_ptr<std::thread> audio;
  if (scenario == audioNoNotes || scenario == lanePlayback) {
    audio = std::make_unique<std::thread>([&] {
      juce::AudioBuffer<float> buffer(2, kBlock);
      juce::MidiBuffer midi;
      auto next = std::chrono::steady_clock::now();
      while (!stop.load()) {
        p.processBlock(buffer, midi);
        head.samples += kBlock;
        next += std::chrono::microseconds(static_cast<int>(1e6 * kBlock / kRate));
        std::this_thread::sleep_until(next);
      }
    });
  }
  clockid_t audioClock{};
  if (audio != nullptr) pthread_getcpuclockid(audio->native_handle(), &audioClock);

  // The first paints and the start-up timers are not idle.
  runMessageLoop(1500);

  for (auto _ : state) {
    const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double audio0 = audio != nullptr ? seconds(audioClock) : 0.0;
    const auto ticks0 = ShownTimer::tickCount();
    runMessageLoop(kMeasureMs);
    const double audio1 = audio != nullptr ? seconds(audioClock) : 0.0;
    const double wall1 = seconds(CLOCK_MONOTONIC), cpu1 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double wall = wall1 - wall0;
    state.counters["editor_core_pct"] = 100.0 * ((cpu1 - cpu0) - (audio1 - audio0)) / wall;
    state.counters["audio_core_pct"] = 100.0 * (audio1 - audio0) / wall;
    state.counters["timer_ticks_per_s"] = static_cast<double>(ShownTimer::tickCount() - ticks0) / wall;
    if (std::getenv("QUORVEX_BENCH_THREADS") != nullptr) {
      for (const auto& task : juce::File("/proc/self/task").findChildFiles(juce::File::findDirectories, false)) {
        const auto stat = task.getChildFile("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens(stat.fromLastOccurrenceOf(")", false, false), " ", "");
        std::fprintf(stderr, "%s %s utime=%s stime=%s\n", task.getFileName().toRawUTF8(),
                     stat.fromFirstOccurrenceOf("(", false, false).upToFirstOccurrenceOf(")", false, false).toRawUTF8(),
                     fields[12].toRawUTF8(), fields[13].toRawUTF8());
      }
    }
  }

  stop = true;
  if (audio != nullptr) audio->join();
  window->removeFromDesktop();
  p.editorBeingDeleted(editor.get());
  editor.reset();
  p.setPlayHead(nullptr);
  p.releaseResources();
}

BENCHMARK(BM_EditorIdle)
    ->ArgName("scenario")
    ->DenseRange(idle, emptyWindow)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
