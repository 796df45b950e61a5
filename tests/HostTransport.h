#pragma once

// A host's transport as a host drives it, block by block: at the start of
// each block the position in samples, seconds and quarter notes, the tempo
// and 4/4, whether it plays, and its loop. While it plays and loops, a block
// that would run past the loop's end is cut there and the next one starts
// at the loop's start, as hosts do.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace quorvextest {

struct HostTransport : juce::AudioPlayHead {
  HostTransport(double rate, double tempo) : sampleRate(rate), bpm(tempo) {}

  const double sampleRate;
  const double bpm;
  juce::int64 samples = 0;  // where the next block starts
  bool playing = false;
  bool looping = false;
  double loopStart = 0.0, loopEnd = 0.0;  // quarter notes

  double samplesPerBeat() const { return sampleRate * 60.0 / bpm; }
  double ppq() const { return static_cast<double>(samples) / samplesPerBeat(); }
  juce::int64 toSamples(double beats) const { return juce::roundToInt(beats * samplesPerBeat()); }

  void loop(double startBeats, double endBeats) {
    looping = true;
    loopStart = startBeats;
    loopEnd = endBeats;
  }
  void moveTo(double beats) { samples = toSamples(beats); }

  // The length of the next block the host asks for, given the length it likes.
  int nextBlock(int preferred) const {
    if (playing && looping) {
      const auto left = toSamples(loopEnd) - samples;
      if (left > 0 && left < preferred) return static_cast<int>(left);
    }
    return preferred;
  }

  // After a block of n samples has been rendered.
  void advance(int n) {
    if (!playing) return;
    samples += n;
    if (looping && samples >= toSamples(loopEnd)) samples = toSamples(loopStart) + (samples - toSamples(loopEnd));
  }

  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(playing);
    info.setIsLooping(looping);
    if (looping) info.setLoopPoints(LoopPoints{loopStart, loopEnd});
    info.setBpm(bpm);
    info.setTimeSignature(TimeSignature{});
    info.setTimeInSamples(samples);
    info.setTimeInSeconds(static_cast<double>(samples) / sampleRate);
    info.setPpqPosition(ppq());
    info.setPpqPositionOfLastBarStart(std::floor(ppq() / 4.0) * 4.0);
    return info;
  }
};

}  // namespace quorvextest
