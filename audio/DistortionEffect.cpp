/*
 * Shapes a stereo buffer in place with one of five models, each blended with the dry signal as
 * x·(1 − mix) + mix·shape(x), and crossfades the whole output when the requested model changes.
 * process compares the requested model with the active one and hands the block to fadeOutAndIn or
 * fadeIn. fadePosition is the current ramp gain in samples out of fadeLength, and blockOffset
 * marks where in the block the fade resumes. The downsampler keeps its own sample-and-hold state
 * between calls.
 */
#include "DistortionEffect.h"

#include <algorithm>
#include <cmath>

namespace {

template <class Shape>
void shapeChannels(juce::AudioBuffer<float>& buffer, int numSamples, int startSample, float m,
                   Shape shape) noexcept {
  const float dry = 1.0f - m;
  for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
    float* x = buffer.getWritePointer(ch, startSample);
    for (int i = 0; i < numSamples; ++i) x[i] = x[i] * dry + m * shape(x[i]);
  }
}

// Gain ramps of the crossfade: sample i of every channel times (from + i) / length.
void applyRamp(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int from, int step,
               int length) noexcept {
  // With step -1 the gains fall from from/length; with step +1 they rise, so length 220 from 0
  // gives 0/220, 1/220 and so on.
  const float l = static_cast<float>(length);
  for (int ch = 0; ch < buffer.getNumChannels(); ++ch) {
    float* x = buffer.getWritePointer(ch, startSample);
    for (int i = 0; i < numSamples; ++i) x[i] *= static_cast<float>(from + step * i) / l;
  }
}

}  // namespace

void DistortionEffect::prepare(double sampleRate) noexcept {
  // Never 0: the ramps divide by it.
  fadeLength = std::max(1, static_cast<int32_t>(static_cast<double>(fadeTime) * sampleRate));
}

int DistortionEffect::holdLength(float k) noexcept {
  // sin(acos(-k)) is √(1 − k²): strength 1 holds 500 samples, 0 holds 2, and 0.5 holds 498·0.134
  // truncated plus 2, that is 68.
  const float s = std::sin(std::acos(-k));
  return static_cast<int>(498.0f * (1.0f - s)) + 2;
}

void DistortionEffect::processAlgorithm(juce::AudioBuffer<float>& buffer, int numSamples,
                                        int startSample) noexcept {
  if (numSamples <= 0 || buffer.getNumChannels() <= 0) return;
  const float g = inputGain.load(std::memory_order_relaxed);
  const float m = mix.load(std::memory_order_relaxed);
  const float k = strength.load(std::memory_order_relaxed);

  switch (activeModel) {
    case Tanh: {
      // s is √(1 − k²): strength 1 gives drive 8 with makeup 0.8, strength 0 gives drive 1 with
      // makeup 1.
      const float s = std::sin(std::acos(k));
      const float drive = 1.0f + 7.0f * (1.0f - s);
      const float makeup = static_cast<float>(1.0 - 0.2 * (1.0 - static_cast<double>(s)));
      shapeChannels(buffer, numSamples, startSample, m,
                    [=](float x) { return std::tanh(x * g * drive) * makeup; });
      break;
    }
    case Pow: {
      const float s = std::sin(std::acos(k));
      // Strength 1 gives exponent 0.25 with makeup 0.4; negative inputs are powered by their
      // magnitude and get their sign back.
      const float p = 1.0f - 0.75f * k;
      const float makeup = 1.0f - 0.6f * (1.0f - s);
      shapeChannels(buffer, numSamples, startSample, m, [=](float x) {
        const float u = x * g;
        return u >= 0.0f ? std::pow(u, p) * makeup : -std::pow(-u, p) * makeup;
      });
      break;
    }
    case Asymmetric: {
      // The slope runs from 1 to 3 with strength; the bump lifts negative inputs only, scaled by k
      // and floored at 0.
      const float a = 2.0f * k + 1.0f;
      const float c = asymmetryOffset;
      shapeChannels(buffer, numSamples, startSample, m, [=](float x) {
        const float u = x * g;
        // The bump is exactly 0 for u >= 0 (c is its value at 0), so skip
        // its tangent there.
        const float d = u >= 0.0f ? 0.0f : std::max((1.0f - std::tanh(6.0f * u + 3.0f)) / 4.0f - c, 0.0f);
        return std::tanh(a * u) + k * d;
      });
      break;
    }
    case Downsample:
      downsample(buffer, numSamples, startSample, g, m, k);
      break;
    case Quantise:
    default: {
      // Here s is √(1 − (1 − k)²): strength 0 gives 32 levels, strength 1 gives 4; trunc rounds
      // toward zero, so small inputs of either sign fall to 0.
      const float s = std::sin(std::acos(1.0f - k));
      const float levels = 28.0f * (1.0f - s) + 4.0f;
      shapeChannels(buffer, numSamples, startSample, m,
                    [=](float x) { return std::trunc(x * g * levels) / levels; });
      break;
    }
  }
}

