/*
 * Runs a chorus: each channel writes into its own ring and reads it back at a delay swept by a
 * sine LFO, with feedback and a dry/wet blend. The atomic settings are read once per process call
 * and reach the sound through smoothers ramping over 0.05 s; prepare sizes the rings and snaps
 * every smoother to the applied values. Each chunk of kChunk samples fills shared delay and gain
 * tables once, then walks each channel with them.
 */
#include "JuceChorus.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kCentreDelayMs = 7.0f;
constexpr float kModulationMs = 20.0f;
constexpr float kLfoVolumeScale = 0.5f;
// 10 ms of maximum swing plus 100 ms of headroom makes 110 ms, which at 48 kHz is 5280 samples and
// a line of 5281.
constexpr float kLongestDelayMs = kModulationMs * 1.0f * kLfoVolumeScale + 100.0f;
constexpr double kRampSeconds = 0.05;
}  // namespace

void JuceChorus::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  const auto longest = static_cast<int>(std::ceil(kLongestDelayMs * sampleRate / 1000.0));
  lineSize = std::max(4, longest + 1);
  // Both channels' rings lie back to back in one vector, with channel 1 starting at lineSize.
  line.assign(2 * static_cast<size_t>(lineSize), 0.0f);
  position[0] = position[1] = 0;
  lastOutput[0] = lastOutput[1] = 0.0f;

  // The LFO keeps its rate in single precision.
  const float lfoRate = static_cast<float>(sampleRate);
  // Radians per sample at 1 Hz; multiplied by the rate in Hz it gives the per-sample phase step.
  lfoIncrement = juce::MathConstants<float>::twoPi / lfoRate;
  phase.reset();
  frequency.reset(static_cast<double>(lfoRate), kRampSeconds);
  frequency.setCurrentAndTargetValue(appliedRate);

  lfoVolume.reset(sampleRate, kRampSeconds);
  lfoVolume.setCurrentAndTargetValue(appliedDepth * kLfoVolumeScale);
  for (auto& v : feedbackVolume) {
    v.reset(sampleRate, kRampSeconds);
    v.setCurrentAndTargetValue(appliedFeedback);
  }
  // The mix is clamped to 0..1, so mix 0.3 leaves dry at 0.7 and wet at 0.3.
  const float wet = juce::jlimit(0.0f, 1.0f, appliedMix);
  dryVolume.reset(sampleRate, kRampSeconds);
  dryVolume.setCurrentAndTargetValue(1.0f - wet);
  wetVolume.reset(sampleRate, kRampSeconds);
  wetVolume.setCurrentAndTargetValue(wet);
  prepared = true;
}

void JuceChorus::applySettings() noexcept {
  appliedRate = rate.load(std::memory_order_relaxed);
  appliedDepth = depth.load(std::memory_order_relaxed);
  appliedFeedback = feedback.load(std::memory_order_relaxed);
  appliedMix = mix.load(std::memory_order_relaxed);
  // An unchanged target leaves a running ramp alone.
  frequency.setTargetValue(appliedRate);
  lfoVolume.setTargetValue(appliedDepth * kLfoVolumeScale);
  const float wet = juce::jlimit(0.0f, 1.0f, appliedMix);
  dryVolume.setTargetValue(1.0f - wet);
  wetVolume.setTargetValue(wet);
  for (auto& v : feedbackVolume) v.setTargetValue(appliedFeedback);
}

void JuceChorus::process(juce::AudioBuffer<float>& buffer) noexcept {
  // Settings given before the preparation are the ones it settles on.
  applySettings();
  // Before prepare the line is empty, so the buffer is left as it is.
  if (!prepared) return;
  const int n = buffer.getNumSamples();
  const int channels = std::min(buffer.getNumChannels(), 2);
  if (n <= 0 || channels <= 0) return;
  float* const* x = buffer.getArrayOfWritePointers();
  for (int start = 0; start < n; start += kChunk) {
    // A mono buffer passes a null second pointer with channels 1, so only channel 0 is read.
    float* piece[2] = {x[0] + start, channels > 1 ? x[1] + start : nullptr};
    processChunk(piece, channels, std::min(kChunk, n - start));
  }
}

void JuceChorus::processChunk(float* const* x, int channels, int n) noexcept {
  // The delay of every sample, shared by both channels.
  float delay[kChunk];
  if (frequency.isSmoothing()) {
    for (int i = 0; i < n; ++i)
      delay[i] = std::sin(phase.advance(lfoIncrement * frequency.getNextValue()) - juce::MathConstants<float>::pi);
  } else {
    const float increment = lfoIncrement * frequency.getTargetValue();
    for (int i = 0; i < n; ++i) delay[i] = std::sin(phase.advance(increment) - juce::MathConstants<float>::pi);
  }
  if (lfoVolume.isSmoothing())
    for (int i = 0; i < n; ++i) delay[i] *= lfoVolume.getNextValue();
  else
    for (int i = 0; i < n; ++i) delay[i] *= lfoVolume.getTargetValue();

  const float longest = static_cast<float>(lineSize - 1);
  int whole[kChunk];
  float fraction[kChunk];
  float wetGain[kChunk];
  float dryGain[kChunk];
  for (int i = 0; i < n; ++i) {
    // sin(phase − π) times depth·0.5 makes ms = 7 + 20·that; depth 0.5 sweeps 2 to 12 ms, and the
    // floor keeps it at least 1 ms.
    const float ms = std::max(1.0f, kModulationMs * delay[i] + kCentreDelayMs);
    // 12 ms at 48 kHz is 576 samples; the clamp keeps the read inside the ring.
    const float samples = juce::jlimit(0.0f, longest, static_cast<float>(ms * sampleRate / 1000.0));
    whole[i] = static_cast<int>(std::floor(samples));
    fraction[i] = samples - static_cast<float>(whole[i]);
    wetGain[i] = wetVolume.getNextValue();
    dryGain[i] = dryVolume.getNextValue();
  }

  for (int ch = 0; ch < channels; ++ch) {
    float* s = x[ch];
    float* memory = line.data() + static_cast<size_t>(ch) * static_cast<size_t>(lineSize);
    auto& feedbackGain = feedbackVolume[ch];
    int at = position[ch];
    float last = lastOutput[ch];
    for (int i = 0; i < n; ++i) {
      const float dry = s[i];
      // The previous output times the feedback is subtracted before the write, so the feedback
      // goes in with inverted sign.
      memory[at] = dry - last;
      // The write head moves backwards, so at + whole holds the sample written whole steps
      // earlier; both indices stay below 2·lineSize, so one wrap is enough.
      int i1 = at + whole[i];
      if (i1 >= lineSize) i1 -= lineSize;
      int i2 = i1 + 1;
      if (i2 >= lineSize) i2 -= lineSize;
      const float v1 = memory[i1];
      const float v2 = memory[i2];
      const float wet = v1 + fraction[i] * (v2 - v1);
      last = wet * feedbackGain.getNextValue();
      at = at == 0 ? lineSize - 1 : at - 1;
      const float wetPart = wet * wetGain[i];
      const float dryPart = dry * dryGain[i];
      s[i] = wetPart + dryPart;
    }
    // The head and the feedback sample carry over into the next chunk and block.
    position[ch] = at;
    lastOutput[ch] = last;
  }
}
