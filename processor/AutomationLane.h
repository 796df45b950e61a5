#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// One recorded automation lane: 256 plain parameter values per bar, room for 4 bars.
struct AutomationLane {
  static constexpr int kMaxSteps = 1024;

  juce::String parameterID;                    // empty while the lane is unused
  std::atomic<float>* sourceValue = nullptr;   // the control's own parameter
  std::atomic<float>* twinValue = nullptr;     // its "Aut-" twin, null when it has none
  bool hasData = false;
  bool recording = false;
  uint32_t recordedSteps = 0;
  float outputValue = 0.0f;
  bool justLoaded = false;
  // Last, so that the fields every block reads share the lane's first cache line.
  std::array<float, kMaxSteps> values{};
};
