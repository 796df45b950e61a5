#pragma once

// A host under a storm of automation, for the host tests and benchmarks: an
// audio thread that renders chords and sets parameters right before each
// block, a thread of the host's own that sets parameters as fast as it can,
// and the host's own 20 ms timer, which records how long each of its waits
// took on the wall clock and on the message thread's CPU clock.

#include <juce_audio_processors/juce_audio_processors.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "HostPlugin.h"
#include "PlayingTransport.h"

namespace quorvexhost {

constexpr double kStormRate = 48000.0;
constexpr int kStormBlock = 256;
// The full storm: ten thousand changes a second from the host's thread and
// eight per block inside process.
constexpr int kFullChangesPerBlock = 8;
constexpr int kFullHostChangesPerMs = 10;

// A host's audio callback on its own thread: chords coming and going and,
// when asked, random values for random parameters set right before each
// block, which the VST3 hosting hands to the plug-in as parameter changes
// inside process.
class AudioThread {
 public:
  AudioThread(juce::AudioPluginInstance& plugin, bool parameterChanges, unsigned seed, int changesPerBlock)
      : p(plugin), changes(parameterChanges ? changesPerBlock : 0), random(seed) {
    p.setPlayHead(&transport);
    p.prepareToPlay(kStormRate, kStormBlock);
    parameters = ourParameters(p);
    thread = std::thread([this] { run(); });
  }
  ~AudioThread() { stop(); }

  void stop() {
    if (!thread.joinable()) return;
    stopping = true;
    thread.join();
    p.releaseResources();
    p.setPlayHead(nullptr);
  }

  long changesMade() const { return changeCount.load(); }
  // No more parameter changes; audio goes on (any thread).
  void calmDown() { calm = true; }
  RenderCheck check;
  std::atomic<long> blocks{0};

 private:
  void run() {
    juce::AudioBuffer<float> buffer(2, kStormBlock);
    juce::MidiBuffer midi;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (long n = 0; !stopping.load(); ++n) {
      midi.clear();
      if (n % 24 == 0)
        for (int note : {48, 55, 64})
          midi.addEvent(juce::MidiMessage::noteOn(1, note + static_cast<int>(n / 24 % 5), 0.8f), 5);
      if (n % 24 == 18) midi.addEvent(juce::MidiMessage::allNotesOff(1), 0);
      const int changesNow = calm.load(std::memory_order_relaxed) ? 0 : changes;
      for (int c = 0; c < changesNow; ++c) {
        auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
        parameter->setValue(unit(random));
        changeCount.fetch_add(1, std::memory_order_relaxed);
      }
      buffer.clear();
      p.processBlock(buffer, midi);
      check.scan(buffer);
      transport.samples += kStormBlock;
      blocks.fetch_add(1, std::memory_order_relaxed);
      // Near real time: the message thread gets its share on two cores.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  juce::AudioPluginInstance& p;
  const int changes;
  std::minstd_rand random;
  quorvextest::PlayingTransport transport{kStormRate};
  juce::Array<juce::AudioProcessorParameter*> parameters;
  std::atomic<bool> stopping{false}, calm{false};
  std::atomic<long> changeCount{0};
  std::thread thread;
};

// Host automation from a thread of the host's own.
class ParameterStorm {
 public:
  ParameterStorm(juce::AudioPluginInstance& p, unsigned seed, int changesPerMs)
      : parameters(ourParameters(p)), random(seed) {
    thread = std::thread([this, changesPerMs] {
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      while (!stopping.load()) {
        for (int c = 0; c < changesPerMs; ++c) {
          auto* parameter = parameters[static_cast<int>(random() % static_cast<unsigned>(parameters.size()))];
          parameter->setValueNotifyingHost(unit(random));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~ParameterStorm() { stop(); }
  void stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
  }

 private:
  juce::Array<juce::AudioProcessorParameter*> parameters;
  std::minstd_rand random;
  std::atomic<bool> stopping{false};
  std::thread thread;
};

// The calling thread's CPU time: what it ran, not what it waited for.
inline double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

struct Percentiles {
  double p50 = 0, p99 = 0, max = 0;
};
inline Percentiles percentiles(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  const auto at = [&v](double q) { return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))]; };
  return {at(0.5), at(0.99), v.back()};
}

// The host's own timer on its message thread: every tick records how long
// the wait since the last one took, on the wall clock and on the thread's
// CPU clock (the plug-in's callbacks that ran on the host's thread in
// between, and the host's own small share). Message thread only, but for
// `sinceLastTick`, which a watchdog may read from any thread.
class HostTurns : private juce::Timer {
 public:
  using Clock = std::chrono::steady_clock;
  explicit HostTurns(int intervalMs = 20) {
    wallMs.reserve(8192);
    cpuMs.reserve(8192);
    lastTick = Clock::now().time_since_epoch().count();
    lastCpu = threadCpuMs();
    startTimer(intervalMs);
  }
  ~HostTurns() override { stopTimer(); }
  void stop() { stopTimer(); }

  Clock::duration sinceLastTick() const { return Clock::now() - Clock::time_point(Clock::duration(lastTick.load())); }

  std::vector<double> wallMs, cpuMs;

 private:
  void timerCallback() override {
    const auto now = Clock::now().time_since_epoch().count();
    const double cpu = threadCpuMs();
    wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::duration(now - lastTick.load())).count());
    cpuMs.push_back(cpu - lastCpu);
    lastCpu = cpu;
    lastTick = now;
  }
  std::atomic<Clock::rep> lastTick{0};
  double lastCpu = 0.0;
};

// Watches the host's timer from a thread of its own while a storm runs: if it
// stands still longer than `limit` (the plug-in's queue keeps the host's
// thread), the storm calms down, so the run ends instead of hanging.
class StormGuard {
 public:
  StormGuard(const HostTurns& turns, AudioThread& audio, ParameterStorm& storm, std::chrono::milliseconds limit) {
    thread = std::thread([this, &turns, &audio, &storm, limit] {
      while (!over.load()) {
        if (turns.sinceLastTick() > limit) {
          stalled = true;
          audio.calmDown();
          storm.stop();
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~StormGuard() { stop(); }
  void stop() {
    over = true;
    if (thread.joinable()) thread.join();
  }
  bool hasStalled() const { return stalled.load(); }

 private:
  std::atomic<bool> over{false}, stalled{false};
  std::thread thread;
};

}  // namespace quorvexhost
