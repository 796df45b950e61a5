#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace effectmath {

// Equal within single precision: an absolute margin of the smallest normal
// float or a relative one of one epsilon. The smoothers' targets and the
// output gain compare with this, so a value that only wobbles in its last bit
// never restarts a ramp.
inline bool nearlyEqual(float a, float b) noexcept {
  const float difference = std::abs(a - b);
  return difference <= std::numeric_limits<float>::min() ||
         difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

// setTargetValue, except that a target (nearly) equal to the one already set
// changes nothing: a ramp in progress runs on undisturbed.
template <class Smoother>
void retarget(Smoother& smoother, float target) noexcept {
  if (!nearlyEqual(target, smoother.getTargetValue())) smoother.setTargetValue(target);
}

// Runs a framework processor over the first two channels of a buffer in
// pieces no longer than the block length it was prepared for: its scratch
// buffers are that long, and a host may still send a longer block.
template <class Processor>
void processInPieces(Processor& processor, juce::AudioBuffer<float>& buffer, int maxBlock) noexcept {
  const int n = buffer.getNumSamples();
  if (maxBlock <= 0 || n <= 0) return;
  const auto channels = static_cast<size_t>(std::min(buffer.getNumChannels(), 2));
  juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), channels, static_cast<size_t>(n));
  for (int start = 0; start < n; start += maxBlock) {
    auto piece =
        block.getSubBlock(static_cast<size_t>(start), static_cast<size_t>(std::min(maxBlock, n - start)));
    juce::dsp::ProcessContextReplacing<float> context(piece);
    processor.process(context);
  }
}

inline float clampUnit(float x) noexcept { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

}  // namespace effectmath
