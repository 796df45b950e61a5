#pragma once

#include <memory>
#include <vector>

#include "engines/Engine.h"
#include "processor/PluginProcessor.h"

namespace rendertest {

// Test engine: a constant on both outputs, remembering the last parameters
// it was given. Allocates nothing, so it can run under the allocation probe.
class ConstantEngine : public osc::Engine {
 public:
  void Init(dsplib::BufferAllocator*) override {}
  void Reset() override {}
  void LoadUserData(const uint8_t* data) override { userData = data; }
  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size, bool*) override {
    last = p;
    ++renders;
    for (size_t i = 0; i < size; ++i) {
      out[i] = level;
      aux[i] = level;
    }
  }

  float level = 0.5f;
  osc::EngineParameters last;
  int renders = 0;
  const uint8_t* userData = nullptr;
};

// A processor prepared at a rate, with every voice playing ConstantEngine in
// every slot and a plain envelope (instant attack, full sustain).
struct ProcessorRig {
  std::unique_ptr<PluginProcessor> processor = std::make_unique<PluginProcessor>();
  std::vector<std::unique_ptr<ConstantEngine>> engines;
  double sampleRate;

  explicit ProcessorRig(double rate = 48000.0, int maxBlock = 512, float release = 0.0f) : sampleRate(rate) {
    for (int v = 0; v < tevra::kNumVoices; ++v) {
      engines.push_back(std::make_unique<ConstantEngine>());
      auto& voice = processor->voices[v];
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

  void send(const juce::MidiMessage& m) { processor->handleSingleMidiMessage(m); }
};

inline int firstNonZero(const std::vector<float>& x) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::abs(x[i]) > 1e-7f) return static_cast<int>(i);
  return -1;
}

}  // namespace rendertest
