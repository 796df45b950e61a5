#pragma once

// Shared rendering harness for engine tests: builds an engine in its own
// 16384-byte arena the way the voice does and renders 12-sample blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine.h"
#include "EngineSlots.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Random.h"
#include "SignalMeasures.h"

namespace enginetest {

struct alignas(16) Arena {
  uint8_t bytes[osc::kEngineArenaSize];
};

template <typename E>
struct Rig {
  Arena arena{};
  dsplib::BufferAllocator allocator{arena.bytes, sizeof(arena.bytes)};
  E engine;
  size_t arena_refused = 0;
  bool enveloped_flag = false;

  explicit Rig(float sample_rate = 48000.0f, const uint8_t* user_data = nullptr,
               bool slot_enveloped = false) {
    allocator.Reset();
    engine.Init(&allocator);
    arena_refused = allocator.refused();
    // The switch the voice makes before the first render.
    engine.LoadUserData(user_data);
    engine.SetSampleRate(sample_rate);
    engine.Reset();
    engine.output_is_enveloped = slot_enveloped;
  }

  void Render(const osc::EngineParameters& p, float* out, float* aux,
              size_t size = osc::kEngineBlockSize) {
    enveloped_flag = engine.output_is_enveloped;
    engine.Render(p, out, aux, size, &enveloped_flag);
  }
};

// Trigger sequences as the voice sends them: free running, gate held after an
// edge, nothing, and a gate edge followed by silence.
inline int32_t TriggerFor(int sequence, int block) {
  switch (sequence) {
    case 0: return osc::TriggerFreeRunning;
    case 1: return block == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh)
                              : osc::TriggerGateHigh;
    case 2: return 0;
    default: return block == 0 ? osc::TriggerEdge : 0;
  }
}

struct SweepResult {
  bool finite = true;
  float peak = 0.0f;
  std::string worst;
};

// Pitch -119..120, each control at 0, 0.5 and 1, three sample rates (or the
// given ones) and four trigger sequences: the output stays finite and below
// the limit.
template <typename E>
SweepResult Sweep(int blocks_per_case = 40, const uint8_t* user_data = nullptr,
                  std::vector<float> rates = {44100.0f, 48000.0f, 96000.0f}) {
  SweepResult result;
  const float pitches[] = {-119.0f, -60.0f, 0.0f, 36.0f, 60.0f, 69.0f, 96.0f, 120.0f};
  const float controls[] = {0.0f, 0.5f, 1.0f};
  float out[osc::kEngineBlockSize];
  float aux[osc::kEngineBlockSize];
  for (float rate : rates) {
    auto rig = std::make_unique<Rig<E>>(rate, user_data);
    for (float pitch : pitches)
      for (float t : controls)
        for (float m : controls)
          for (float h : controls)
            for (int seq = 0; seq < 4; ++seq) {
              osc::EngineParameters p;
              p.pitch = pitch;
              p.timbre = t;
              p.morph = m;
              p.harmonics = h;
              p.accent_level = 0.8f;
              for (int b = 0; b < blocks_per_case; ++b) {
                p.trigger_flags = TriggerFor(seq, b);
                rig->Render(p, out, aux);
                for (size_t i = 0; i < osc::kEngineBlockSize; ++i) {
                  for (float v : {out[i], aux[i]}) {
                    if (!std::isfinite(v)) {
                      if (result.finite)
                        result.worst = "non-finite at rate " + std::to_string(rate) +
                                       " pitch " + std::to_string(pitch) + " t/m/h " +
                                       std::to_string(t) + "/" + std::to_string(m) + "/" +
                                       std::to_string(h) + " seq " + std::to_string(seq);
                      result.finite = false;
                    } else if (std::fabs(v) > result.peak) {
                      result.peak = std::fabs(v);
                    }
                  }
                }
              }
            }
  }
  return result;
}

