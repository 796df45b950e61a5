#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

// Stereo echo: one ring per channel read with a four-point cubic at a
// smoothed delay time, fed straight (stereo echo) or crossed (ping-pong) and
// blended with the dry signal by an equal-power law. The time is free in
// milliseconds or a note value at the current tempo.
class PingPongDelay {
 public:
  static constexpr int kNumDivisions = 12;
  // Note values of "Delay SyncedTime" in beats, in choice order.
  static const std::array<float, kNumDivisions> noteMultipliers;

  // The six user settings, written together by the parameter callback on
  // any thread (the audio thread included).
  void setParameters(float timeMs, float newFeedback, float newSpread, float newMix, int division,
                     bool isSynced) noexcept;
  // Beats per minute for synced times; the render writes it before the
  // effects run. Values that are not a positive number are ignored.
  void setTempo(float bpm) noexcept;

  // Allocates and clears the rings for the rate; not on the audio thread.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // Channels 0 (left) and 1 (right) in place; does nothing before prepare()
  // or with fewer than two channels.
  void process(juce::AudioBuffer<float>& buffer) noexcept;

  // A synced division (0..11) in milliseconds at the current tempo.
  float calculateDelayTime(int index) const noexcept;

  float getMix() const noexcept { return mix.load(std::memory_order_relaxed); }
  int getRingSize() const noexcept { return left.size; }
  float getTempo() const noexcept { return tempo.load(std::memory_order_relaxed); }
  bool isCrossed() const noexcept { return crossed != 0; }

 private:
  struct Ring {
    std::unique_ptr<float[]> samples;
    int32_t writeIndex = 0;
    int32_t size = 1024;
    int32_t mask = 1023;
    void prepare(double sampleRate);
    // The sample `delay` samples back, fractions by a Catmull-Rom cubic.
    float read(int32_t whole, double fraction) const noexcept;
    void write(float x) noexcept {
      samples[static_cast<size_t>(writeIndex)] = x;
      writeIndex = (writeIndex + 1) & mask;
    }
  };

  Ring left, right;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delaySmoother;
  std::atomic<float> tempo{120.0f};
  double sampleRate = 44100.0;
  std::atomic<float> time{200.0f};
  std::atomic<float> feedback{0.5f};
  std::atomic<float> spread{0.5f};
  std::atomic<float> mix{0.0f};
  std::atomic<int32_t> syncedIndex{0};
  int32_t crossed = 0;  // audio thread
  std::atomic<bool> synced{false};
};
