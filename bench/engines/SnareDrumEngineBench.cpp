#include "EngineBench.h"
#include "drums/SnareDrumEngine.h"

static void BM_SnareDrumEngine(benchmark::State& state) {
  // A strike every 100 ms.
  enginebench::RenderOneSecond<osc::SnareDrumEngine>(state, nullptr, 400);
}
BENCHMARK(BM_SnareDrumEngine);

// Arg: flush-to-zero off (0) or on (1). Morph 0.5 dies away within 10 s.
static void BM_SnareDrumEngineTail(benchmark::State& state) {
  osc::EngineParameters p;
  p.pitch = 48.0f;
  p.timbre = 0.5f;
  p.morph = 0.5f;
  p.harmonics = 0.5f;
  enginebench::RenderDecayingTail<osc::SnareDrumEngine>(state, p, 20.0f, state.range(0) != 0);
}
BENCHMARK(BM_SnareDrumEngineTail)->Arg(0)->Arg(1);
