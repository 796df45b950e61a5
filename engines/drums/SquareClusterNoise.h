#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {

// Six detuned square waves summed as bits: the top bits of six integer
// phase accumulators, counted.
class SquareClusterNoise {
 public:
  static constexpr int kNumSquares = 6;

  void Init();
  // f0 in cycles per sample.
  void Render(float f0, float* out, size_t size);

 private:
  uint32_t phases_[kNumSquares] = {};
};

}  // namespace osc
