/*
 * Times the wavetable engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "WavetableEngine.h"

static void BM_WavetableEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::WavetableEngine>(state);
}
BENCHMARK(BM_WavetableEngine);
