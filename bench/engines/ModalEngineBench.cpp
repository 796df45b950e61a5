#include "EngineBench.h"
#include "ModalEngine.h"

static void BM_ModalEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ModalEngine>(state);
}
BENCHMARK(BM_ModalEngine);

// A damped strike falls silent within a few seconds; 20 s of it run through
// the range where the modes would otherwise turn subnormal. With
// flush-to-zero off (arg 0) and on (arg 1) the cost must be the same.
static void BM_ModalEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::ModalEngine>(state, 20, 48.0f, 0.5f, 0.0f, 0.5f);
}
BENCHMARK(BM_ModalEngineTail)->Arg(0)->Arg(1);
