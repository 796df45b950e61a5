#include "EngineBench.h"
#include "FMEngine.h"

static void FMEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::FMEngine>(state);
}
BENCHMARK(FMEngine)->Unit(benchmark::kMillisecond);
