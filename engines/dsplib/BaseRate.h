#pragma once

namespace dsplib {

// The rate the engines are tuned at: pitch is rescaled from it so a note
// sounds the same at every rate, and fixed per-sample constants are nominal
// here.
constexpr float kBaseSampleRate = 48000.0f;

// Cycles per sample of note 9 at the base rate (pitch 69 is 441.17 Hz).
constexpr float kBaseCyclesPerSample = 0.00114888896f;

}  // namespace dsplib
