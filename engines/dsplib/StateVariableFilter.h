#pragma once

namespace dsplib {

// One sample of the filter's recurrence: for one filter (V = float) or for
// several side by side (V = Float4 or Float8), the same operations in every
// lane, so each lane gives the one filter's bits.
template <class V>
struct StateVariableOutputs {
  V lp, bp, hp;
};

template <class V>
inline StateVariableOutputs<V> StateVariableStep(V x, V g, V r, V h, V& s1, V& s2) {
  const V hp = (x - r * s1 - g * s1 - s2) * h;
  const V bp = g * hp + s1;
  s1 = g * hp + bp;
  const V lp = g * bp + s2;
  s2 = g * bp + lp;
  return {lp, bp, hp};
}

// Tangent approximations of tan(pi * f), f in cycles per sample.
inline float FastTanPiCoarse(float f) {
  return f * (3.14159274f + 11.5839453f * f * f);
}
inline float FastTanPiFine(float f) {
  const float f2 = f * f;
  return f * (3.14159274f + f2 * (10.1080465f + 55.7873878f * f2));
}
inline float FastTanPiExact(float f) {
  const float f2 = f * f;
  return f * (3.14159274f +
              f2 * (10.3353662f +
                     f2 * (40.8206978f +
                           f2 * (161.205307f + f2 * (86.4620361f + f2 * 2799.88354f)))));
}

struct StateVariableFilter {
  float g = 0.0314275101f;
  float r = 0.01f;
  float h = 0.998699784f;
  float s1 = 0.0f;
  float s2 = 0.0f;

  void Init() {
    g = 0.0314275101f;
    r = 0.01f;
    h = 0.998699784f;
    s1 = 0.0f;
    s2 = 0.0f;
  }

  // r is the damping, 1/Q.
  void Set(float g_, float r_) {
    g = g_;
    r = r_;
    h = 1.0f / (1.0f + r * g + g * g);
  }

  using Outputs = StateVariableOutputs<float>;

  Outputs Process(float x) { return StateVariableStep(x, g, r, h, s1, s2); }
};

}  // namespace dsplib
