#include "EffectsChain.h"

#include <cmath>
#include <limits>

#include "EffectMath.h"

EffectsChain::EffectsChain() { reverb.init(reverbMemory.data()); }

void EffectsChain::prepare(double sampleRate, int maximumBlockSize) {
  const juce::dsp::ProcessSpec setup{sampleRate, static_cast<juce::uint32>(juce::jmax(1, maximumBlockSize)),
                                     2};
  reverb.prepare(static_cast<float>(sampleRate));
  distortion.prepare(sampleRate);
  chorus.prepare(setup);
  phaser.prepare(setup);
  delay.prepare(setup);
  limiter.prepare(setup);
  outputGain.reset(sampleRate, 0.02);
  outputGain.setCurrentAndTargetValue(1.0f);
}

void EffectsChain::process(juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept {
  const int channels = buffer.getNumChannels();
  const int n = buffer.getNumSamples();
  // An empty host block has nothing to process; JUCE's blocks and buffers
  // may not even be addressed at sample 0 then.
  if (n <= 0) return;
  if (channels >= 2) {
    // Only the first two channels carry sound.
    juce::AudioBuffer<float> stereo(buffer.getArrayOfWritePointers(), 2, n);
    if (controls.distortionMix > 0.0f) distortion.process(stereo);
    // The choice truncated toward zero: 0 chorus, 1 phaser, anything else neither.
    const float select = controls.modulationSelect;
    if (controls.modulationMix > 0.0f) {
      if (select >= 1.0f && select < 2.0f)
        phaser.process(stereo);
      else if (select > -1.0f && select < 1.0f)
        chorus.process(stereo);
    }
    if (controls.delayMix > 0.0f) delay.process(stereo);
    if (controls.reverbMix > 0.0f) reverb.process(stereo.getWritePointer(0), stereo.getWritePointer(1), n);
  }
  applyOutputGain(buffer, controls.outputGain);
  if (static_cast<double>(controls.limiterOn) > 0.01) limiter.process(buffer);
}

// One smoother step per block as a ramp across it, then the smoother skips
// the block's length: a gain change arrives within the 20 ms ramp in steps of
// about a block, and a block at unity gain is not touched at all.
void EffectsChain::applyOutputGain(juce::AudioBuffer<float>& buffer, float target) noexcept {
  const int n = buffer.getNumSamples();
  effectmath::retarget(outputGain, target);
  const float start = outputGain.getCurrentValue();
  float end = start;
  if (outputGain.isSmoothing()) end = outputGain.getNextValue();
  const bool ramp = !effectmath::nearlyEqual(start, end);
  for (int ch = 0; ch < buffer.getNumChannels() && n > 0; ++ch) {
    float* x = buffer.getWritePointer(ch);
    if (ramp) {
      const float increment = (end - start) / static_cast<float>(n);
      float gain = start;
      for (int i = 0; i < n; ++i) {
        x[i] *= gain;
        gain += increment;
      }
    } else if (effectmath::nearlyEqual(start, 1.0f)) {
      // unity: the samples stay as they are
    } else if (std::abs(start) < std::numeric_limits<float>::min()) {
      juce::FloatVectorOperations::clear(x, n);
    } else {
      juce::FloatVectorOperations::multiply(x, start, n);
    }
  }
  outputGain.skip(n);
}
