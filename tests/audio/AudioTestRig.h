#pragma once

// The audio path's test fixture: a probe engine that stands in for the real
// engines, and a processor whose voices play it in every slot.

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ProcessorInternals.h"
#include "engines/Engine.h"
#include "engines/EngineSlots.h"
#include "engines/dsplib/Pitch.h"
#include "processor/PluginProcessor.h"

namespace audiotest {

// Test-only engine: renders a sine at the pitch it is given (or a constant,
// or loud noise), remembers the last parameters and, unless told not to,
// logs the calls it gets. With logging off it allocates nothing, so it can
// run under the real-time probe.
class ProbeEngine : public osc::Engine {
 public:
  enum class Signal { Sine, Constant, Noise };

  explicit ProbeEngine(Signal s = Signal::Sine, float level = 1.0f, bool logCalls = true)
      : signal(s), amplitude(level), logging(logCalls) {}

  void UseSlotSettings(int slot) {
    main_output_gain = osc::kEngineSlots[slot].main_gain;
    aux_output_gain = osc::kEngineSlots[slot].aux_gain;
    output_is_enveloped = osc::kEngineSlots[slot].enveloped;
  }

  void Init(dsplib::BufferAllocator*) override { note("Init"); }
  void Reset() override {
    note("Reset");
    phase = 0.0;
  }
  void LoadUserData(const uint8_t* data) override {
    note("LoadUserData");
    userData = data;
    firstByte = data != nullptr ? data[0] : -1;
  }
  void SetSampleRate(float rate) override {
    note("SetSampleRate");
    sample_rate = rate;
  }
  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size, bool*) override {
    note(size == 0 ? "Render0" : "Render");
    last = p;
    ++renders;
    if (size > 0 && logging) triggers.push_back(p.trigger_flags);
    const double increment = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    for (size_t i = 0; i < size; ++i) {
      float v = amplitude;
      if (signal == Signal::Sine) {
        v = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * phase));
        phase += increment;
        if (phase >= 1.0) phase -= 1.0;
      } else if (signal == Signal::Noise) {
        noise = noise * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
      }
      out[i] = v;
      aux[i] = -v;
    }
  }

  Signal signal;
  float amplitude;
  bool logging;
  double phase = 0.0;
  uint32_t noise = 12345u;
  std::vector<std::string> log;
  std::vector<int> triggers;
  osc::EngineParameters last;
  int renders = 0;
  const uint8_t* userData = nullptr;
  int firstByte = -2;

 private:
  void note(const char* call) {
    if (logging) log.push_back(call);
  }
};

// A processor prepared at a rate, with every voice playing a constant probe
// (0.5, not logging) in every slot and a plain envelope (instant attack, full
// sustain).
struct ProcessorRig {
  std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
  std::vector<std::unique_ptr<ProbeEngine>> engines;  // one per voice
  double sampleRate;

  explicit ProcessorRig(double rate = 48000.0, int maxBlock = 512, float release = 0.0f) : sampleRate(rate) {
    for (int v = 0; v < tevra::kNumVoices; ++v) {
      engines.push_back(std::make_unique<ProbeEngine>(ProbeEngine::Signal::Constant, 0.5f, false));
      auto& voice = internals(*processor).voices[v];
      for (int slot = 0; slot < osc::kNumEngineSlots; ++slot) voice.setEngine(slot, engines.back().get());
      voice.setParameter(tevra::VoiceParamId::Attack, 0.0f);
      voice.setParameter(tevra::VoiceParamId::Decay, 0.0f);
      voice.setParameter(tevra::VoiceParamId::Sustain, 1.0f);
      voice.setParameter(tevra::VoiceParamId::Release, release);
      voice.setParameter(tevra::VoiceParamId::RampTime, 0.0f);
    }
    processor->setPlayConfigDetails(0, 2, rate, maxBlock);
    processor->prepareToPlay(rate, maxBlock);
  }

  // Renders n samples with the given MIDI; returns the left channel.
  std::vector<float> render(int n, const juce::MidiBuffer& midi = {}, int channels = 2) {
    juce::AudioBuffer<float> buffer(channels, n);
    juce::MidiBuffer copy(midi);
    processor->processBlock(buffer, copy);
    return channels > 0 ? std::vector<float>(buffer.getReadPointer(0), buffer.getReadPointer(0) + n)
                        : std::vector<float>{};
  }

  void send(const juce::MidiMessage& m) { internals(*processor).handleSingleMidiMessage(m); }
};

inline int firstNonZero(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) > 1e-7f) return static_cast<int>(i);
  return -1;
}

}  // namespace audiotest
