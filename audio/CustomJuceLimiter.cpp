/*
 * Runs each of the first two channels of a block through a compressor stage and then a limiter
 * stage in one per-sample loop, then clips every channel to [-1, 1]. The setters store a value,
 * copy all stored settings into both stages with configure and recompute their gains and
 * coefficients; prepare does the same once the sample-rate factor is set, and clears the
 * envelopes.
 */
#include "CustomJuceLimiter.h"

#include <cmath>

void CustomJuceLimiter::Stage::prepare(double sampleRate) noexcept {
  // A coefficient is exp(-2π·1000 / (ms · rate)): at 48 kHz a 1 ms time gives exp(-0.131), about
  // 0.877 per sample.
  expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / sampleRate;
  update();
  for (auto& e : envelope) e = 0.0f;
}

void CustomJuceLimiter::Stage::update() noexcept {
  // -3 dB gives a threshold near 0.708; above it the gain is (env / threshold)^(1/ratio - 1), so
  // ratio 4 gives exponent -0.75.
  threshold = juce::Decibels::decibelsToGain(thresholdDb, -200.0f);
  thresholdInverse = 1.0f / threshold;
  ratioInverse = 1.0f / ratio;
  // Times under a microsecond follow the input at once.
  auto coefficient = [this](float ms) { return ms < 1.0e-3f ? 0.0f : static_cast<float>(std::exp(expFactor / ms)); };
  attack = coefficient(attackMs);
  release = coefficient(releaseMs);
}

void CustomJuceLimiter::configure() noexcept {
  compressor.thresholdDb = compressorThreshold;
  compressor.ratio = compressorRatio;
  compressor.attackMs = compressorAttack;
  compressor.releaseMs = compressorRelease;
  limiter.thresholdDb = limiterThreshold;
  limiter.ratio = limiterRatio;
  limiter.attackMs = limiterAttack;
  limiter.releaseMs = limiterRelease;
}

void CustomJuceLimiter::setCompressorThreshold(float thresholdDb) {
  compressorThreshold = thresholdDb;
  configure();
  compressor.update();
  limiter.update();
}

void CustomJuceLimiter::setLimiterReleaseTime(float releaseMs) {
  limiterRelease = releaseMs;
  configure();
  compressor.update();
  limiter.update();
}

void CustomJuceLimiter::prepare(const juce::dsp::ProcessSpec& setup) {
  configure();
  compressor.prepare(setup.sampleRate);
  limiter.prepare(setup.sampleRate);
  prepared = true;
}

void CustomJuceLimiter::process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept {
  auto& block = context.getOutputBlock();
  const auto n = static_cast<int>(block.getNumSamples());
  for (size_t ch = 0; ch < block.getNumChannels(); ++ch) {
    float* x = block.getChannelPointer(ch);
    // The stages have no envelope memory before they are prepared; the clip
    // still holds the bounds.
    if (prepared && ch < kChannels) {
      // The envelopes ride in locals through the loop and are stored back, so the next block
      // continues from them.
      float first = compressor.envelope[ch];
      float second = limiter.envelope[ch];
      for (int i = 0; i < n; ++i) x[i] = limiter.process(second, compressor.process(first, x[i]));
      compressor.envelope[ch] = first;
      limiter.envelope[ch] = second;
    }
    juce::FloatVectorOperations::clip(x, x, floor, ceiling, n);
  }
}
