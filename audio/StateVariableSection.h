#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tevra {

// One sample of the section's recurrence: for one channel (V = float) or for
// several side by side (V = dsplib::Float4 or Float8), the same operations in
// every lane, so each lane gives the one channel's bits. gr is g + R2.
template <class V>
struct SectionOutputs {
  V low, band, high;
};

template <class V>
inline SectionOutputs<V> SectionStep(V x, V g, V gr, V h, V& s1, V& s2) noexcept {
  const V yHP = h * (x - s1 * gr - s2);
  const V yBP = yHP * g + s1;
  s1 = yHP * g + yBP;
  const V yLP = yBP * g + s2;
  s2 = yBP * g + yLP;
  return {yLP, yBP, yHP};
}

// One section of the framework's TPT state-variable filter (12 dB per octave,
// low, band and high-pass at once) for up to two channels, inline. Its
// coefficients and per-sample arithmetic are the framework's term for term, so
// it renders bit for bit what StateVariableTPTFilter<float> renders; the
// framework's processSample is an out-of-line call per sample and channel,
// which keeps independent channels and sections from overlapping.
class StateVariableSection {
 public:
  static constexpr int kMaxChannels = 2;

  using Outputs = SectionOutputs<float>;

  StateVariableSection() noexcept { update(); }

  // Clears the state and takes the rate; the coefficients follow it.
  void prepare(double rate) noexcept {
    sampleRate = rate;
    reset();
    update();
  }
  void reset() noexcept {
    for (int c = 0; c < kMaxChannels; ++c) s1[c] = s2[c] = 0.0f;
  }

  void setCutoffFrequency(float hz) noexcept {
    cutoff = hz;
    update();
  }
  void setResonance(float q) noexcept {
    resonance = q;
    update();
  }
  float getCutoffFrequency() const noexcept { return cutoff; }
  float getResonance() const noexcept { return resonance; }

  // For renders of several sections side by side, term for term the same.
  float coefficientG() const noexcept { return g; }
  float coefficientH() const noexcept { return h; }
  float coefficientR2() const noexcept { return R2; }
  float& state1(int channel) noexcept { return s1[channel]; }
  float& state2(int channel) noexcept { return s2[channel]; }

  // Advances one channel by one sample.
  Outputs processSample(int channel, float x) noexcept {
    return SectionStep(x, g, g + R2, h, s1[channel], s2[channel]);
  }

 private:
  // The framework's mixed precision: the tangent and the reciprocals in
  // double, the products R2 * g and g * g in float.
  void update() noexcept {
    g = static_cast<float>(std::tan(juce::MathConstants<double>::pi * cutoff / sampleRate));
    R2 = static_cast<float>(1.0 / resonance);
    h = static_cast<float>(1.0 / (1.0 + R2 * g + g * g));
  }

  float g = 0.0f, h = 0.0f, R2 = 0.0f;
  float s1[kMaxChannels] = {}, s2[kMaxChannels] = {};
  double sampleRate = 44100.0;
  float cutoff = 1000.0f;
  float resonance = static_cast<float>(1.0 / std::sqrt(2.0));
};

}  // namespace tevra
