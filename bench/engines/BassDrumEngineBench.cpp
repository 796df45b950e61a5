#include "EngineBench.h"
#include "drums/BassDrumEngine.h"

static void BM_BassDrumEngine(benchmark::State& state) {
  // A strike every 100 ms.
  enginebench::RenderOneSecond<osc::BassDrumEngine>(state, nullptr, 400);
}
BENCHMARK(BM_BassDrumEngine);

// Arg: flush-to-zero off (0) or on (1). Morph 0.5 dies away within 5 s.
static void BM_BassDrumEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::BassDrumEngine>(state, 10.0f, 48.0f, 0.5f, 0.5f, 0.5f);
}
BENCHMARK(BM_BassDrumEngineTail)->Arg(0)->Arg(1);
