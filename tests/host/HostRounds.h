#pragma once

// What the host's many-instance scenarios share: loading from a description
// taken once, the host's UI thread turning, and a watchdog that names where a
// run stopped making progress.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "HostSupport.h"

namespace quorvexhost {

// Describing the bundle builds an instance of its own, which would double
// every round's cost: rounds load from one description.
inline std::unique_ptr<juce::AudioPluginInstance> loadDescribed(const juce::PluginDescription& description, double rate,
                                                                int block) {
  juce::AudioPluginFormatManager manager;
  manager.addFormat(new juce::VST3PluginFormat());
  juce::String error;
  auto instance = manager.createPluginInstance(description, rate, block, error);
  EXPECT_TRUE(instance != nullptr) << error;
  return instance;
}

inline bool haveDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != 0;
}

inline void pumpFor(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// Stops a run that makes no progress for `seconds`, naming the round and its
// step, so a hang shows where every thread stood instead of running into the
// ctest timeout.
class RoundWatchdog {
 public:
  RoundWatchdog(const char* scenario, int seconds) {
    thread = std::thread([this, scenario, seconds] {
      std::unique_lock<std::mutex> lock(mutex);
      while (!done) {
        const int seen = progress.load();
        if (woken.wait_for(lock, std::chrono::seconds(seconds), [&] { return done || progress.load() != seen; }))
          continue;
        std::fprintf(stderr, "%s: round %d hung in \"%s\" for %d s\n", scenario, round.load(), step.load(), seconds);
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~RoundWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    woken.notify_all();
    thread.join();
  }
  void at(int r, const char* s) {
    round = r;
    step = s;
    progress.fetch_add(1);
  }

 private:
  std::atomic<int> round{-1};
  std::atomic<const char*> step{""};
  std::atomic<int> progress{0};
  std::mutex mutex;
  std::condition_variable woken;
  bool done = false;
  std::thread thread;
};

}  // namespace quorvexhost
