/*
 * Times the virtual analog engine over one rendered second, in milliseconds.
 */
#include "EngineBench.h"
#include "VirtualAnalogEngine.h"

static void VirtualAnalogEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::VirtualAnalogEngine>(state);
}
BENCHMARK(VirtualAnalogEngine)->Unit(benchmark::kMillisecond);
