/*
 * Times the wave terrain engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "WaveTerrainEngine.h"

static void BM_WaveTerrainEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::WaveTerrainEngine>(state);
}
BENCHMARK(BM_WaveTerrainEngine);
