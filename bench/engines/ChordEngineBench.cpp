/*
 * Times the chord engine through one second of swept parameters, with a note start every 400
 * blocks.
 */
#include "ChordEngine.h"
#include "EngineBench.h"

static void BM_ChordEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::ChordEngine>(state);
}
BENCHMARK(BM_ChordEngine);
