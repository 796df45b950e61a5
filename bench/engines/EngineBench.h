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
#include "dsplib/ScopedFlushDenormals.h"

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

inline void ReportCycles(benchmark::State& state, uint64_t cycles, double ns, double samples) {
  state.counters["ns_per_sample"] = ns / samples;
  const bool tsc = Cycles() != 0;
  state.counters["cycles_per_sample"] =
      tsc ? static_cast<double>(cycles) / samples : ns * NominalGHz() / samples;
  state.counters["cycles_source"] = tsc ? 1 : 0;
  state.SetItemsProcessed(static_cast<int64_t>(samples));
}

// An engine in its own arena, switched to 48 kHz the way the voice does.
template <typename E>
struct BenchEngine {
  std::unique_ptr<Arena> arena = std::make_unique<Arena>();
  dsplib::BufferAllocator allocator{arena->bytes, sizeof(arena->bytes)};
  std::unique_ptr<E> engine = std::make_unique<E>();
  float out[12], aux[12];

  explicit BenchEngine(const uint8_t* user_data = nullptr) {
    engine->Init(&allocator);
    Switch(user_data);
  }
  void Switch(const uint8_t* user_data) {
    engine->LoadUserData(user_data);
    engine->SetSampleRate(48000.0f);
    engine->Reset();
  }
  void Render(const osc::EngineParameters& p) {
    bool enveloped = engine->output_is_enveloped;
    engine->Render(p, out, aux, 12, &enveloped);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(aux);
  }
};

// Per iteration: `prepare` untimed, then `blocks` calls of `block(b)` timed;
// reports the cost per sample of 12-sample blocks.
template <typename Prepare, typename Block>
void TimeBlocks(benchmark::State& state, int blocks, Prepare&& prepare, Block&& block) {
  uint64_t cycles = 0;
  double ns = 0.0;
  for (auto _ : state) {
    prepare();
    const auto t0 = std::chrono::steady_clock::now();
    const uint64_t c0 = Cycles();
    for (int b = 0; b < blocks; ++b) block(b);
    cycles += Cycles() - c0;
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  }
  ReportCycles(state, cycles, ns, static_cast<double>(state.iterations()) * blocks * 12.0);
}

constexpr int kBlocksPerSecond = 48000 / 12;

// The sweep every engine bench plays: block b of one second, `offset`
// semitones above the first engine's pitch.
inline osc::EngineParameters MovingParameters(int b, float offset = 0.0f) {
  osc::EngineParameters p;
  const float x = static_cast<float>(b) / kBlocksPerSecond;
  p.pitch = 36.0f + 48.0f * x + offset;
  p.timbre = x;
  p.morph = 1.0f - x;
  p.harmonics = 0.5f + 0.5f * std::sin(6.2831853f * 3.0f * x);
  return p;
}

template <typename E>
void RenderOneSecond(benchmark::State& state, const uint8_t* user_data = nullptr,
                     int32_t trigger_every_blocks = 400) {
  BenchEngine<E> bench(user_data);
  TimeBlocks(state, kBlocksPerSecond, [] {}, [&](int b) {
    osc::EngineParameters p = MovingParameters(b);
    p.trigger_flags = (b % trigger_every_blocks == 0)
                          ? (osc::TriggerEdge | osc::TriggerGateHigh)
                          : osc::TriggerGateHigh;
    bench.Render(p);
  });
}

// One note start, then its tail without a gate, with flush-to-zero off
// (argument 0) or on (1). The first skip_seconds render untimed; then every
// iteration times one more second of the same tail, by then deep in the range
// where decaying states would turn subnormal. With flush-to-zero off the FPU
// computes subnormals in full, which is slow unless the engine keeps its
// states out of that range. With skip_seconds 0 every iteration starts the
// note again and times its first second instead, the head to compare with.
template <typename E>
void RenderDecayingTail(benchmark::State& state, float skip_seconds, float pitch, float timbre,
                        float morph, float harmonics) {
  dsplib::ScopedFlushDenormals mode(state.range(0) != 0);
  BenchEngine<E> bench;
  osc::EngineParameters p;
  p.pitch = pitch;
  p.timbre = timbre;
  p.morph = morph;
  p.harmonics = harmonics;
  const auto strike = [&] {
    p.trigger_flags = osc::TriggerEdge | osc::TriggerGateHigh;
    bench.Render(p);
    p.trigger_flags = 0;
  };
  const int skip_blocks = static_cast<int>(skip_seconds * static_cast<float>(kBlocksPerSecond));
  if (skip_blocks > 0) {
    strike();
    for (int b = 1; b < skip_blocks; ++b) bench.Render(p);
  }
  TimeBlocks(
      state, kBlocksPerSecond,
      [&] {
        if (skip_blocks > 0) return;
        bench.Switch(nullptr);
        strike();
      },
      [&](int) { bench.Render(p); });
}

}  // namespace enginebench
