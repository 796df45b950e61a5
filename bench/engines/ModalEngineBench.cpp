#include "EngineBench.h"
#include "ModalEngine.h"

static void BM_ModalEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ModalEngine>(state);
}
BENCHMARK(BM_ModalEngine);

// A damped strike falls silent within a few seconds; the seconds after 10 s,
// where the modes would otherwise have turned subnormal, are timed. With
// flush-to-zero off (arg 0) and on (arg 1) the cost must be the same.
static void BM_ModalEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::ModalEngine>(state, 10.0f, 48.0f, 0.5f, 0.0f, 0.5f);
}
BENCHMARK(BM_ModalEngineTail)->Arg(0)->Arg(1);
