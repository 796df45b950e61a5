#pragma once

// A host's transport for test programs: playing at 120 bpm in 4/4 from
// sample 0, advanced by whoever renders. Lane playback and recording follow
// it; the audio thread moves it while other threads read it.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace quorvextest {

struct PlayingTransport : juce::AudioPlayHead {
  explicit PlayingTransport(double rate = 48000.0) : sampleRate(rate) {}

  std::atomic<juce::int64> samples{0};
  std::atomic<bool> playing{true};
  const double sampleRate;

  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(playing.load(std::memory_order_relaxed));
    info.setBpm(120.0);
    info.setTimeSignature(TimeSignature{});
    const auto time = samples.load(std::memory_order_relaxed);
    info.setTimeInSamples(time);
    info.setTimeInSeconds(static_cast<double>(time) / sampleRate);
    info.setPpqPosition(static_cast<double>(time) / sampleRate * 2.0);
    return info;
  }
};

}  // namespace quorvextest
