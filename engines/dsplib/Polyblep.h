#pragma once

// Residuals of a band-limited step (height 1) or slope change (1 per sample)
// that happened t samples before the current instant, 0 <= t < 1. The
// oscillators that use them output one sample late.
namespace dsplib {

inline float StepCorrectionCurrent(float t) { return 0.5f * t * t; }
inline float StepCorrectionFollowing(float t) {
  const float u = 1.0f - t;
  return -0.5f * u * u;
}

inline float KinkQ(float x) {
  const float x2 = x * x;
  return 0.1875f - x + 1.5f * x2 - x2 * x2;
}
inline float KinkCorrectionCurrent(float t) { return KinkQ(0.5f * (1.0f - t)); }
inline float KinkCorrectionFollowing(float t) { return KinkQ(0.5f * t); }

}  // namespace dsplib
