#pragma once

#include <juce_dsp/juce_dsp.h>

// One channel of the output limiter: a gentle compressor, a fast limiter
// stage with a fixed -1 dB threshold and nearly infinite ratio, then a hard
// clip. Unlike the framework's limiter it adds no make-up gain. Each stage
// computes what the framework's compressor computes (peak envelope, then
// gain), operation for operation, so the output is bit-identical to it; both
// stages run in one loop, inline.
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
  // A block normally holds one channel; each of the first two keeps its own
  // envelopes, further ones are only clipped.
  static constexpr size_t kChannels = 2;

  // A peak envelope follower with attack and release, and the gain curve
  // above a threshold.
  struct Stage {
    float thresholdDb = 0.0f, ratio = 1.0f, attackMs = 1.0f, releaseMs = 100.0f;
    double expFactor = 0.0;
    float threshold = 1.0f, thresholdInverse = 1.0f, ratioInverse = 1.0f;
    float attack = 0.0f, release = 0.0f;
    float envelope[kChannels] = {};

    void prepare(double sampleRate) noexcept;
    void update() noexcept;
    float process(float& env, float x) const noexcept {
      const float level = std::abs(x);
      const float c = level > env ? attack : release;
      env = level + c * (env - level);
      const float gain = env < threshold ? 1.0f : std::pow(env * thresholdInverse, ratioInverse - 1.0f);
      return gain * x;
    }
  };

  void configure() noexcept;

  Stage compressor;
  Stage limiter;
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
