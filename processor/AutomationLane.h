#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// A lane's recorded steps, kept in storage outside the lane: the render reads
// the per-block fields of every lane each block, and with 4 KB of steps inside
// each lane those fields sat on a page apiece. The steps belong to one lane
// for the life of their store, so the view is neither copied nor re-seated;
// copy() takes the values out when a copy is what is wanted.
class LaneSteps {
 public:
  static constexpr std::size_t kCount = 1024;
  using Array = std::array<float, kCount>;

  LaneSteps() = default;
  LaneSteps(const LaneSteps&) = delete;
  LaneSteps& operator=(const LaneSteps&) = delete;

  void bind(Array& storage) noexcept { steps_ = storage.data(); }

  LaneSteps& operator=(const Array& values) noexcept {
    std::copy(values.begin(), values.end(), steps_);
    return *this;
  }
  Array copy() const noexcept {
    Array out;
    std::copy(steps_, steps_ + kCount, out.begin());
    return out;
  }

  float& operator[](std::size_t i) noexcept { return steps_[i]; }
  float operator[](std::size_t i) const noexcept { return steps_[i]; }
  float* begin() noexcept { return steps_; }
  float* end() noexcept { return steps_ + kCount; }
  const float* data() const noexcept { return steps_; }
  static constexpr std::size_t size() noexcept { return kCount; }
  void fill(float v) noexcept { std::fill(steps_, steps_ + kCount, v); }

 private:
  float* steps_ = nullptr;
};

// One recorded automation lane: 256 plain parameter values per bar, room for 4 bars.
struct AutomationLane {
  static constexpr int kMaxSteps = static_cast<int>(LaneSteps::kCount);

  juce::String parameterID;                    // empty while the lane is unused
  std::atomic<float>* sourceValue = nullptr;   // the control's own parameter
  std::atomic<float>* twinValue = nullptr;     // its "Aut-" twin, null when it has none
  LaneSteps values;                            // bound by the lane's store
  uint32_t recordedSteps = 0;
  float outputValue = 0.0f;
  bool hasData = false;
  bool recording = false;
  bool justLoaded = false;
};
