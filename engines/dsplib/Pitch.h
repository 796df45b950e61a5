#pragma once

#include "dsplib/BaseRate.h"
#include "dsplib/Tables.h"

namespace dsplib {

// s must lie in -128..127; the fraction is truncated to 1/256 semitone.
inline float PitchRatioFromSemitones(float semitones) {
  const float x = semitones + 128.0f;
  const int i = static_cast<int>(x);
  const int j = static_cast<int>((x - static_cast<float>(i)) * 256.0f);
  return lut_pitch_ratio_high[i] * lut_pitch_ratio_low[j];
}

// Frequency factor at the base rate, rescaled so that a pitch sounds the
// same at every rate.
inline float BaseCyclesPerSample(float sample_rate) {
  return kBaseCyclesPerSample * kBaseSampleRate / sample_rate;
}

inline float NoteToCyclesPerSample(float pitch, float sample_rate) {
  float p = pitch - 9.0f;
  if (!(p >= -128.0f)) p = -128.0f;
  if (p > 127.0f) p = 127.0f;
  return BaseCyclesPerSample(sample_rate) * 0.25f * PitchRatioFromSemitones(p);
}

}  // namespace dsplib
