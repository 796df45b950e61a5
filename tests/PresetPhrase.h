#pragma once

// The test phrase of a factory preset: what the library's checks and the
// preset tool play through a whole processor at 48 kHz. The phrase fits the
// preset: a held chord with release, low notes for basses, hits for drums, a
// held chord at a host tempo for arpeggios, and for MPE presets notes on
// their own channels with bend, pressure and CC74 moving. After the last key
// goes up the render runs on until the output has fallen silent (or a cap).

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "SignalMeasures.h"
#include "processor/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

namespace presetphrase {

enum class Phrase { Chord, Low, Hits, Arpeggio, Expression };

inline const char* phraseName(Phrase p) {
  switch (p) {
    case Phrase::Chord: return "chord";
    case Phrase::Low: return "low notes";
    case Phrase::Hits: return "hits";
    case Phrase::Arpeggio: return "arpeggio";
    case Phrase::Expression: return "MPE expression";
  }
  return "?";
}

inline bool nameHasWord(const juce::String& name, const juce::String& word) {
  juce::StringArray words;
  words.addTokens(name.upToLastOccurrenceOf(".demo", false, false), " _-", "");
  return words.contains(word);
}

inline float valueOf(PluginProcessor& p, const char* id) {
  const auto* value = p.getValueTreeState().getRawParameterValue(id);
  return value != nullptr ? value->load() : 0.0f;
}

// From what the preset switches on first, then from its engine and its name.
inline Phrase phraseFor(const juce::String& name, PluginProcessor& p) {
  if (valueOf(p, "MPE Keys") > 0.5f) return Phrase::Expression;
  if (valueOf(p, "Arpeggiator") > 0.5f) return Phrase::Arpeggio;
  const int engine = static_cast<int>(valueOf(p, "Osc Engine"));
  if (engine >= 13 && engine <= 15) return Phrase::Hits;
  if (nameHasWord(name, "Bass") || nameHasWord(name, "Sub")) return Phrase::Low;
  return Phrase::Chord;
}

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr double kBpm = 120.0;
// Below this peak over a 100 ms window the output counts as silent (-80 dBFS).
constexpr float kSilentPeak = 1.0e-4f;
// The first key goes down after this: preparation leaves the output gain at
// unity and it ramps to the preset's level over 20 ms.
constexpr double kLeadIn = 0.05;

struct Rendered {
  std::vector<float> left, right;
  size_t soundingStart = 0, soundingEnd = 0;  // the samples in which keys are down
  bool fellSilent = false;
  bool finite = true;
  double peak = 0.0;
  double soundingRms = 0.0;  // both channels, over the sounding part
};

namespace detail {

struct Event {
  double seconds;
  juce::MidiMessage message;
};

// A host that plays at 120 BPM from the first block on.
struct Transport : juce::AudioPlayHead {
  long long sample = 0;
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(kBpm);
    info.setTimeInSamples(sample);
    info.setPpqPosition(static_cast<double>(sample) / kRate * kBpm / 60.0);
    return info;
  }
};

inline void chord(std::vector<Event>& events, std::initializer_list<int> notes, double off, int channel = 1) {
  for (int n : notes) {
    events.push_back({0.0, juce::MidiMessage::noteOn(channel, n, static_cast<juce::uint8>(100))});
    events.push_back({off, juce::MidiMessage::noteOff(channel, n)});
  }
}

// Events and the time the last key goes up.
inline double events(Phrase phrase, std::vector<Event>& out) {
  switch (phrase) {
    case Phrase::Chord:
      chord(out, {60, 64, 67}, 1.2);
      return 1.2;
    case Phrase::Low:
      out.push_back({0.0, juce::MidiMessage::noteOn(1, 36, static_cast<juce::uint8>(100))});
      out.push_back({0.45, juce::MidiMessage::noteOff(1, 36)});
      out.push_back({0.5, juce::MidiMessage::noteOn(1, 43, static_cast<juce::uint8>(90))});
      out.push_back({0.95, juce::MidiMessage::noteOff(1, 43)});
      return 0.95;
    case Phrase::Hits: {
      const int velocities[] = {110, 80, 100, 70};
      for (int k = 0; k < 4; ++k) {
        const double t = 0.25 * k;
        out.push_back({t, juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(velocities[k]))});
        out.push_back({t + 0.1, juce::MidiMessage::noteOff(1, 48)});
      }
      return 0.85;
    }
    case Phrase::Arpeggio:
      chord(out, {48, 55, 60, 64}, 2.0);
      return 2.0;
    case Phrase::Expression: {
      const int notes[] = {60, 64, 67};
      for (int k = 0; k < 3; ++k) {
        const int channel = 2 + k;
        out.push_back({0.0, juce::MidiMessage::noteOn(channel, notes[k], static_cast<juce::uint8>(90))});
        // Every 10 ms: a bend wobbling about a semitone's worth, pressure
        // swelling and easing off, CC74 sweeping up and down.
        for (int step = 1; step < 120; ++step) {
          const double t = 0.01 * step;
          const double x = t / 1.2;
          const int bend = 8192 + static_cast<int>(std::lround(300.0 * std::sin(2.0 * 3.14159265358979 * (3.0 + k) * t)));
          const int pressure = static_cast<int>(std::lround(127.0 * (x < 0.5 ? 2.0 * x : 1.0 - 1.2 * (x - 0.5))));
          const int timbre = static_cast<int>(std::lround(64.0 + 63.0 * std::sin(2.0 * 3.14159265358979 * x)));
          out.push_back({t, juce::MidiMessage::pitchWheel(channel, std::clamp(bend, 0, 16383))});
          out.push_back({t, juce::MidiMessage::channelPressureChange(channel, std::clamp(pressure, 0, 127))});
          out.push_back({t, juce::MidiMessage::controllerEvent(channel, 74, std::clamp(timbre, 0, 127))});
        }
        out.push_back({1.2, juce::MidiMessage::noteOff(channel, notes[k])});
      }
      return 1.2;
    }
  }
  return 0.0;
}

}  // namespace detail

