/*
 * Times the swarm engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "SwarmEngine.h"

static void BM_SwarmEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::SwarmEngine>(state);
}
BENCHMARK(BM_SwarmEngine);
