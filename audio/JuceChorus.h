#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

// The chorus of the modulation slot: the framework's chorus (its 7 ms centre
// delay kept), given the user's settings at the start of every block it runs.
class JuceChorus {
 public:
  // Setters may run on any thread, the audio thread included.
  void setRate(float hz) noexcept { rate.store(hz, std::memory_order_relaxed); }
  void setDepth(float newDepth) noexcept { depth.store(newDepth, std::memory_order_relaxed); }
  void setFeedback(float newFeedback) noexcept { feedback.store(newFeedback, std::memory_order_relaxed); }
  void setMix(float newMix) noexcept { mix.store(newMix, std::memory_order_relaxed); }
  float getMix() const noexcept { return mix.load(std::memory_order_relaxed); }

  // Allocates the delay line and resets it.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // Channels 0 and 1 in place; does nothing before prepare().
  void process(juce::AudioBuffer<float>& buffer) noexcept;

 private:
  juce::dsp::Chorus<float> chorus;
  std::atomic<float> rate{1.0f};
  std::atomic<float> depth{0.5f};
  std::atomic<float> feedback{0.2f};
  std::atomic<float> mix{0.0f};
  int maxBlock = 0;
};