// Plays the phrase on a processor that holds the preset, prepared here at
// 48 kHz in blocks of 10 ms; maxTailSeconds bounds the render after the
// last key goes up.
inline Rendered render(PluginProcessor& p, Phrase phrase, double maxTailSeconds = 8.0) {
  std::vector<detail::Event> events;
  const double keysUp = kLeadIn + detail::events(phrase, events);
  for (auto& e : events) e.seconds += kLeadIn;
  std::stable_sort(events.begin(), events.end(),
                   [](const detail::Event& a, const detail::Event& b) { return a.seconds < b.seconds; });

  detail::Transport transport;
  p.setPlayHead(&transport);
  p.setPlayConfigDetails(0, 2, kRate, kBlock);
  p.prepareToPlay(kRate, kBlock);

  Rendered r;
  const auto sampleOf = [](double seconds) { return static_cast<long long>(std::llround(seconds * kRate)); };
  const long long soundingEnd = sampleOf(keysUp);
  const long long cap = soundingEnd + sampleOf(maxTailSeconds);
  r.soundingStart = static_cast<size_t>(sampleOf(kLeadIn));
  r.soundingEnd = static_cast<size_t>(soundingEnd);

  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  size_t next = 0;
  long long quietSince = -1;
  for (long long start = 0; start < cap; start += kBlock) {
    midi.clear();
    for (; next < events.size() && sampleOf(events[next].seconds) < start + kBlock; ++next)
      midi.addEvent(events[next].message, static_cast<int>(std::max<long long>(0, sampleOf(events[next].seconds) - start)));
    transport.sample = start;
    p.processBlock(buffer, midi);

    float blockPeak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < kBlock; ++i) blockPeak = std::max(blockPeak, std::fabs(buffer.getSample(ch, i)));
    r.left.insert(r.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    r.right.insert(r.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);

    if (start + kBlock <= soundingEnd || !(blockPeak < kSilentPeak)) {
      quietSince = -1;
    } else if (quietSince < 0) {
      quietSince = start;
    } else if (start + kBlock - quietSince >= sampleOf(0.1)) {
      r.fellSilent = true;
      break;
    }
  }
  p.releaseResources();
  p.setPlayHead(nullptr);

  double energy = 0.0;
  for (const auto* channel : {&r.left, &r.right}) {
    for (size_t i = 0; i < channel->size(); ++i) {
      const double v = (*channel)[i];
      if (!std::isfinite(v)) {
        r.finite = false;
        continue;
      }
      r.peak = std::max(r.peak, std::fabs(v));
      if (i >= r.soundingStart && i < r.soundingEnd) energy += v * v;
    }
  }
  const size_t sounding = std::max<size_t>(1, r.soundingEnd - r.soundingStart);
  r.soundingRms = std::sqrt(energy / static_cast<double>(2 * sounding));
  return r;
}

