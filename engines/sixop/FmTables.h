#pragma once

namespace osc {
namespace fm {

extern const float lut_coarse[32];
extern const float lut_amp_mod_sensitivity[4];
extern const float lut_pitch_mod_sensitivity[8];
// 17 values and one padding entry.
extern const float lut_cube_root[18];
// osc::lut_sine entry i at 2i, lut_sine[i + 1] - lut_sine[i] at 2i + 1.
extern const float lut_sine_pairs[1024];

}  // namespace fm
}  // namespace osc
