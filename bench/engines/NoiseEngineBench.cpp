/*
 * Times the noise engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "NoiseEngine.h"

static void BM_NoiseEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::NoiseEngine>(state);
}
BENCHMARK(BM_NoiseEngine);
