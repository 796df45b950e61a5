// The whole instrument at 48 kHz: eight held notes on one engine at a time,
// first with the voice filters and the whole output stage off, then on one
// engine with the filters alone and with every stage on. "core_percent" is the
// share of one core that real-time audio costs (100 = exactly real time).

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <initializer_list>
#include <utility>

#include "processor/PluginProcessor.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

using Settings = std::initializer_list<std::pair<const char*, float>>;

void set(PluginProcessor& p, const char* id, float plain) {
  if (auto* parameter = p.getValueTreeState().getParameter(id))
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

const Settings kEverythingOff = {{"Filter On", 0.0f}, {"Limiter On", 0.0f}};
const Settings kFiltersOnly = {{"Filter On", 1.0f}, {"Filter Freq", 0.3f}, {"Limiter On", 0.0f}};
const Settings kEveryStage = {{"Filter On", 1.0f},    {"Filter Freq", 0.3f},        {"Dist Mix", 0.5f},
                              {"FX Modulation Mix", 0.5f}, {"Delay Mix", 0.4f},    {"Reverb Mix", 0.4f},
                              {"Global Gain", -3.0f}, {"Limiter On", 1.0f}};

void run(benchmark::State& state, int engine, Settings settings, float modulationSelect = 0.0f) {
  PluginProcessor processor;
  processor.setPlayConfigDetails(0, 2, kRate, kBlock);
  processor.prepareToPlay(kRate, kBlock);
  set(processor, "Osc Engine", static_cast<float>(engine));
  for (const auto& [id, value] : settings) set(processor, id, value);
  set(processor, "FX Modulation Select", modulationSelect);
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
}

void BM_Instrument(benchmark::State& state) {
  const int engine = static_cast<int>(state.range(0));
  run(state, engine, kEverythingOff);
  state.SetLabel(osc::kEngineSlots[osc::UserToInternal(engine)].name);
}
BENCHMARK(BM_Instrument)->DenseRange(0, 23)->Unit(benchmark::kMillisecond)->UseRealTime();

// Virtual analog with its filters, then with every stage and chorus or phaser.
void BM_InstrumentStages(benchmark::State& state) {
  switch (state.range(0)) {
    case 0: run(state, 0, kFiltersOnly); state.SetLabel("voice filters"); break;
    case 1: run(state, 0, kEveryStage, 0.0f); state.SetLabel("every stage, chorus"); break;
    default: run(state, 0, kEveryStage, 1.0f); state.SetLabel("every stage, phaser"); break;
  }
}
BENCHMARK(BM_InstrumentStages)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  juce::ScopedJuceInitialiser_GUI juce;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
