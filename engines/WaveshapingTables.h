#pragma once

#include <cstdint>

namespace osc {

// Transfer curves of the waveshaper: 257 signed 16-bit entries each, read as
// value / 32768 at index x * 127 + 128 for x in -1..1.
extern const int16_t lut_ws_inverse_tan[257];
extern const int16_t lut_ws_inverse_sin[257];
extern const int16_t lut_ws_linear[257];
extern const int16_t lut_ws_bump[257];
extern const int16_t lut_ws_double_bump[257];

// The curves in shape order; the last one repeats so the top curve still has
// a right-hand neighbour to crossfade with.
extern const int16_t* const lookup_table_i16_table[6];

// Fold curves, odd-symmetric about entry 256, read with four-point
// interpolation at (folder input + 0.5) * 512.
extern const float lut_fold[516];
extern const float lut_fold_2[516];

}  // namespace osc
