#include "audio/JuceDJFilter.h"

#include <algorithm>

JuceDJFilter::JuceDJFilter() {
  for (auto* section : {&lowPass, &highPass}) {
    section->setCutoffFrequency(1000.0f);
    section->setResonance(3.0f);
  }
}

void JuceDJFilter::prepare(const juce::dsp::ProcessSpec& setup) {
  sampleRate = setup.sampleRate;
  channels = std::min(static_cast<size_t>(setup.numChannels), static_cast<size_t>(tevra::StateVariableSection::kMaxChannels));
  lowPass.prepare(setup.sampleRate);
  highPass.prepare(setup.sampleRate);
  position.reset(setup.sampleRate, static_cast<double>(0.1f));
}

// Below 44.1 kHz the top of the sweep lies above Nyquist, where the section's
// prewarped coefficient turns negative and the filter blows up; keep it just
// under, as the framework's phaser does.
void JuceDJFilter::setSectionCutoff(tevra::StateVariableSection& section, float hz) noexcept {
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
  const size_t n = voiceBlock.getNumSamples();
  const size_t used = std::min(voiceBlock.getNumChannels(), channels);
  // The sections work on copies for the block: the samples written cannot
  // alias their state, which then stays in registers. Both channels run in
  // one loop, four independent recurrences side by side.
  auto lp = lowPass;
  auto hp = highPass;
  if (used == 2) {
    float* x0 = voiceBlock.getChannelPointer(0);
    float* x1 = voiceBlock.getChannelPointer(1);
    for (size_t i = 0; i < n; ++i) {
      const float in0 = x0[i];
      const float in1 = x1[i];
      const float l0 = lp.processSample(0, in0).low;
      const float h0 = hp.processSample(0, in0).high;
      const float l1 = lp.processSample(1, in1).low;
      const float h1 = hp.processSample(1, in1).high;
      x0[i] = l0 * low + h0 * high;
      x1[i] = l1 * low + h1 * high;
    }
  } else {
    for (size_t ch = 0; ch < used; ++ch) {
      float* x = voiceBlock.getChannelPointer(ch);
      const int c = static_cast<int>(ch);
      for (size_t i = 0; i < n; ++i) {
        const float l = lp.processSample(c, x[i]).low;
        const float h = hp.processSample(c, x[i]).high;
        x[i] = l * low + h * high;
      }
    }
  }
  lowPass = lp;
  highPass = hp;
  position.skip(static_cast<int>(n) - 1);
}
