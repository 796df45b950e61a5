#include "audio/JuceDJFilter.h"

#include <algorithm>

JuceDJFilter::JuceDJFilter() {
  lowPass.setType(juce::dsp::StateVariableTPTFilterType::lowpass);
  highPass.setType(juce::dsp::StateVariableTPTFilterType::highpass);
  for (auto* section : {&lowPass, &highPass}) {
    section->setCutoffFrequency(1000.0f);
    section->setResonance(3.0f);
  }
}

void JuceDJFilter::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  channels = setup.numChannels;
  lowPass.prepare(setup);
  highPass.prepare(setup);
  position.reset(setup.sampleRate, static_cast<double>(0.1f));
}

// Below 44.1 kHz the top of the sweep lies above Nyquist, where the section's
// prewarped coefficient turns negative and the filter blows up; keep it just
// under, as the framework's phaser does.
void JuceDJFilter::setSectionCutoff(juce::dsp::StateVariableTPTFilter<float>& section, float hz) noexcept {
  const auto limit = static_cast<float>(0.49 * sampleRate);
  const float cutoff = hz < limit ? hz : limit;
  if (section.getCutoffFrequency() != cutoff) section.setCutoffFrequency(cutoff);
}

void JuceDJFilter::process(juce::dsp::AudioBlock<float>& voiceBlock, bool gate) noexcept {
  const float target = effectmath::clampUnit(basePosition.load(std::memory_order_relaxed) + modulation);
  if (gate) position.setCurrentAndTargetValue(target);
  // Coefficients (a tangent each) are only recomputed when something moved.
  const float q = resonance.load(std::memory_order_relaxed);
  for (auto* section : {&lowPass, &highPass})
    if (section->getResonance() != q) section->setResonance(q);
  effectmath::retarget(position, target);
  const float v = position.getNextValue();

  if (v <= 0.5f) setSectionCutoff(lowPass, cutoffForPosition(2.0f * v));
  if (v >= 0.5f) setSectionCutoff(highPass, cutoffForPosition(2.0f * (v - 0.5f)));
  crossfade = effectmath::clampUnit((v - 0.5f + 0.04f) * 50.0f);

  const float low = 1.0f - crossfade;
  const float high = crossfade;
  for (size_t ch = 0; ch < std::min(voiceBlock.getNumChannels(), channels); ++ch) {
    float* x = voiceBlock.getChannelPointer(ch);
    const int c = static_cast<int>(ch);
    for (size_t i = 0; i < voiceBlock.getNumSamples(); ++i) {
      const float l = lowPass.processSample(c, x[i]);
      const float h = highPass.processSample(c, x[i]);
      x[i] = l * low + h * high;
    }
  }
  position.skip(static_cast<int>(voiceBlock.getNumSamples()) - 1);
}
