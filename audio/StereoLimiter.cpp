/*
 * Runs channel 0 and channel 1 each through its own limiter on a single-channel view of the
 * buffer, so neither channel's level reaches the other's gain.
 */
#include "StereoLimiter.h"

StereoLimiter::StereoLimiter() {
  left.setCompressorThreshold(-1.0f);
  right.setCompressorThreshold(-1.0f);
  left.setLimiterReleaseTime(releaseTime);
  right.setLimiterReleaseTime(releaseTime);
}

void StereoLimiter::prepare(const juce::dsp::ProcessSpec& setup) {
  left.prepare(setup);
  right.prepare(setup);
  // The -1 dB threshold set in the constructor holds only until prepare; after it both limiters
  // use -5 dB.
  left.setCompressorThreshold(-5.0f);
  right.setCompressorThreshold(-5.0f);
}

void StereoLimiter::process(juce::AudioBuffer<float>& buffer) noexcept {
  const int channels = buffer.getNumChannels();
  // A buffer with no channels is left as it is, and a mono buffer goes only through the left
  // limiter.
  if (channels < 1) return;
  juce::dsp::AudioBlock<float> block(buffer);
  auto leftBlock = block.getSingleChannelBlock(0);
  left.process(juce::dsp::ProcessContextReplacing<float>(leftBlock));
  if (channels < 2) return;
  auto rightBlock = block.getSingleChannelBlock(1);
  right.process(juce::dsp::ProcessContextReplacing<float>(rightBlock));
}
