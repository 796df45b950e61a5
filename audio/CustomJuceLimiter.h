#pragma once

#include <juce_dsp/juce_dsp.h>

// One channel of the output limiter: a gentle compressor, a fast limiter
// stage with a fixed -1 dB threshold and nearly infinite ratio, then a hard
// clip. Unlike the framework's limiter it adds no make-up gain.
class CustomJuceLimiter {
 public:
  // Both take effect at once; neither is meant for the audio thread.
  void setCompressorThreshold(float thresholdDb);
  void setLimiterReleaseTime(float releaseMs);

  // Prepares both stages with the stored settings and clears their envelopes.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // Compressor, limiter, clip, in place.
  void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

  float getCompressorThreshold() const noexcept { return compressorThreshold; }
  bool isPrepared() const noexcept { return prepared; }

 private:
  juce::dsp::Compressor<float> compressor;
  juce::dsp::Compressor<float> limiter;
  double sampleRate = 44100.0;
  float compressorThreshold = -3.0f;
  float compressorAttack = 2.0f;
  float compressorRelease = 200.0f;
  float compressorRatio = 4.0f;
  float limiterThreshold = -1.0f;
  float limiterAttack = 0.001f;
  float limiterRelease = 100.0f;
  float limiterRatio = 1000.0f;
  float ceiling = 1.0f;
  float floor = -1.0f;
  bool prepared = false;
};
