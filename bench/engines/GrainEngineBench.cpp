/*
 * Times the grain engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "GrainEngine.h"

static void BM_GrainEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::GrainEngine>(state);
}
BENCHMARK(BM_GrainEngine);
