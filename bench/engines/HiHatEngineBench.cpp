#include "EngineBench.h"
#include "drums/HiHatEngine.h"

static void BM_HiHatEngine(benchmark::State& state) {
  // A strike every 100 ms.
  enginebench::RenderOneSecond<osc::HiHatEngine>(state, nullptr, 400);
}
BENCHMARK(BM_HiHatEngine);

// Arg: flush-to-zero off (0) or on (1). Morph 0.5 dies away within 5 s.
static void BM_HiHatEngineTail(benchmark::State& state) {
  osc::EngineParameters p;
  p.pitch = 60.0f;
  p.timbre = 0.5f;
  p.morph = 0.5f;
  p.harmonics = 0.5f;
  enginebench::RenderDecayingTail<osc::HiHatEngine>(state, p, 10.0f, state.range(0) != 0);
}
BENCHMARK(BM_HiHatEngineTail)->Arg(0)->Arg(1);
