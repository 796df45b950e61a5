#pragma once

// Renders with flush-to-zero on (as the voice does) and off: long decays must
// neither depend on denormals for their sound nor stop making progress.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "dsplib/ScopedFlushDenormals.h"

namespace enginetest {

// Parameters for each block of a scenario.
using BlockParams = std::function<osc::EngineParameters(int block)>;

template <typename E>
Rendered RenderWithParams(const BlockParams& params, int blocks, bool flush_denormals,
                          float rate = 48000.0f) {
  Rendered r;
  // A fresh thread starts the shared random generator from its initial state.
  std::thread worker([&] {
    std::unique_ptr<dsplib::ScopedFlushDenormals> flush;
    if (flush_denormals) flush = std::make_unique<dsplib::ScopedFlushDenormals>();
    auto rig = std::make_unique<Rig<E>>(rate);
    float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
    for (int b = 0; b < blocks; ++b) {
      rig->Render(params(b), out, aux);
      r.out.insert(r.out.end(), out, out + osc::kEngineBlockSize);
      r.aux.insert(r.aux.end(), aux, aux + osc::kEngineBlockSize);
    }
  });
  worker.join();
  return r;
}

inline bool IsDenormal(float v) { return v != 0.0f && std::fabs(v) < 1.17549435e-38f; }

// Largest difference between the renders with and without flush-to-zero.
template <typename E>
float FlushToZeroDifference(const BlockParams& params, int blocks) {
  const auto plain = RenderWithParams<E>(params, blocks, false);
  const auto flushed = RenderWithParams<E>(params, blocks, true);
  float worst = 0.0f;
  for (size_t i = 0; i < plain.out.size(); ++i) {
    worst = std::max(worst, std::fabs(plain.out[i] - flushed.out[i]));
    worst = std::max(worst, std::fabs(plain.aux[i] - flushed.aux[i]));
    if (!std::isfinite(plain.out[i]) || !std::isfinite(flushed.out[i]) ||
        !std::isfinite(plain.aux[i]) || !std::isfinite(flushed.aux[i]))
      return INFINITY;
  }
  return worst;
}

}  // namespace enginetest