// Renders a fixed scenario on a fresh thread: the random generator starts
// from its initial state there, as in a fresh process, unless `predraws`
// numbers are drawn first.
template <typename E>
std::vector<float> RenderScenario(float rate = 48000.0f, int blocks = 400, int predraws = 0) {
  std::vector<float> samples;
  std::thread worker([&] {
    for (int i = 0; i < predraws; ++i) dsplib::DrawWord();
    auto rig = std::make_unique<Rig<E>>(rate);
    float out[osc::kEngineBlockSize];
    float aux[osc::kEngineBlockSize];
    samples.reserve(static_cast<size_t>(blocks) * 2 * osc::kEngineBlockSize);
    for (int b = 0; b < blocks; ++b) {
      osc::EngineParameters p;
      const float t = static_cast<float>(b);
      p.pitch = 48.0f + 24.0f * std::sin(t * 0.01f);
      p.timbre = 0.5f + 0.5f * std::sin(t * 0.013f);
      p.morph = 0.5f + 0.5f * std::sin(t * 0.017f);
      p.harmonics = 0.5f + 0.5f * std::sin(t * 0.007f);
      p.trigger_flags = (b % 100 == 0) ? (osc::TriggerEdge | osc::TriggerGateHigh)
                                       : (b % 100 < 60 ? osc::TriggerGateHigh : 0);
      rig->Render(p, out, aux);
      samples.insert(samples.end(), out, out + osc::kEngineBlockSize);
      samples.insert(samples.end(), aux, aux + osc::kEngineBlockSize);
    }
  });
  worker.join();
  return samples;
}

inline osc::EngineParameters Params(float pitch, float timbre, float morph, float harmonics) {
  osc::EngineParameters p;
  p.pitch = pitch;
  p.timbre = timbre;
  p.morph = morph;
  p.harmonics = harmonics;
  return p;
}

constexpr int32_t kNoteOn = osc::TriggerEdge | osc::TriggerGateHigh;

inline osc::EngineParameters WithTrigger(osc::EngineParameters p, int32_t flags) {
  p.trigger_flags = flags;
  return p;
}

struct Rendered {
  std::vector<float> out, aux;
};

template <typename R>
Rendered RenderBlocks(R& rig, const osc::EngineParameters& p, int blocks) {
  Rendered r;
  float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
  for (int b = 0; b < blocks; ++b) {
    rig.Render(p, out, aux);
    r.out.insert(r.out.end(), out, out + osc::kEngineBlockSize);
    r.aux.insert(r.aux.end(), aux, aux + osc::kEngineBlockSize);
  }
  return r;
}

inline float Rms(const float* x, size_t n) {
  double s = 0.0;
  for (size_t i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  return n ? static_cast<float>(std::sqrt(s / static_cast<double>(n))) : 0.0f;
}

// The note's frequency in Hz, worked out in double precision.
inline double NoteHz(double pitch) { return 13.7866675 * std::pow(2.0, (pitch - 9.0) / 12.0); }

}  // namespace enginetest

// The standard checks every engine gets: bounded finite sweep, every buffer
// granted from the 16384-byte arena.
#define QUORVEX_STANDARD_ENGINE_TESTS(EngineType, Limit)                          \
  TEST(EngineType##Standard, SweepStaysFiniteAndBounded) {                      \
    const auto r = enginetest::Sweep<EngineType>();                             \
    EXPECT_TRUE(r.finite) << r.worst;                                           \
    EXPECT_LE(r.peak, (Limit));                                                 \
  }                                                                             \
  TEST(EngineType##Standard, EveryArenaRequestIsGranted) {                      \
    auto rig = std::make_unique<enginetest::Rig<EngineType>>();                 \
    EXPECT_EQ(rig->arena_refused, 0u);                                          \
  }

// For engines whose sound depends on the shared random generator: the
// same output from two fresh threads. Where the generator made no audible
// difference the check could not fail, so the scenario must show one.
#define QUORVEX_FRESH_THREAD_DETERMINISM_TEST(EngineType)                          \
  TEST(EngineType##Standard, DeterministicInFreshThread) {                      \
    const auto a = enginetest::RenderScenario<EngineType>();                    \
    const auto shifted = enginetest::RenderScenario<EngineType>(48000.0f, 400, 1); \
    ASSERT_EQ(a.size(), shifted.size());                                        \
    ASSERT_NE(0, std::memcmp(a.data(), shifted.data(), a.size() * sizeof(float))) \
        << "the scenario does not depend on the random generator";             \
    const auto b = enginetest::RenderScenario<EngineType>();                    \
    ASSERT_EQ(a.size(), b.size());                                              \
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float)));    \
  }

// The sweep at 22.05 and 192 kHz with the four trigger sequences, for
// engines that stay silent until a note starts them.
#define QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(EngineType, Limit)                              \
  TEST(EngineType##Standard, SweepAtExtremeRatesStaysFiniteAndBounded) {                         \
    const auto r = enginetest::Sweep<EngineType>(40, nullptr, {22050.0f, 192000.0f});            \
    EXPECT_TRUE(r.finite) << r.worst;                                                            \
    EXPECT_LE(r.peak, (Limit));                                                                  \
  }
