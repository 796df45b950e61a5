// The whole instrument at 48 kHz: eight held notes on one engine at a time,
// effects off. "core_percent" is the share of one core that real-time audio
// costs (100 = exactly real time).

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>

#include "processor/PluginProcessor.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

void setEngine(PluginProcessor& p, int engine) {
  for (auto* parameter : p.getParameters())
    if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
      if (ranged->paramID == "Osc Engine") {
        ranged->setValueNotifyingHost(ranged->convertTo0to1(static_cast<float>(engine)));
        return;
      }
  for (auto& voice : p.voices) voice.setParameter(tevra::VoiceParamId::Engine, static_cast<float>(engine));
}

void BM_Instrument(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  PluginProcessor processor;
  processor.setPlayConfigDetails(0, 2, kRate, kBlock);
  processor.prepareToPlay(kRate, kBlock);
  setEngine(processor, engine);
  for (auto& voice : processor.voices) {
    voice.setParameter(tevra::VoiceParamId::Sustain, 1.0f);
    voice.setParameter(tevra::VoiceParamId::Attack, 0.01f);
    voice.setParameter(tevra::VoiceParamId::Release, 0.5f);
  }
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int i = 0; i < 8; ++i) midi.addEvent(juce::MidiMessage::noteOn(1, 48 + 5 * i, (juce::uint8)100), i);
  processor.processBlock(buffer, midi);
  juce::MidiBuffer none;
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < static_cast<int>(kRate) / kBlock; ++b) processor.processBlock(buffer, none);
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  // Each iteration renders one second of audio.
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(osc::kEngineSlots[osc::UserToInternal(engine)].name);
}
BENCHMARK(BM_Instrument)->DenseRange(0, 23)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
