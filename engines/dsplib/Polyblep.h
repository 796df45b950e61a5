#pragma once

#include "Lanes.h"

// Residuals of a band-limited step (height 1) or slope change (1 per sample)
// that happened t samples before the current instant, 0 <= t < 1. The
// oscillators that use them output one sample late. For one oscillator
// (V = float) or several side by side (a lane type), the same operations in
// every lane.
namespace dsplib {

template <class V>
inline V StepCorrectionCurrent(V t) {
  return Splat<V>(0.5f) * t * t;
}
template <class V>
inline V StepCorrectionFollowing(V t) {
  const V u = Splat<V>(1.0f) - t;
  return Splat<V>(-0.5f) * u * u;
}

template <class V>
inline V KinkQ(V x) {
  const V x2 = x * x;
  return Splat<V>(0.1875f) - x + Splat<V>(1.5f) * x2 - x2 * x2;
}
template <class V>
inline V KinkCorrectionCurrent(V t) {
  return KinkQ(Splat<V>(0.5f) * (Splat<V>(1.0f) - t));
}
template <class V>
inline V KinkCorrectionFollowing(V t) {
  return KinkQ(Splat<V>(0.5f) * t);
}

}  // namespace dsplib
