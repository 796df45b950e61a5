#include "EngineBench.h"
#include "drums/SnareDrumEngine.h"

static void BM_SnareDrumEngine(benchmark::State& state) {
  // A strike every 100 ms.
  enginebench::RenderOneSecond<osc::SnareDrumEngine>(state, nullptr, 400);
}
BENCHMARK(BM_SnareDrumEngine);

// Arg: flush-to-zero off (0) or on (1). Morph 0.5 dies away within 10 s.
static void BM_SnareDrumEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::SnareDrumEngine>(state, 20.0f, 48.0f, 0.5f, 0.5f, 0.5f);
}
BENCHMARK(BM_SnareDrumEngineTail)->Arg(0)->Arg(1);
