#pragma once

// Rendering checks shared by several engine tests: pitch by zero crossings,
// size-0 renders, and blocks longer than an engine's internal pass.

#include <memory>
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

// One call of 2 x chunk samples renders like two calls of chunk samples.
template <typename E>
bool LongBlockRendersAsChunks(const osc::EngineParameters& p, size_t chunk) {
  auto a = std::make_unique<Rig<E>>();
  auto b = std::make_unique<Rig<E>>();
  std::vector<float> out_a(2 * chunk), aux_a(2 * chunk), out_b(2 * chunk), aux_b(2 * chunk);
  for (int k = 0; k < 8; ++k) {
    a->Render(p, out_a.data(), aux_a.data(), 2 * chunk);
    b->Render(p, out_b.data(), aux_b.data(), chunk);
    b->Render(p, out_b.data() + chunk, aux_b.data() + chunk, chunk);
    if (out_a != out_b || aux_a != aux_b) return false;
    for (float v : out_a)
      if (!std::isfinite(v)) return false;
  }
  return true;
}

// Extreme pitches and controls at 22.05 and 192 kHz; returns the peak, or
// infinity when a sample is not finite.
template <typename E>
float PeakAtExtremeRates() {
  float peak = 0.0f;
  float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
  for (float rate : {22050.0f, 192000.0f}) {
    auto rig = std::make_unique<Rig<E>>(rate);
    for (float pitch : {-119.0f, 0.0f, 69.0f, 120.0f})
      for (float c : {0.0f, 0.5f, 1.0f})
        for (int b = 0; b < 100; ++b) {
          osc::EngineParameters p;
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

}  // namespace enginetest
