#pragma once

// Renders on fresh threads, where the shared random generator starts from
// its initial state, so engines that draw from it can be compared render
// against render; and with the thread's flush-to-zero and denormals-are-zero
// modes on (as the voice renders) or off: long decays must give the same
// result either way and never leave subnormal values behind.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "dsplib/ScopedFlushDenormals.h"

namespace enginetest {

// Renders into `samples` what a test wants compared.
template <typename E>
using Scenario = std::function<void(Rig<E>&, std::vector<float>&)>;

// Runs a scenario on a fresh thread with flush-to-zero on or off.
template <typename E>
std::vector<float> RenderWithFlushToZero(bool ftz, float rate, const Scenario<E>& scenario) {
  return OnFreshThread([&] {
    dsplib::ScopedFlushDenormals mode(ftz);
    std::vector<float> samples;
    auto rig = std::make_unique<Rig<E>>(rate);
    scenario(*rig, samples);
    return samples;
  });
}

// Parameters for each block of a scenario.
using BlockParams = std::function<osc::EngineParameters(int block)>;

// One block after another with the given parameters, out and aux of every
// block appended; before block empty_block_at, if given, a call of size 0
// with other parameters and the note start toggled.
template <typename E>
Scenario<E> FollowParams(BlockParams params, int blocks, int empty_block_at = -1) {
  return [params, blocks, empty_block_at](Rig<E>& rig, std::vector<float>& samples) {
    float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
    for (int b = 0; b < blocks; ++b) {
      if (b == empty_block_at) {
        osc::EngineParameters other = params(b);
        other.pitch += 12.0f;
        other.timbre = 1.0f - other.timbre;
        other.morph = 1.0f - other.morph;
        other.harmonics = 1.0f - other.harmonics;
        other.trigger_flags ^= osc::TriggerEdge;
        rig.Render(other, nullptr, nullptr, 0);
      }
      rig.Render(params(b), out, aux);
      samples.insert(samples.end(), out, out + osc::kEngineBlockSize);
      samples.insert(samples.end(), aux, aux + osc::kEngineBlockSize);
    }
  };
}

// One note start at block 0, then `blocks` blocks without a gate.
template <typename E>
Scenario<E> PluckAndRing(osc::EngineParameters p, int blocks) {
  return FollowParams<E>([p](int b) { return WithTrigger(p, b == 0 ? kNoteOn : 0); }, blocks);
}

// Largest difference between the renders with and without flush-to-zero;
// infinity where either is not finite.
template <typename E>
float FlushToZeroDifference(const BlockParams& params, int blocks) {
  const auto plain = RenderWithFlushToZero<E>(false, 48000.0f, FollowParams<E>(params, blocks));
  const auto flushed = RenderWithFlushToZero<E>(true, 48000.0f, FollowParams<E>(params, blocks));
  float worst = 0.0f;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (!std::isfinite(plain[i]) || !std::isfinite(flushed[i])) return INFINITY;
    worst = std::max(worst, std::fabs(plain[i] - flushed[i]));
  }
  return worst;
}

// The same render with and without a size-0 call halfway through.
template <typename E>
bool SizeZeroRenderChangesNothingInFreshThreads(const BlockParams& params, int blocks) {
  const auto plain = RenderWithFlushToZero<E>(false, 48000.0f, FollowParams<E>(params, blocks));
  const auto interrupted =
      RenderWithFlushToZero<E>(false, 48000.0f, FollowParams<E>(params, blocks, blocks / 2));
  return plain == interrupted;
}

inline size_t CountSubnormals(const std::vector<float>& x) {
  size_t n = 0;
  for (float v : x) n += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
  return n;
}

// Index just past the last non-zero sample.
inline size_t SoundingLength(const std::vector<float>& x) {
  size_t end = x.size();
  while (end > 0 && x[end - 1] == 0.0f) --end;
  return end;
}

}  // namespace enginetest
