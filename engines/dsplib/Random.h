#pragma once

#include <cstdint>

namespace dsplib {

// Linear congruential generator shared by every engine. The state is per
// thread: two plug-in instances rendering on two host threads must not race
// on it. Within one thread the sequence starts at 33 and is never reseeded.
class Random {
 public:
  static constexpr uint32_t kMultiplier = 1664525u;
  static constexpr uint32_t kIncrement = 1013904223u;
  static inline thread_local uint32_t rng_state_ = 33;

  static uint32_t DrawWord() {
    rng_state_ = rng_state_ * kMultiplier + kIncrement;
    return rng_state_;
  }
  static float DrawUnitFloat() {
    return static_cast<float>(DrawWord()) * (1.0f / 4294967296.0f);
  }
  static int16_t DrawSigned16() {
    return static_cast<int16_t>(static_cast<uint16_t>(DrawWord() >> 16));
  }
};

inline uint32_t DrawWord() { return Random::DrawWord(); }
inline float DrawUnitFloat() { return Random::DrawUnitFloat(); }
inline int16_t DrawSigned16() { return Random::DrawSigned16(); }

}  // namespace dsplib
