// The effects and the output stage at 48 kHz in host blocks of 480 samples,
// each effect alone and the whole chain. "core_percent" is the share of one
// core that real-time audio costs (100 = exactly real time). Every row copies
// its input into the work buffer per block; the "copy only" row is that cost.

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "audio/EffectsChain.h"
#include "audio/JuceDJFilter.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr int kBlocksPerSecond = static_cast<int>(kRate) / kBlock;

// One second of a busy stereo signal around -6 dBFS: a few partials and noise.
const juce::AudioBuffer<float>& musicLikeInput() {
  static const juce::AudioBuffer<float> input = [] {
    juce::AudioBuffer<float> b(2, static_cast<int>(kRate));
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < b.getNumSamples(); ++i) {
        const double t = i / kRate;
        double x = 0.0;
        for (int k = 1; k <= 5; ++k)
          x += 0.08 * std::sin(2.0 * juce::MathConstants<double>::pi * 110.0 * k * (1.0 + 0.003 * ch) * t);
        b.setSample(ch, i, static_cast<float>(x) + 0.05f * (2.0f * random.nextFloat() - 1.0f));
      }
    return b;
  }();
  return input;
}

enum Row {
  CopyOnly,
  Distortion,
  Chorus,
  Phaser,
  Delay,
  Reverb,
  OutputGain,
  Limiter,
  ChainWithChorus,
  ChainWithPhaser
};
const char* const kRowNames[] = {"copy only",
                                 "distortion",
                                 "chorus",
                                 "phaser",
                                 "ping-pong delay",
                                 "reverb",
                                 "output gain (ramping)",
                                 "limiter",
                                 "whole chain, chorus",
                                 "whole chain, phaser"};

std::unique_ptr<EffectsChain> makeChain(int distortionModel) {
  auto chain = std::make_unique<EffectsChain>();
  chain->distortion.setInputGain(2.0f);
  chain->distortion.setMix(0.5f);
  chain->distortion.setStrength(0.5f);
  chain->distortion.setModel(distortionModel);
  chain->chorus.setRate(1.0f);
  chain->chorus.setDepth(0.2f);
  chain->chorus.setFeedback(0.2f);
  chain->chorus.setMix(0.5f);
  chain->phaser.setRate(1.0f);
  chain->phaser.setDepth(0.2f);
  chain->phaser.setCentreFrequency(1300.0f);
  chain->phaser.setFeedback(0.4f);
  chain->phaser.setMix(0.5f);
  chain->delay.setParameters(100.0f, 0.5f, 0.7f, 0.3f, 6, true);
  chain->reverb.setReverbTime(0.72f);
  chain->reverb.setDamping(0.81f);
  chain->reverb.setDiffusion(0.5f);
  chain->reverb.set_mix(0.3f);
  chain->prepare(kRate, kBlock);
  return chain;
}

EffectsChain::Controls controlsFor(int row) {
  EffectsChain::Controls c;
  const bool chain = row == ChainWithChorus || row == ChainWithPhaser;
  if (row == Distortion || chain) c.distortionMix = 0.5f;
  if (row == Chorus || row == ChainWithChorus) c.modulationMix = 0.5f;
  if (row == Phaser || row == ChainWithPhaser) {
    c.modulationSelect = 1.0f;
    c.modulationMix = 0.5f;
  }
  if (row == Delay || chain) c.delayMix = 0.3f;
  if (row == Reverb || chain) c.reverbMix = 0.3f;
  if (row == Limiter || chain) c.limiterOn = 1.0f;
  return c;
}

// Renders one second per iteration; the input can be cut to silence after
// its first block to measure a decaying tail.
double renderSeconds(benchmark::State& state, EffectsChain& chain, EffectsChain::Controls c, bool tail,
                     bool gainRamp) {
  juce::ScopedNoDenormals noDenormals;  // as in the render
  const auto& input = musicLikeInput();
  juce::AudioBuffer<float> buffer(2, kBlock);
  double seconds = 0.0;
  int flip = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      if (tail)
        buffer.clear();
      else
        for (int ch = 0; ch < 2; ++ch) buffer.copyFrom(ch, 0, input, ch, b * kBlock, kBlock);
      // A gain that keeps moving: the ramping path every block.
      if (gainRamp) c.outputGain = (++flip & 1) != 0 ? 0.5f : 0.8f;
      chain.process(buffer, c);
    }
    benchmark::DoNotOptimize(buffer.getReadPointer(0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return seconds;
}

void BM_Effect(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  auto chain = makeChain(1);
  const double seconds = renderSeconds(state, *chain, controlsFor(row), false, row == OutputGain);
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(kRowNames[row]);
}
BENCHMARK(BM_Effect)->DenseRange(CopyOnly, ChainWithPhaser)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DistortionModel(benchmark::State& state) {
  static const char* const names[] = {"Tanh", "Pow", "Dwsp", "BitCrsh", "Sine"};
  const int model = static_cast<int>(state.range(0));
  auto chain = makeChain(model);
  const double seconds = renderSeconds(state, *chain, controlsFor(Distortion), false, false);
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(names[model]);
}
BENCHMARK(BM_DistortionModel)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

// A tail (silent input after a loud second) must cost what steady sound does.
void BM_Tail(benchmark::State& state) {
  const int row = static_cast<int>(state.range(0));
  auto chain = makeChain(1);
  const auto c = controlsFor(row);
  // One loud second, then the measured seconds of tail.
  juce::AudioBuffer<float> loud(2, kBlock);
  for (int b = 0; b < kBlocksPerSecond; ++b) {
    for (int ch = 0; ch < 2; ++ch) loud.copyFrom(ch, 0, musicLikeInput(), ch, b * kBlock, kBlock);
    chain->process(loud, c);
  }
  const double seconds = renderSeconds(state, *chain, c, true, false);
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel(std::string(kRowNames[row]) + " tail");
}
BENCHMARK(BM_Tail)->Arg(Delay)->Arg(Reverb)->Unit(benchmark::kMillisecond)->UseRealTime();

// The eight voices' filters: one 12-sample block each, 4000 blocks a second.
void BM_VoiceFilters(benchmark::State& state) {
  juce::ScopedNoDenormals noDenormals;
  JuceDJFilter filters[8];
  for (int v = 0; v < 8; ++v) {
    filters[v].prepare({kRate, kBlock, 2});
    filters[v].setCutoff(0.3f + 0.05f * static_cast<float>(v));
    filters[v].setResonance(3.0f);
  }
  const auto& input = musicLikeInput();
  juce::AudioBuffer<float> voice(2, 12);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int b = 0; b < static_cast<int>(kRate) / 12; ++b)
      for (int v = 0; v < 8; ++v) {
        for (int ch = 0; ch < 2; ++ch) voice.copyFrom(ch, 0, input, ch, b * 12, 12);
        filters[v].setModulation(0.2f * std::sin(0.001f * static_cast<float>(b + 100 * v)));
        juce::dsp::AudioBlock<float> block(voice);
        filters[v].process(block, false);
      }
    benchmark::DoNotOptimize(voice.getReadPointer(0));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["core_percent"] = 100.0 * seconds / static_cast<double>(state.iterations());
  state.SetLabel("8 voice filters");
}
BENCHMARK(BM_VoiceFilters)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
