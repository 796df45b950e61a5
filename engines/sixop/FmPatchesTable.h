#pragma once

#include <cstdint>

namespace osc {

// Factory banks of the three six-operator slots, 32 packed voices each.
extern const uint8_t syx_bank_0[4096];
extern const uint8_t syx_bank_1[4096];
extern const uint8_t syx_bank_2[4096];
extern const uint8_t* const fm_patches_table[3];

}  // namespace osc
