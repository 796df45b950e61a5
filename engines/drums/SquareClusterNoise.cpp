/*
 * Sums six square waves at fixed ratios of 2·f0 by counting the top bits of six 32-bit phase
 * accumulators each sample; counts 0..6 map to -1..0.98.
 */
#include "drums/SquareClusterNoise.h"

#include <algorithm>

namespace osc {

namespace {

constexpr float kRatios[SquareClusterNoise::kNumSquares] = {1.0f,   1.304f, 1.466f,
                                                            1.787f, 1.932f, 2.536f};

}  // namespace

void SquareClusterNoise::Init() {
  for (uint32_t& phase : phases_) phase = 0;
}

void SquareClusterNoise::Render(float f0, float* out, size_t size) {
  uint32_t increments[kNumSquares];
  for (int k = 0; k < kNumSquares; ++k) {
    // The 0.499 cap keeps each increment below 2^31; f0 0.01 at ratio 2.536 gives 0.0507, an
    // increment of about 2.18e8.
    const float f = std::min(2.0f * f0 * kRatios[k], 0.499f);
    increments[k] = static_cast<uint32_t>(f * 4294967296.0f);
  }
  for (size_t i = 0; i < size; ++i) {
    uint32_t high = 0;
    for (int k = 0; k < kNumSquares; ++k) {
      phases_[k] += increments[k];
      high += phases_[k] >> 31;
    }
    out[i] = 0.33f * static_cast<float>(high) - 1.0f;
  }
}

}  // namespace osc
