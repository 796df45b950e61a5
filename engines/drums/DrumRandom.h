#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/Random.h"

namespace osc::drums {

// The shared generator's state kept in a register for the length of one
// render instead of a thread-local read and write per draw: the same draws
// in the same order, handed back when the render ends.
class LocalRandom {
 public:
  LocalRandom() : state_(dsplib::Random::rng_state_) {}
  ~LocalRandom() { dsplib::Random::rng_state_ = state_; }
  LocalRandom(const LocalRandom&) = delete;
  LocalRandom& operator=(const LocalRandom&) = delete;

  float DrawUnitFloat() {
    state_ = state_ * dsplib::Random::kMultiplier + dsplib::Random::kIncrement;
    return static_cast<float>(state_) * (1.0f / 4294967296.0f);
  }

  // The state n draws on, as if they had been made.
  void Skip(size_t n) {
    uint32_t step_multiplier = dsplib::Random::kMultiplier;
    uint32_t step_increment = dsplib::Random::kIncrement;
    uint32_t multiplier = 1u;
    uint32_t increment = 0u;
    for (; n != 0; n >>= 1) {
      if ((n & 1) != 0) {
        multiplier *= step_multiplier;
        increment = increment * step_multiplier + step_increment;
      }
      step_increment *= step_multiplier + 1u;
      step_multiplier *= step_multiplier;
    }
    state_ = state_ * multiplier + increment;
  }

 private:
  uint32_t state_;
};

}  // namespace osc::drums
