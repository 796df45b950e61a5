#include "EngineBench.h"
#include "ParticleEngine.h"

static void BM_ParticleEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ParticleEngine>(state);
}
BENCHMARK(BM_ParticleEngine);

// One trigger at the sparsest dust, longest reverb and a low note, where
// filters and reverb decay towards zero between rare particles: the ringing
// head (its first second) against the tail once the reverb has rung for 4 s,
// to see whether the tail slows down.
static void BM_ParticleEngineTail(benchmark::State& state) {
  const bool head = state.range(1) != 0;
  enginebench::RenderDecayingTail<osc::ParticleEngine>(state, head ? 0.0f : 4.0f,
                                                      36.0f, 0.0f, 0.0f, 0.3f);
}
BENCHMARK(BM_ParticleEngineTail)->ArgsProduct({{0, 1}, {1, 0}})->ArgNames({"ftz", "head"});
