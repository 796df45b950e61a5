#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <vector>

// The chorus of the modulation slot. It computes what the framework's chorus
// computes (7 ms centre delay, sine LFO, linear dry/wet, 50 ms smoothing),
// operation for operation, so the sound is bit-identical to it; it is written
// out here because the framework's per-sample delay-line calls cost several
// times the arithmetic they carry.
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
  static constexpr int kChunk = 64;

  void applySettings() noexcept;
  void processChunk(float* const* x, int channels, int n) noexcept;

  std::atomic<float> rate{1.0f};
  std::atomic<float> depth{0.5f};
  std::atomic<float> feedback{0.2f};
  std::atomic<float> mix{0.0f};

  // The settings in force: the framework chorus's own defaults until the
  // first block, since a preparation settles the smoothers on them.
  float appliedRate = 1.0f;
  float appliedDepth = 0.25f;
  float appliedFeedback = 0.0f;
  float appliedMix = 0.5f;

  double sampleRate = 44100.0;
  float lfoIncrement = 0.0f;  // radians per sample at 1 Hz
  juce::dsp::Phase<float> phase;
  juce::SmoothedValue<float> frequency{440.0f};
  juce::SmoothedValue<float> lfoVolume;
  juce::SmoothedValue<float> feedbackVolume[2];
  juce::SmoothedValue<float> dryVolume;
  juce::SmoothedValue<float> wetVolume;

  // Two channels of `lineSize` samples; each channel's write and read
  // positions move together, so one position serves both.
  std::vector<float> line;
  int lineSize = 0;
  int position[2] = {};
  float lastOutput[2] = {};
  bool prepared = false;
};
