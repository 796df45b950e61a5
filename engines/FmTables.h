#pragma once

#include "dsplib/Interpolation.h"

namespace osc {

// Modulator offset from the carrier in semitones, read with TableLerp at
// harmonics x 128 (0..128). Musical ratios sit on short plateaus joined by
// glides; entry 130 pads the table.
constexpr int kFmQuantizerSize = 130;
extern const float lut_fm_frequency_quantizer[kFmQuantizerSize + 1];

// A modulated control outside 0..1 must not read outside the table, so the
// index is held at its ends.
inline float FmQuantizedRatio(float harmonics) {
  float index = harmonics * 128.0f;
  if (!(index >= 0.0f)) index = 0.0f;
  if (index > static_cast<float>(kFmQuantizerSize - 1))
    index = static_cast<float>(kFmQuantizerSize - 1);
  return dsplib::TableLerp(lut_fm_frequency_quantizer, index);
}

}  // namespace osc
