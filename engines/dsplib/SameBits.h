#pragma once

#include <cstdint>
#include <cstring>

namespace dsplib {

// Equal to the bit: a value cached against its input may be reused only
// when the input is the same float, sign of zero and NaN included.
inline bool SameBits(float a, float b) noexcept {
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof(x));
  std::memcpy(&y, &b, sizeof(y));
  return x == y;
}

}  // namespace dsplib
