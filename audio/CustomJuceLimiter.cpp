#include "audio/CustomJuceLimiter.h"

void CustomJuceLimiter::setCompressorThreshold(float thresholdDb) {
  compressorThreshold = thresholdDb;
  compressor.setThreshold(compressorThreshold);
  limiter.setRelease(limiterRelease);
}

void CustomJuceLimiter::setLimiterReleaseTime(float releaseMs) {
  limiterRelease = releaseMs;
  limiter.setRelease(limiterRelease);
  compressor.setThreshold(compressorThreshold);
}

void CustomJuceLimiter::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  compressor.prepare(setup);
  limiter.prepare(setup);
  compressor.setThreshold(compressorThreshold);
  compressor.setRatio(compressorRatio);
  compressor.setAttack(compressorAttack);
  compressor.setRelease(compressorRelease);
  limiter.setThreshold(limiterThreshold);
  limiter.setRatio(limiterRatio);
  limiter.setAttack(limiterAttack);
  limiter.setRelease(limiterRelease);
  compressor.reset();
  limiter.reset();
  prepared = true;
}

void CustomJuceLimiter::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept {
  // The stages have no envelope memory before they are prepared; the clip
  // still holds the bounds.
  if (prepared) {
    compressor.process(context);
    limiter.process(context);
  }
  auto& block = context.getOutputBlock();
  for (size_t ch = 0; ch < block.getNumChannels(); ++ch) {
    float* x = block.getChannelPointer(ch);
    juce::FloatVectorOperations::clip(x, x, floor, ceiling, static_cast<int>(block.getNumSamples()));
  }
}
