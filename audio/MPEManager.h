#pragma once

// Per-channel MPE expression: pitch bend, pressure and controller 74 of each
// of the 16 MIDI channels, smoothed, and routed through 24 depths onto eight
// destinations per channel. A voice reads the destinations of the channel
// its note came from.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

#include "VoiceModulation.h"

namespace tevra::mpe {

// Per channel: frequency (semitones), harmonics, timbre, morph, filter,
// LFO 1 speed, engine and gain, in the form the voice takes them.
using MPEDestinations = VoiceModulation::Mpe;

enum Source : int { PitchBend = 0, Pressure, Timbre, kNumSources };
enum Destination : int { Frequency = 0, Harmonics, TimbreDestination, Morph, Filter, Lfo1Speed, Engine, Gain,
                         kNumDestinations };

class MPEManager {
 public:
  static constexpr int kNumChannels = 16;
  static constexpr int kBlockSize = 12;

  MPEManager();
  MPEManager(const MPEManager&) = delete;
  MPEManager& operator=(const MPEManager&) = delete;

  // ---- MIDI (audio thread, only while "MPE Keys" is on) ----
  // Channels outside 1..16 are ignored.
  void setMPEPressure(int channel, int value);      // 0..127
  void setMPETimbre(int channel, int value);        // 0..127
  void setMPEPitchBend(int channel, int value14);   // 0..16383
  // A note-on: the channel's bend starts unbent, and the first value of each
  // source after it is taken at once. Channel 0 (a system message) counts as 1.
  void startMPENote(int channel);

  // ---- render (audio thread, or while no render runs) ----
  void prepare(double sampleRate);
  // One internal block: the values glide 12 samples on and the destinations
  // are recomputed.
  void process();
  // Applies a pending reset now. The render calls it before a block's MIDI,
  // so a reset asked for between blocks never eats that block's expression.
  void takeReset() noexcept;
  // The destinations of a MIDI channel; 0, -1 and anything below read
  // channel 1, anything above 16 channel 16.
  const MPEDestinations& outputsFor(int channel) const noexcept;
  float sourceValue(int channel, Source source) const noexcept {
    return channels[channelIndex(channel)].values[source].getCurrentValue();
  }

  // ---- any thread ----
  void setDepth(Destination destination, Source source, float depth) noexcept;
  // Everything back to 0 at the next process() ("MPE Keys" switched off), or
  // at the next takeReset().
  void requestReset() noexcept { resetPending.store(true); }

 private:
  using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
  struct Channel {
    Smoothed values[kNumSources];
    bool applyNextDirectly[kNumSources] = {};
    bool changed = true;  // its outputs must be computed again
  };

  void update(int channel, Source source, float x);
  static int channelIndex(int channel) noexcept {
    return channel < 1 ? 0 : (channel > kNumChannels ? kNumChannels - 1 : channel - 1);
  }

  Channel channels[kNumChannels];
  std::atomic<bool> resetPending{false};
  std::atomic<float> depths[kNumDestinations][kNumSources];
  std::atomic<uint32_t> depthChanges{0};
  uint32_t seenDepthChanges = 0;
  MPEDestinations outputs[kNumChannels];
};

}  // namespace tevra::mpe
