#include "EngineBench.h"
#include "StringEngine.h"

static void BM_StringEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::StringEngine>(state);
}
BENCHMARK(BM_StringEngine);

// A damped pluck falls 400 dB in about 9 s and would reach the subnormal
// range after about 17 s; the seconds after 20 s are timed. With
// flush-to-zero off (arg 0) and on (arg 1) the cost must be the same.
static void BM_StringEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::StringEngine>(state, 20.0f, 48.0f, 0.5f, 0.0f, 0.5f);
}
BENCHMARK(BM_StringEngineTail)->Arg(0)->Arg(1);
