/*
 * Times the string machine engine through the shared one-second render helper.
 */
#include "EngineBench.h"
#include "StringMachineEngine.h"

static void BM_StringMachineEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::StringMachineEngine>(state);
}
BENCHMARK(BM_StringMachineEngine);
