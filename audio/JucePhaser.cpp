/*
 * Wraps the framework phaser. prepare records the maximum block size, and each process call pushes
 * the five current settings into the phaser, then runs the buffer through it in pieces no longer
 * than that size.
 */
#include "JucePhaser.h"

#include "EffectMath.h"

void JucePhaser::prepare(const juce::dsp::ProcessSpec& setup) {
  phaser.prepare(setup);
  maxBlock = static_cast<int>(setup.maximumBlockSize);
}

void JucePhaser::process(juce::AudioBuffer<float>& buffer) noexcept {
  phaser.setRate(rate.load(std::memory_order_relaxed));
  phaser.setDepth(depth.load(std::memory_order_relaxed));
  phaser.setCentreFrequency(centreFrequency.load(std::memory_order_relaxed));
  phaser.setFeedback(feedback.load(std::memory_order_relaxed));
  phaser.setMix(mix.load(std::memory_order_relaxed));
  effectmath::processInPieces(phaser, buffer, maxBlock);
}
