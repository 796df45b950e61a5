#include <memory>

#include "EngineBench.h"
#include "ParticleEngine.h"
#include "dsplib/ScopedFlushDenormals.h"

static void BM_ParticleEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ParticleEngine>(state);
}
BENCHMARK(BM_ParticleEngine);

// The tail of one trigger at the sparsest dust, longest reverb and a low
// note, where filters and reverb decay towards zero between rare particles.
// Argument: 1 flushes denormals as the voice does, 0 does not. Compare with
// the ringing head (first second) to see whether the tail slows down.
static void BM_ParticleEngineTail(benchmark::State& state) {
  std::unique_ptr<dsplib::ScopedFlushDenormals> flush;
  if (state.range(0) != 0) flush = std::make_unique<dsplib::ScopedFlushDenormals>();
  const bool head = state.range(1) != 0;
  auto arena = std::make_unique<enginebench::Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  auto engine = std::make_unique<osc::ParticleEngine>();
  engine->Init(&allocator);
  engine->SetSampleRate(48000.0f);
  engine->Reset();
  osc::EngineParameters p;
  p.pitch = 36.0f;
  p.timbre = 0.0f;
  p.morph = 0.0f;
  p.harmonics = 0.3f;
  float out[12], aux[12];
  bool enveloped = false;
  constexpr int kBlocks = 48000 / 12;
  auto trigger = [&] {
    p.trigger_flags = osc::TriggerEdge;
    engine->Render(p, out, aux, 12, &enveloped);
    p.trigger_flags = 0;
  };
  trigger();
  // The tail starts once the reverb has rung for a few seconds.
  if (!head)
    for (int b = 0; b < 4 * kBlocks; ++b) engine->Render(p, out, aux, 12, &enveloped);
  uint64_t cycles = 0;
  for (auto _ : state) {
    if (head) {
      state.PauseTiming();
      engine->Reset();
      trigger();
      state.ResumeTiming();
    }
    const uint64_t c0 = enginebench::Cycles();
    for (int b = 0; b < kBlocks; ++b) {
      engine->Render(p, out, aux, 12, &enveloped);
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(aux);
    }
    cycles += enginebench::Cycles() - c0;
  }
  state.counters["cycles_per_sample"] =
      static_cast<double>(cycles) / (static_cast<double>(state.iterations()) * 48000.0);
}
BENCHMARK(BM_ParticleEngineTail)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"ftz", "head"});
