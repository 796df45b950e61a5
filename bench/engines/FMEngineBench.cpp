/*
 * Benchmarks the FM engine two ways: one engine over a rendered second, and kMaxTogether engines
 * sharing one RenderTogether call per block, each with its own parameters. The together run
 * divides its per-sample counters by the engine count, so the two results compare per engine.
 */
#include "EngineBench.h"
#include "FMEngine.h"

static void FMEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::FMEngine>(state);
}
BENCHMARK(FMEngine)->Unit(benchmark::kMillisecond);

// Eight engines rendered together as the voices render them; the cost is per
// sample of one engine, to compare with the one above.
static void FMEngineTogether(benchmark::State& state) {
  constexpr int kCount = osc::FMEngine::kMaxTogether;
  // The benches own the engines and their buffers. The pointer arrays below only borrow from them,
  // so the benches must outlive the timed lambda.
  enginebench::BenchEngine<osc::FMEngine> benches[kCount];
  osc::FMEngine* engines[kCount];
  float* outs[kCount];
  float* auxs[kCount];
  for (int e = 0; e < kCount; ++e) {
    engines[e] = benches[e].engine.get();
    outs[e] = benches[e].out;
    auxs[e] = benches[e].aux;
  }
  enginebench::TimeBlocks(state, enginebench::kBlocksPerSecond, [] {}, [&](int b) {
    osc::EngineParameters p[kCount];
    const osc::EngineParameters* pointers[kCount];
    for (int e = 0; e < kCount; ++e) {
      // The engine index is passed as the second argument, so each engine gets its own parameter
      // set for block b rather than a shared one.
      p[e] = enginebench::MovingParameters(b, static_cast<float>(e));
      pointers[e] = &p[e];
    }
    osc::FMEngine::RenderTogether(engines, pointers, outs, auxs, kCount, 12);
    benchmark::DoNotOptimize(outs[0][0]);
  });
  // TimeBlocks reports the cost of all kCount engines together; dividing gives the cost of one
  // engine. For example, 80 cycles per sample over 8 engines reads 10.
  state.counters["cycles_per_sample"] = state.counters["cycles_per_sample"] / kCount;
  state.counters["ns_per_sample"] = state.counters["ns_per_sample"] / kCount;
}
BENCHMARK(FMEngineTogether)->Unit(benchmark::kMillisecond);
