/*
 * Helpers for the effect tests that make repeatable test signals and compare or measure buffers.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace effecttest {

// Deterministic white noise in -amplitude..amplitude on every channel.
inline void fillNoise(juce::AudioBuffer<float>& buffer, float amplitude, juce::int64 seed = 1) {
  // One generator feeds all channels in turn, so the channels get different noise, while the same
  // seed always gives the same buffer.
  juce::Random random(seed);
  for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    for (int i = 0; i < buffer.getNumSamples(); ++i)
      buffer.setSample(ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
}

// A sine of the given frequency, continuing from sample `start` of the stream.
inline void fillSine(juce::AudioBuffer<float>& buffer, int channel, float hz, float amplitude,
                     double sampleRate, juce::int64 start) {
  // The phase comes from the absolute index start + i in double precision, so a stream filled
  // block by block joins without a step.
  for (int i = 0; i < buffer.getNumSamples(); ++i)
    buffer.setSample(channel, i,
                     amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * hz *
                                                             static_cast<double>(start + i) / sampleRate)));
}

inline bool allFinite(const juce::AudioBuffer<float>& buffer) {
  for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    for (int i = 0; i < buffer.getNumSamples(); ++i)
      if (!std::isfinite(buffer.getSample(ch, i))) return false;
  return true;
}

inline bool identical(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) {
  if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples()) return false;
  // memcmp compares bit patterns, so +0 and -0 count as different.
  for (int ch = 0; ch < a.getNumChannels(); ++ch)
    if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch),
                    sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
      return false;
  return true;
}

inline float peak(const juce::AudioBuffer<float>& buffer) {
  // Starting at 0 makes a buffer with no channels or samples report 0.
  float m = 0.0f;
  for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    m = std::max(m, buffer.getMagnitude(ch, 0, buffer.getNumSamples()));
  return m;
}

}  // namespace effecttest
