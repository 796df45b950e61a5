#pragma once

#include <cstdint>
#include <cstring>

namespace enginetest {

// A float's bit pattern, for checks that two paths agree exactly (and tell
// +0 from -0 and one NaN from another).
inline uint32_t Bits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

}  // namespace enginetest
