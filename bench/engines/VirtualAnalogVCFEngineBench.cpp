/*
 * Times the virtual analog engine with its filter over one rendered second, in milliseconds.
 */
#include "EngineBench.h"
#include "VirtualAnalogVCFEngine.h"

static void VirtualAnalogVCFEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::VirtualAnalogVCFEngine>(state);
}
BENCHMARK(VirtualAnalogVCFEngine)->Unit(benchmark::kMillisecond);
