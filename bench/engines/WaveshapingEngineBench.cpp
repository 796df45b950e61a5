/*
 * Times the waveshaping engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "WaveshapingEngine.h"

static void BM_WaveshapingEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::WaveshapingEngine>(state);
}
BENCHMARK(BM_WaveshapingEngine);
