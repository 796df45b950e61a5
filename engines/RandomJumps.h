#pragma once

#include <cstddef>
#include <cstdint>

#include "dsplib/Random.h"

namespace osc {

// The shared generator's state n + 1 steps on is a[n] * state + c[n]
// (mod 2^32), so each of the next N words is one multiply-add away from the
// state instead of a chain of them. Integer arithmetic: the words are exactly
// the chain's.
template <size_t N>
struct RandomJumps {
  uint32_t a[N];
  uint32_t c[N];

  static constexpr RandomJumps Make() {
    RandomJumps jumps{};
    uint32_t a = 1u, c = 0u;
    for (size_t n = 0; n < N; ++n) {
      a = a * dsplib::Random::kMultiplier;
      c = c * dsplib::Random::kMultiplier + dsplib::Random::kIncrement;
      jumps.a[n] = a;
      jumps.c[n] = c;
    }
    return jumps;
  }

  // The next count (at most N) words, leaving the generator where it is.
  void Peek(uint32_t* words, size_t count) const {
    const uint32_t state = dsplib::Random::rng_state_;
    for (size_t n = 0; n < count; ++n) words[n] = a[n] * state + c[n];
  }
};

}  // namespace osc
