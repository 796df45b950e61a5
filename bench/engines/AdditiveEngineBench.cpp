/*
 * Times the additive engine through one second of swept parameters, with a note start every 400
 * blocks.
 */
#include "AdditiveEngine.h"
#include "EngineBench.h"

static void BM_AdditiveEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::AdditiveEngine>(state);
}
BENCHMARK(BM_AdditiveEngine);
