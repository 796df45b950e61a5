#pragma once

namespace dsplib {
extern const float lut_pitch_ratio_high[257];
extern const float lut_pitch_ratio_low[257];
}  // namespace dsplib

namespace osc {
// One and a quarter periods, so a cosine reads 128 entries further on.
extern const float lut_sine[641];
}  // namespace osc
