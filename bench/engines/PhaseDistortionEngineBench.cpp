/*
 * Times the phase distortion engine over one rendered second, reported in milliseconds.
 */
#include "EngineBench.h"
#include "PhaseDistortionEngine.h"

static void PhaseDistortionEngine(benchmark::State& state) {
  enginebench::RenderOneSecond<osc::PhaseDistortionEngine>(state);
}
BENCHMARK(PhaseDistortionEngine)->Unit(benchmark::kMillisecond);
