#include "audio/JuceChorus.h"

#include "audio/EffectMath.h"

void JuceChorus::prepare(const juce::dsp::ProcessSpec& setup) {
  chorus.prepare(setup);
  maxBlock = static_cast<int>(setup.maximumBlockSize);
}

void JuceChorus::process(juce::AudioBuffer<float>& buffer) noexcept {
  chorus.setRate(rate.load(std::memory_order_relaxed));
  chorus.setDepth(depth.load(std::memory_order_relaxed));
  chorus.setFeedback(feedback.load(std::memory_order_relaxed));
  chorus.setMix(mix.load(std::memory_order_relaxed));
  effectmath::processInPieces(chorus, buffer, maxBlock);
}