// ---- What the library promises of every phrase, and how it is measured ----

// Every preset's phrase is staged to this loudness (LUFS, the loudest 400 ms
// while keys are down), within the tolerance.
constexpr double kLoudness = -22.0;
constexpr double kLoudnessTolerance = 2.0;
// Heard without the output limiter, no phrase goes beyond this peak (dBFS),
constexpr double kPeakCeilingDb = 0.0;
// and the limiter takes no more than this off its loudness: it may hold
// transients, never the body of the sound.
constexpr double kLimiterTouchDb = 1.0;
// The first 15 ms stand no more than this above both the following 65 ms and
// the phrase's loudness, unless the name promises a hit.
constexpr double kSpikeDb = 6.0;
// Any two presets lie at least this far apart (see distance below).
constexpr double kMinDistanceDb = 3.0;

inline bool promisesAHit(const juce::String& name) {
  for (const char* word : {"Kick", "Snare", "Hat", "Perc", "Tom"})
    if (nameHasWord(name, word)) return true;
  return false;
}

struct Measures {
  double loudness = 0.0;  // LUFS
  double spike = 0.0;     // dB
  std::vector<double> bands, contour;
};

inline Measures measure(const Rendered& r) {
  const auto power = quorvextest::kWeightedPower(r.left, r.right, kRate);
  const auto at = [&](double seconds) { return r.soundingStart + static_cast<size_t>(std::lround(seconds * kRate)); };
  Measures m;
  m.loudness = quorvextest::loudestMomentary(power, r.soundingStart, r.soundingEnd, kRate);
  const double attack = quorvextest::loudnessOf(power, at(0.0), at(0.015));
  const double following = quorvextest::loudnessOf(power, at(0.015), at(0.08));
  m.spike = attack - std::max(following, m.loudness);
  m.bands = quorvextest::spectralShape(r.left, r.right, r.soundingStart, r.soundingEnd, kRate);
  m.contour = quorvextest::levelContour(power, r.soundingStart, kRate, m.loudness);
  return m;
}

// The check without the limiter plays only this long after the keys go up:
// the peaks come while they are down.
constexpr double kUnlimitedTail = 0.25;

// A preset's phrase as the library's checks hear it.
struct Heard {
  Phrase phrase = Phrase::Chord;
  // As stored: the limiter as the preset sets it, the tail to its end.
  bool finite = false, fellSilent = false;
  double peak = 0.0, soundingRms = 0.0;
  Measures measures;
  // With the limiter off, without the tail.
  double unlimitedLoudness = 0.0, unlimitedPeak = 0.0;
};

