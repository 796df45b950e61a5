// What a host's message thread waits for while the plug-in's editor shows a
// storm of automation: the built VST3 loaded through JUCE's VST3 hosting,
// its editor in a real window (run under Xvfb:
//   scripts/xvfb-run.sh build/release/bench/host_storm_bench
// and pinned to two cores with `taskset -c 0,1` for the small machine), ten
// thousand parameter changes a second from a host thread and eight per block
// inside process, for 10 s at the default and the largest editor size. The
// host's 20 ms timer records each of its waits: on the wall clock (what a
// user sees of the host: "wait_*_ms"; goal p99 under 50 ms, max under 250 ms
// on a quiet machine) and on the message thread's CPU clock ("cpu_*_ms": the
// plug-in's own work in each turn, whatever else the machine does).
//
// QUORVEX_BENCH_VST3=<bundle> measures another build of the plug-in (an
// older one, for a before-and-after).

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

#include "HostStorm.h"

namespace {

using namespace quorvexhost;

constexpr int kMeasureMs = 10000;

juce::String bundle() {
  if (const char* other = std::getenv("QUORVEX_BENCH_VST3"); other != nullptr && *other != 0) return other;
  return QUORVEX_VST3_BUNDLE;
}

void report(benchmark::State& state, const char* what, const std::vector<double>& values) {
  const auto p = percentiles(values);
  state.counters[std::string(what) + "_p50_ms"] = p.p50;
  state.counters[std::string(what) + "_p99_ms"] = p.p99;
  state.counters[std::string(what) + "_max_ms"] = p.max;
}

void BM_HostStorm(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    state.SkipWithError("needs a display: run under scripts/xvfb-run.sh");
    return;
  }
  juce::String error;
  auto plugin = openPlugin(bundle(), kStormRate, kStormBlock, error);
  if (plugin == nullptr) {
    state.SkipWithError(error.toRawUTF8());
    return;
  }
  std::unique_ptr<juce::AudioProcessorEditor> editor(plugin->createEditorIfNeeded());
  editor->addToDesktop(0);
  editor->setVisible(true);
  editor->setSize(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  juce::MessageManager::getInstance()->runDispatchLoopUntil(500);

  for (auto _ : state) {
    HostTurns turns;
    {
      AudioThread audio(*plugin, true, 10, kFullChangesPerBlock);
      ParameterStorm storm(*plugin, 20, kFullHostChangesPerMs);
      StormGuard guard(turns, audio, storm, std::chrono::seconds(5));
      juce::MessageManager::getInstance()->runDispatchLoopUntil(kMeasureMs);
      guard.stop();
      turns.stop();
      state.counters["stalled"] = guard.hasStalled() ? 1.0 : 0.0;
    }
    report(state, "wait", turns.wallMs);
    report(state, "cpu", turns.cpuMs);
    state.counters["host_ticks"] = static_cast<double>(turns.wallMs.size());
  }
  state.counters["width"] = editor->getWidth();
  editor.reset();
  juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
}

}  // namespace

BENCHMARK(BM_HostStorm)
    ->ArgNames({"w", "h"})
    ->Args({1126, 790})
    ->Args({2252, 1580})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
