#pragma once

// Rendering checks shared by several engine tests: pitch by zero crossings,
// size-0 renders, blocks longer than an engine's internal pass, and peaks.

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "EngineHarness.h"

namespace enginetest {

enum class Output { kMain, kAux };

// Renders 1.2 s in 12-sample blocks and measures the last second.
template <typename E>
double MeasureFrequency(float rate, const osc::EngineParameters& p, Output which) {
  auto rig = std::make_unique<Rig<E>>(rate);
  float out[osc::kEngineBlockSize];
  float aux[osc::kEngineBlockSize];
  const int skip = static_cast<int>(0.2f * rate) / 12;
  const int blocks = static_cast<int>(rate) / 12;
  std::vector<float> x;
  for (int b = 0; b < skip + blocks; ++b) {
    rig->Render(p, out, aux);
    if (b >= skip) {
      const float* src = which == Output::kMain ? out : aux;
      x.insert(x.end(), src, src + osc::kEngineBlockSize);
    }
  }
  return quorvextest::zeroCrossingFrequency(x, rate);
}

// Renders the same blocks with and without a size-0 call in the middle.
template <typename E>
bool SizeZeroRenderChangesNothing(const osc::EngineParameters& p) {
  auto a = std::make_unique<Rig<E>>();
  auto b = std::make_unique<Rig<E>>();
  float out_a[osc::kEngineBlockSize], aux_a[osc::kEngineBlockSize];
  float out_b[osc::kEngineBlockSize], aux_b[osc::kEngineBlockSize];
  for (int k = 0; k < 20; ++k) {
    if (k == 10) {
      osc::EngineParameters other = p;
      other.pitch += 12.0f;
      other.timbre = 1.0f - p.timbre;
      other.morph = 1.0f - p.morph;
      other.harmonics = 1.0f - p.harmonics;
      a->Render(other, nullptr, nullptr, 0);
    }
    a->Render(p, out_a, aux_a);
    b->Render(p, out_b, aux_b);
    if (std::memcmp(out_a, out_b, sizeof(out_a)) != 0) return false;
    if (std::memcmp(aux_a, aux_b, sizeof(aux_a)) != 0) return false;
  }
  return true;
}

// Runs f on a fresh thread and returns its result: the random generator
// starts there from its initial state, as in a fresh process.
template <typename F>
auto OnFreshThread(F&& f) -> decltype(f()) {
  decltype(f()) result;
  std::thread worker([&] { result = f(); });
  worker.join();
  return result;
}

// One call of 2 x chunk samples renders like two calls of chunk samples; each
// way renders on a fresh thread, so engines that draw from the random
// generator start from the same draw.
template <typename E>
bool LongBlockRendersAsChunks(const osc::EngineParameters& p, size_t chunk) {
  const auto render = [&p, chunk](size_t n) {
    return OnFreshThread([&p, chunk, n] {
      auto rig = std::make_unique<Rig<E>>();
      std::vector<float> samples, out(2 * chunk), aux(2 * chunk);
      for (int k = 0; k < 8; ++k) {
        for (size_t start = 0; start < 2 * chunk; start += n)
          rig->Render(p, out.data() + start, aux.data() + start, n);
        samples.insert(samples.end(), out.begin(), out.end());
        samples.insert(samples.end(), aux.begin(), aux.end());
      }
      return samples;
    });
  };
  const auto whole = render(2 * chunk);
  for (float v : whole)
    if (!std::isfinite(v)) return false;
  return whole == render(chunk);
}

// Where PeakAtExtremeRates plays: by default extreme pitches at 22.05 and
// 192 kHz with no note (trigger sequence 2 of TriggerFor), the engine on its
// built-in data.
struct ExtremeRun {
  std::vector<float> rates{22050.0f, 192000.0f};
  std::vector<float> pitches{-119.0f, 0.0f, 69.0f, 120.0f};
  std::vector<int> trigger_sequences{2};
  const uint8_t* user_data = nullptr;
};

// Every pitch of the run with the controls at 0, 0.5 and 1 (morph opposite),
// 100 blocks each; returns the peak, or infinity when a sample is not finite.
template <typename E>
float PeakAtExtremeRates(const ExtremeRun& run = {}) {
  float peak = 0.0f;
  float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
  for (float rate : run.rates) {
    auto rig = std::make_unique<Rig<E>>(rate, run.user_data);
    for (float pitch : run.pitches)
      for (float c : {0.0f, 0.5f, 1.0f})
        for (int sequence : run.trigger_sequences)
          for (int b = 0; b < 100; ++b) {
            osc::EngineParameters p;
            p.trigger_flags = TriggerFor(sequence, b);
            p.pitch = pitch;
            p.timbre = c;
            p.morph = 1.0f - c;
            p.harmonics = c;
            rig->Render(p, out, aux);
            for (size_t i = 0; i < osc::kEngineBlockSize; ++i)
              for (float v : {out[i], aux[i]}) {
                if (!std::isfinite(v)) return INFINITY;
                peak = std::max(peak, std::fabs(v));
              }
          }
  }
  return peak;
}

// Peak of both outputs at one note once the engine has settled (after 400
// blocks), with the controls held or swept as a slow LFO would sweep them.
template <typename E>
float PeakAtNote(float rate, float pitch, bool moving) {
  auto rig = std::make_unique<Rig<E>>(rate);
  float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
  float peak = 0.0f;
  for (int b = 0; b < 12000; ++b) {
    const float u = moving ? 0.5f + 0.5f * std::sin(static_cast<float>(b) * 0.0015f) : 0.3f;
    osc::EngineParameters p;
    p.pitch = pitch;
    p.timbre = u;
    p.morph = 1.0f - u;
    p.harmonics = u;
    rig->Render(p, out, aux);
    if (b < 400) continue;
    for (size_t i = 0; i < osc::kEngineBlockSize; ++i)
      peak = std::max(peak, std::max(std::fabs(out[i]), std::fabs(aux[i])));
  }
  return peak;
}

}  // namespace enginetest