// Sample and hold over channels 0 and 1 together; the counter and the held
// values carry over between calls, blocks and model changes.
void DistortionEffect::downsample(juce::AudioBuffer<float>& buffer, int numSamples, int startSample, float g,
                                  float m, float k) noexcept {
  const int hold = holdLength(k);
  const bool stereo = buffer.getNumChannels() >= 2;
  float* left = buffer.getWritePointer(0, startSample);
  float* right = stereo ? buffer.getWritePointer(1, startSample) : nullptr;
  const float dry = 1.0f - m;
  int position = 0;
  while (position < numSamples) {
    // A new value is latched only when a hold runs out, possibly partway into a block; a mono
    // buffer leaves heldRight as it was.
    if (holdCounter >= hold) {
      holdCounter = 0;
      heldLeft = left[position] * g;
      if (stereo) heldRight = right[position] * g;
    }
    // A run stops at the end of the hold or of the block; with hold 68 and 50 already held from
    // the last block, 18 samples are written before the next latch.
    const int run = std::min(numSamples - position, hold - holdCounter);
    const float wetLeft = heldLeft * m;
    const float wetRight = heldRight * m;
    for (int i = position; i < position + run; ++i) left[i] = left[i] * dry + wetLeft;
    if (stereo)
      for (int i = position; i < position + run; ++i) right[i] = right[i] * dry + wetRight;
    holdCounter += run;
    position += run;
  }
}

void DistortionEffect::process(juce::AudioBuffer<float>& buffer) noexcept {
  const int n = buffer.getNumSamples();
  const int32_t target = targetModel.load(std::memory_order_relaxed);
  // A shorter fade after a new preparation continues from where it is.
  fadePosition = std::min(fadePosition, fadeLength);

  // With the same model, a steady block passes straight through; otherwise a fade-in resumes from
  // fadePosition, which also turns around a fade-out whose old model is requested again.
  if (activeModel == target) {
    if (fadeState == Steady) {
      processAlgorithm(buffer, n, 0);
      return;
    }
    // Fading in, or the target came back during the fade-out: turn around at
    // the level reached.
    fadeState = FadingIn;
    blockOffset = 0;
    fadeIn(buffer, n);
    return;
  }

  // A fade-out from steady starts at full level; one that interrupts a fade-in starts from the
  // level that fade had reached.
  if (fadeState == Steady) fadePosition = fadeLength;
  fadeState = FadingOut;
  blockOffset = 0;
  fadeOutAndIn(buffer, n, target);
}

void DistortionEffect::fadeOutAndIn(juce::AudioBuffer<float>& buffer, int n, int32_t target) noexcept {
  const int p = fadePosition;
  if (p > n) {
    processAlgorithm(buffer, n, 0);
    applyRamp(buffer, 0, n, p, -1, fadeLength);
    fadePosition = p - n;
    return;
  }
  // With fadeLength 220, a 512-sample block and p 220: samples 0–219 fall from 220/220 to 1/220
  // under the old model, 220–439 rise from 0/220 under the new one, and 440–511 run steady. A p of
  // 0 switches at once.
  processAlgorithm(buffer, p, 0);
  applyRamp(buffer, 0, p, p, -1, fadeLength);
  blockOffset = p;
  fadePosition = 0;
  activeModel = target;
  fadeState = FadingIn;
  fadeIn(buffer, n);
}

void DistortionEffect::fadeIn(juce::AudioBuffer<float>& buffer, int n) noexcept {
  const int rest = n - blockOffset;
  const int toFull = fadeLength - fadePosition;
  if (toFull > rest) {
    processAlgorithm(buffer, rest, blockOffset);
    applyRamp(buffer, blockOffset, rest, fadePosition, 1, fadeLength);
    fadePosition += rest;
    return;
  }
  // The ramp ends inside this block, so the remaining samples run at full level.
  processAlgorithm(buffer, toFull, blockOffset);
  applyRamp(buffer, blockOffset, toFull, fadePosition, 1, fadeLength);
  blockOffset += toFull;
  fadePosition = fadeLength;
  fadeState = Steady;
  processAlgorithm(buffer, n - blockOffset, blockOffset);
}
