#include "EngineBench.h"
#include "speech/SpeechEngine.h"

// Harmonics sweeps the whole range three times a second, so the second
// includes several blocks in which a word bank is decoded.
static void BM_SpeechEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::SpeechEngine>(state);
}
BENCHMARK(BM_SpeechEngine);

// The one block in which the largest bank is decoded, against the budget
// of a 12-sample block at 48 kHz (250 us).
static void BM_SpeechEngineBankDecodeBlock(benchmark::State& state) {
  auto arena = std::make_unique<enginebench::Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  auto engine = std::make_unique<osc::SpeechEngine>();
  engine->Init(&allocator);
  engine->SetSampleRate(48000.0f);
  osc::EngineParameters p;
  p.harmonics = 1.0f;
  p.morph = 0.5f;
  p.trigger_flags = osc::TriggerEdge | osc::TriggerGateHigh;
  float out[12], aux[12];
  double ns = 0.0;
  for (auto _ : state) {
    engine->Reset();  // the next block decodes the bank again
    bool enveloped = false;
    const auto t0 = std::chrono::steady_clock::now();
    engine->Render(p, out, aux, 12, &enveloped);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(out);
  }
  const double per_block = ns / static_cast<double>(state.iterations());
  state.counters["ns_per_block"] = per_block;
  state.counters["percent_of_block_budget"] = 100.0 * per_block / 250000.0;
}
BENCHMARK(BM_SpeechEngineBankDecodeBlock);
