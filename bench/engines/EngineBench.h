#pragma once

// One benchmark per engine: one second at 48 kHz in 12-sample blocks with
// moving parameters. Reports ns per sample and cycles per sample; cycles come
// from the time-stamp counter on x86-64 and are ns x the nominal clock
// (QUORVEX_NOMINAL_GHZ, default 3.0) elsewhere; the "cycles_source" counter
// says which (1 = TSC, 0 = nominal clock).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "Engine.h"
#include "EngineSlots.h"
#include "dsplib/BufferAllocator.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace enginebench {

inline uint64_t Cycles() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return 0;
#endif
}

inline double NominalGHz() {
  const char* s = std::getenv("QUORVEX_NOMINAL_GHZ");
  return s ? std::atof(s) : 3.0;
}

struct alignas(16) Arena {
  uint8_t bytes[osc::kEngineArenaSize];
};

template <typename E>
void RenderOneSecond(benchmark::State& state, const uint8_t* user_data = nullptr,
                     int32_t trigger_every_blocks = 400) {
  auto arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator(arena->bytes, sizeof(arena->bytes));
  auto engine = std::make_unique<E>();
  engine->Init(&allocator);
  engine->LoadUserData(user_data);
  engine->SetSampleRate(48000.0f);
  engine->Reset();
  constexpr int kBlocks = 48000 / 12;
  float out[12], aux[12];
  uint64_t cycles = 0;
  double ns = 0.0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t c0 = Cycles();
    for (int b = 0; b < kBlocks; ++b) {
      osc::EngineParameters p;
      const float x = static_cast<float>(b) / kBlocks;
      p.pitch = 36.0f + 48.0f * x;
      p.timbre = x;
      p.morph = 1.0f - x;
      p.harmonics = 0.5f + 0.5f * std::sin(6.2831853f * 3.0f * x);
      p.trigger_flags = (b % trigger_every_blocks == 0)
                            ? (osc::TriggerEdge | osc::TriggerGateHigh)
                            : osc::TriggerGateHigh;
      bool enveloped = engine->output_is_enveloped;
      engine->Render(p, out, aux, 12, &enveloped);
      benchmark::DoNotOptimize(out);
      benchmark::DoNotOptimize(aux);
    }
    cycles += Cycles() - c0;
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  const double samples = static_cast<double>(state.iterations()) * 48000.0;
  state.counters["ns_per_sample"] = ns / static_cast<double>(samples);
  const bool tsc = Cycles() != 0;
  state.counters["cycles_per_sample"] = tsc ? static_cast<double>(cycles) / static_cast<double>(samples)
                                            : ns * NominalGHz() / static_cast<double>(samples);
  state.counters["cycles_source"] = tsc ? 1 : 0;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
}

}  // namespace enginebench