// Plays the phrase of the preset that load(processor) puts into a fresh
// processor, twice, each time in a fresh processor on a fresh thread.
template <typename Load>
Heard hear(const juce::String& name, Load load) {
  Heard h;
  auto play = [&](bool limited) {
    auto p = std::make_unique<PluginProcessor>();
    load(*p);
    if (!limited) {
      auto* limiter = p->getValueTreeState().getParameter("Limiter On");
      limiter->setValueNotifyingHost(0.0f);
    }
    h.phrase = phraseFor(name, *p);
    const auto r = limited ? render(*p, h.phrase) : render(*p, h.phrase, kUnlimitedTail);
    if (limited) {
      h.finite = r.finite;
      h.fellSilent = r.fellSilent;
      h.peak = r.peak;
      h.soundingRms = r.soundingRms;
      h.measures = measure(r);
    } else {
      h.finite = h.finite && r.finite;
      h.unlimitedLoudness = measure(r).loudness;
      h.unlimitedPeak = r.peak;
    }
  };
  std::thread([&] { play(true); }).join();
  std::thread([&] { play(false); }).join();
  return h;
}

// What an MPE or an LFO preset is about must be heard: its phrase with the
// MPE routings (or the LFO amounts) as stored against the same with them at
// zero, the difference's energy over the still phrase's, in dB, while keys
// are down, no less than this.
constexpr double kModulationHeardDb = -20.0;

inline bool isAboutModulation(const juce::String& name) {
  const int category = PresetManager::categoryForFactoryName(name);
  return category == PresetManager::kMpePresets || category == PresetManager::kLfoPresets;
}

template <typename Load>
double modulationChangeDb(const juce::String& name, Load load) {
  const bool mpe = PresetManager::categoryForFactoryName(name) == PresetManager::kMpePresets;
  auto play = [&](bool still) {
    auto p = std::make_unique<PluginProcessor>();
    load(*p);
    if (still) {
      for (const auto& row : quorvex::params::kFixedParameters) {
        const juce::String id(row.id);
        const bool moves = mpe ? id.startsWith("MPE ") && id != "MPE Keys"
                               : id.startsWith("LFO ") && id.endsWith(" Amount");
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p->getValueTreeState().getParameter(id));
        if (moves && parameter != nullptr) parameter->setValueNotifyingHost(parameter->convertTo0to1(0.0f));
      }
    }
    const auto audio = render(*p, phraseFor(name, *p), 0.0);
    std::vector<float> sounding;
    for (const auto* channel : {&audio.left, &audio.right})
      sounding.insert(sounding.end(), channel->begin() + static_cast<long>(audio.soundingStart),
                      channel->begin() + static_cast<long>(audio.soundingEnd));
    return sounding;
  };
  std::vector<float> moving, still;
  std::thread([&] { moving = play(false); }).join();
  std::thread([&] { still = play(true); }).join();
  double difference = 0.0, level = 0.0;
  for (size_t k = 0; k < moving.size() && k < still.size(); ++k) {
    difference += (static_cast<double>(moving[k]) - still[k]) * (static_cast<double>(moving[k]) - still[k]);
    level += static_cast<double>(still[k]) * still[k];
  }
  return 10.0 * std::log10(std::max(1e-30, difference) / std::max(1e-30, level));
}

// Two presets' distance in dB: the larger of their spectra's and their level
// contours' RMS differences.
inline double distance(const Measures& a, const Measures& b) {
  return std::max(quorvextest::rmsDifference(a.bands, b.bands), quorvextest::rmsDifference(a.contour, b.contour));
}

// Runs job(i) for i in 0..count-1, `threads` at a time, each on a fresh
// thread: the engines' per-thread random generator then starts where it does
// in a new host, whatever played before, and every render repeats exactly.
template <typename Job>
void onFreshThreads(size_t count, unsigned threads, Job job) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < std::max(1u, threads); ++t)
    workers.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) std::thread([&job, i] { job(i); }).join();
    });
  for (auto& w : workers) w.join();
}

}  // namespace presetphrase
