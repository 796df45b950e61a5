#pragma once

#include <cstdint>
#include <cstring>

namespace dsplib {

// 1 / sqrt(x) for x > 0: a first estimate from the bit pattern, then one
// Newton step (relative error below 0.2 %).
inline float FastInverseSquareRoot(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

}  // namespace dsplib
