#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The phaser of the modulation slot: the framework's phaser, given the user's
// settings at the start of every block it runs.
class JucePhaser {
 public:
  // Setters may run on any thread, the audio thread included.
  void setRate(float hz) noexcept { rate.store(hz, std::memory_order_relaxed); }
  void setDepth(float newDepth) noexcept { depth.store(newDepth, std::memory_order_relaxed); }
  void setCentreFrequency(float hz) noexcept { centreFrequency.store(hz, std::memory_order_relaxed); }
  void setFeedback(float newFeedback) noexcept { feedback.store(newFeedback, std::memory_order_relaxed); }
  void setMix(float newMix) noexcept { mix.store(newMix, std::memory_order_relaxed); }

  // Prepares and resets the framework phaser.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // Channels 0 and 1 in place; does nothing before prepare().
  void process(juce::AudioBuffer<float>& buffer) noexcept;

 private:
  juce::dsp::Phaser<float> phaser;
  std::atomic<float> rate{1.0f};
  std::atomic<float> depth{0.2f};
  std::atomic<float> centreFrequency{1300.0f};
  std::atomic<float> feedback{0.5f};
  std::atomic<float> mix{0.0f};
  int maxBlock = 0;
};
