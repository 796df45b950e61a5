#include "EngineBench.h"
#include "drums/HiHatEngine.h"

static void BM_HiHatEngine(benchmark::State& state) {
  // A strike every 100 ms.
  enginebench::RenderOneSecond<osc::HiHatEngine>(state, nullptr, 400);
}
BENCHMARK(BM_HiHatEngine);

// Arg: flush-to-zero off (0) or on (1). Morph 0.5 dies away within 5 s.
static void BM_HiHatEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::HiHatEngine>(state, 10.0f, 60.0f, 0.5f, 0.5f, 0.5f);
}
BENCHMARK(BM_HiHatEngineTail)->Arg(0)->Arg(1);
