#pragma once

#include <cstdint>

namespace osc {

// The glottal pulse at 32 times the synthesis rate (value / 128): one pulse
// lasts 20 synthesis ticks and can start at any of 32 sub-tick offsets.
extern const int8_t lut_lpc_excitation_pulse[640];

}  // namespace osc
