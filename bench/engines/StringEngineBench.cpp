#include "EngineBench.h"
#include "StringEngine.h"

static void BM_StringEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::StringEngine>(state);
}
BENCHMARK(BM_StringEngine);

// A damped pluck falls 400 dB in about 9 s; 30 s of it run through the range
// where the loop would otherwise turn subnormal. With flush-to-zero off (arg
// 0) and on (arg 1) the cost must be the same.
static void BM_StringEngineTail(benchmark::State& state) {
  enginebench::RenderDecayingTail<osc::StringEngine>(state, 30, 48.0f, 0.5f, 0.0f, 0.5f);
}
BENCHMARK(BM_StringEngineTail)->Arg(0)->Arg(1);
