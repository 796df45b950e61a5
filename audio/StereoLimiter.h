#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "CustomJuceLimiter.h"

// The last stage of the output: one limiter per channel, not linked, so a
// loud left channel never ducks the right one.
class StereoLimiter {
 public:
  StereoLimiter();

  // Prepares both channels, then settles the compressor threshold at -5 dB.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // Channel 0 through the left limiter and, if there is one, channel 1
  // through the right.
  void process(juce::AudioBuffer<float>& buffer) noexcept;

  const CustomJuceLimiter& getLeft() const noexcept { return left; }
  const CustomJuceLimiter& getRight() const noexcept { return right; }

 private:
  CustomJuceLimiter left, right;
  float releaseTime = 100.0f;
};
