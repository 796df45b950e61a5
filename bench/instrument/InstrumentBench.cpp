// The whole instrument at 48 kHz: eight held notes on one engine at a time,
// first with the voice filters and the whole output stage off, then on one
// engine with the filters alone and with every stage on, and with and without
// the modulation. "core_percent" is the share of one core that real-time
// audio costs (100 = exactly real time). The voice path alone is timed with a
// silent engine in every voice, and a full patch also block by block.

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "ProcessorInternals.h"
#include "engines/SilentEngine.h"
#include "processor/PluginProcessor.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

using Settings = std::initializer_list<std::pair<const char*, float>>;

void set(PluginProcessor& p, const juce::String& id, float plain) {
  if (auto* parameter = p.getValueTreeState().getParameter(id))
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

const Settings kEverythingOff = {{"Filter On", 0.0f}, {"Limiter On", 0.0f}};
const Settings kFiltersOnly = {{"Filter On", 1.0f}, {"Filter Freq", 0.3f}, {"Limiter On", 0.0f}};
const Settings kEveryStage = {{"Filter On", 1.0f},    {"Filter Freq", 0.3f},        {"Dist Mix", 0.5f},
                              {"FX Modulation Mix", 0.5f}, {"Delay Mix", 0.4f},    {"Reverb Mix", 0.4f},
                              {"Global Gain", -3.0f}, {"Limiter On", 1.0f}};

// Every voice's engine when only the voice path is timed.
osc::SilentEngine silence;

void run(benchmark::State& state, int engine, Settings settings, float modulationSelect = 0.0f,
         bool silent = false) {
  PluginProcessor processor;
  processor.setPlayConfigDetails(0, 2, kRate, kBlock);
  processor.prepareToPlay(kRate, kBlock);
  if (silent)
    for (auto& voice : internals(processor).voices) voice.setEngine(osc::UserToInternal(engine), &silence);
  set(processor, "Osc Engine", static_cast<float>(engine));
  for (const auto& [id, value] : settings) set(processor, id, value);
  set(processor, "FX Modulation Select", modulationSelect);
  for (auto& voice : internals(processor).voices) {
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

// The voice path alone: envelopes, low-pass gate, post-filters and routing of
// eight voices whose engine renders silence (not self-enveloped, so the gate
// and its filters run).
void BM_VoicePath(benchmark::State& state) {
  run(state, 0, kEverythingOff, 0.0f, true);
  state.SetLabel("silent engine");
}
BENCHMARK(BM_VoicePath)->Unit(benchmark::kMillisecond)->UseRealTime();

// Virtual analog with its filters, then with every stage and chorus or phaser.
void BM_InstrumentStages(benchmark::State& state) {
  switch (state.range(0)) {
    case 0: run(state, 0, kFiltersOnly); state.SetLabel("voice filters"); break;
    case 1: run(state, 0, kEveryStage, 0.0f); state.SetLabel("every stage, chorus"); break;
    default: run(state, 0, kEveryStage, 1.0f); state.SetLabel("every stage, phaser"); break;
  }
}
BENCHMARK(BM_InstrumentStages)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The cost of the modulation: eight voices of the virtual analog engine,
// without modulation (0) and with it (1): four LFOs of every shape on all
// six destinations, MPE on with its depths routed (gain and engine aside, so
// every voice keeps sounding the same engine), and the arpeggiator playing
// the eight held notes as 1/16 chords. Both get the same MIDI: the eight
// notes, expression on their eight channels every block and, without the
// arpeggiator, the notes struck again every 1/16 as its chords strike them
// (envelopes cost more while they attack and decay than while they sustain).
void modulateEverything(PluginProcessor& processor) {
  const float shapes[4] = {0.5f, 1.0f, 4.0f, 5.0f};
  for (int i = 1; i <= 4; ++i) {
    const juce::String lfo = "LFO " + juce::String(i) + " ";
    set(processor, lfo + "Enabled", 1.0f);
    set(processor, lfo + "Type", shapes[i - 1]);
    set(processor, lfo + "Frequency", 1.5f * static_cast<float>(i));
    set(processor, lfo + "Fade In", 0.2f);
  }
  set(processor, "LFO 2 Sync", 1.0f);
  for (const char* amount : {"LFO Freq Amount", "LFO Timbre Amount", "LFO Morph Amount", "LFO Harmonics Amount",
                             "LFO Cutoff Amount", "LFO Pan Amount"})
    set(processor, amount, 0.3f);
  set(processor, "MPE Keys", 1.0f);
  for (const char* source : {"pitchBend", "pressure", "timbreCC74"})
    for (const char* destination : {"Frequency", "Harmo", "Timbre", "Morph", "Filter", "Lfo1Speed"})
      set(processor, juce::String("MPE ") + source + "To" + destination, 0.2f);
  set(processor, "Arpeggiator", 1.0f);
  set(processor, "Arp Mode", 6.0f);
  set(processor, "Arp Rate", 1.0f);
}

void BM_Modulation(benchmark::State& state) {
  const bool modulated = state.range(0) != 0;
  PluginProcessor processor;
  processor.setPlayConfigDetails(0, 2, kRate, kBlock);
  processor.prepareToPlay(kRate, kBlock);
  set(processor, "Osc Engine", 0.0f);
  set(processor, "Osc Sustain", 1.0f);
  set(processor, "Osc Attack", 0.01f);
  set(processor, "Osc Release", 0.5f);
  if (modulated) modulateEverything(processor);
  juce::AudioBuffer<float> buffer(2, kBlock);
  juce::MidiBuffer midi;
  for (int i = 0; i < 8; ++i) midi.addEvent(juce::MidiMessage::noteOn(1 + i, 48 + 5 * i, (juce::uint8)100), i);
  processor.processBlock(buffer, midi);
  juce::MidiBuffer expression;
  expression.ensureSize(4096);
  double seconds = 0.0;
  int block = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < static_cast<int>(kRate) / kBlock; ++b, ++block) {
      expression.clear();
      for (int c = 1; c <= 8; ++c) {
        expression.addEvent(juce::MidiMessage::pitchWheel(c, 8192 + (block * 37 + c * 100) % 4000), c);
        expression.addEvent(juce::MidiMessage::channelPressureChange(c, (block + c * 9) % 128), 100 + c);
        expression.addEvent(juce::MidiMessage::controllerEvent(c, 74, (block * 3 + c) % 128), 200 + c);
      }
      // 6000 samples a 1/16 at 120 BPM: 12.5 blocks of 480.
      const int sixteenth = (block * kBlock) / 6000;
      if (!modulated && sixteenth != ((block + 1) * kBlock) / 6000) {
        const int at = 6000 - (block * kBlock) % 6000;
        for (int i = 0; i < 8; ++i) {
          expression.addEvent(juce::MidiMessage::noteOff(1 + i, 48 + 5 * i), at);
          expression.addEvent(juce::MidiMessage::noteOn(1 + i, 48 + 5 * i, (juce::uint8)100), at);
        }
      }
      processor.processBlock(buffer, expression);
    }
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(modulated ? "LFOs, MPE and arpeggiator" : "no modulation");
}
BENCHMARK(BM_Modulation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A full patch on one engine: eight voices, every effect stage on, the LFOs,
// MPE and the arpeggiator of BM_Modulation, with MPE expression every block.
// The host sends one internal block (12 samples) per call.
class FullPatch {
 public:
  static constexpr int kSmall = tevra::RenderDriver::kBlockSize;

  explicit FullPatch(int engine) {
    processor.setPlayConfigDetails(0, 2, kRate, kSmall);
    processor.prepareToPlay(kRate, kSmall);
    set(processor, "Osc Engine", static_cast<float>(engine));
    for (const auto& [id, value] : kEveryStage) set(processor, id, value);
    set(processor, "Osc Sustain", 1.0f);
    set(processor, "Osc Attack", 0.01f);
    set(processor, "Osc Release", 0.5f);
    modulateEverything(processor);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i) midi.addEvent(juce::MidiMessage::noteOn(1 + i, 48 + 5 * i, (juce::uint8)100), 0);
    processor.processBlock(buffer, midi);
    expression.ensureSize(4096);
  }

  // Renders the next block and returns its wall time in seconds.
  double renderBlock() {
    expression.clear();
    // Expression on one channel a block, every channel each 8 blocks.
    const int c = 1 + block % 8;
    expression.addEvent(juce::MidiMessage::pitchWheel(c, 8192 + (block * 37 + c * 100) % 4000), 0);
    expression.addEvent(juce::MidiMessage::channelPressureChange(c, (block + c * 9) % 128), 0);
    expression.addEvent(juce::MidiMessage::controllerEvent(c, 74, (block * 3 + c) % 128), 0);
    ++block;
    const auto t0 = std::chrono::steady_clock::now();
    processor.processBlock(buffer, expression);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    return t;
  }

 private:
  PluginProcessor processor;
  juce::AudioBuffer<float> buffer{2, kSmall};
  juce::MidiBuffer expression;
  int block = 0;
};

// The 99.9th percentile of block times as a share of a block's real-time
// budget (250 us).
double p999BudgetPercent(std::vector<double> times) {
  const size_t at = std::min(times.size() - 1, times.size() * 999 / 1000);
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
  return 100.0 * times[at] * kRate / FullPatch::kSmall;
}

// "p999_wall_budget_percent" takes every block of the timed run as it came,
// so time this shared machine spent elsewhere (steal, other tenants) lands in
// it. "p999_budget_percent" shows the code's own worst blocks: the same
// render from a fresh processor runs several times, each block keeps its
// fastest time, and the percentile is taken over those. A block slow in
// every repeat (an arpeggiator chord step) stays slow; one slowed by
// interference once does not.
void BM_FullPatch(benchmark::State& state) {
  constexpr int kBlocksPerSecond = static_cast<int>(kRate) / FullPatch::kSmall;
  const int engine = static_cast<int>(state.range(0));
  std::vector<double> times;
  times.reserve(1 << 20);
  double seconds = 0.0;
  {
    FullPatch patch(engine);
    for (auto _ : state)
      for (int b = 0; b < kBlocksPerSecond; ++b) {
        const double t = patch.renderBlock();
        seconds += t;
        if (times.size() < times.capacity()) times.push_back(t);
      }
  }
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  if (!times.empty()) state.counters["p999_wall_budget_percent"] = p999BudgetPercent(std::move(times));

  // Two seconds: sixteen arpeggiator steps, so its chords reach the percentile.
  constexpr int kRepeats = 5;
  constexpr int kProfileBlocks = 2 * kBlocksPerSecond;
  std::vector<double> fastest(kProfileBlocks, std::numeric_limits<double>::infinity());
  for (int r = 0; r < kRepeats; ++r) {
    FullPatch patch(engine);
    for (auto& t : fastest) t = std::min(t, patch.renderBlock());
  }
  state.counters["p999_budget_percent"] = p999BudgetPercent(std::move(fastest));
  state.SetLabel(osc::kEngineSlots[osc::UserToInternal(engine)].name);
}
BENCHMARK(BM_FullPatch)->DenseRange(0, 23)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
