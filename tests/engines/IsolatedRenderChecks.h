#pragma once

// Renders on a fresh thread, where the shared random generator starts from its
// initial state, so that engines that draw from it can be compared render
// against render: with flush-to-zero on (as the voice does) and off, and with
// and without an empty block in the middle.

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "EngineHarness.h"
#include "dsplib/ScopedFlushDenormals.h"

namespace enginetest {

// Parameters for each block of a scenario.
using BlockParams = std::function<osc::EngineParameters(int block)>;

// empty_block_at: before that block an empty render with other parameters.
template <typename E>
Rendered RenderWithParams(const BlockParams& params, int blocks, bool flush_denormals,
                          int empty_block_at = -1, float rate = 48000.0f) {
  Rendered r;
  std::thread worker([&] {
    std::unique_ptr<dsplib::ScopedFlushDenormals> flush;
    if (flush_denormals) flush = std::make_unique<dsplib::ScopedFlushDenormals>();
    auto rig = std::make_unique<Rig<E>>(rate);
    float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
    for (int b = 0; b < blocks; ++b) {
      if (b == empty_block_at) {
        osc::EngineParameters other = params(b);
        other.pitch += 12.0f;
        other.timbre = 1.0f - other.timbre;
        other.morph = 1.0f - other.morph;
        other.harmonics = 1.0f - other.harmonics;
        other.trigger_flags ^= osc::TriggerEdge;
        rig->Render(other, nullptr, nullptr, 0);
      }
      rig->Render(params(b), out, aux);
      r.out.insert(r.out.end(), out, out + osc::kEngineBlockSize);
      r.aux.insert(r.aux.end(), aux, aux + osc::kEngineBlockSize);
    }
  });
  worker.join();
  return r;
}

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

template <typename E>
bool SizeZeroRenderChangesNothingInFreshThreads(const BlockParams& params, int blocks) {
  const auto plain = RenderWithParams<E>(params, blocks, false);
  const auto interrupted = RenderWithParams<E>(params, blocks, false, blocks / 2);
  return plain.out == interrupted.out && plain.aux == interrupted.aux;
}

}  // namespace enginetest
