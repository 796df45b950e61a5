#pragma once

// Renders on fresh threads, where the shared random generator starts from
// its initial state, so engines that draw from it can be compared run
// against run; and with the thread's flush-to-zero and denormals-are-zero
// modes on or off: long decays must give the same result either way and
// never leave subnormal values behind.

#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "EngineHarness.h"

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define QUORVEX_TEST_HAS_FTZ 1
#else
#define QUORVEX_TEST_HAS_FTZ 0
#endif

namespace enginetest {

// Sets or clears FTZ and DAZ for the current thread until destroyed.
class ScopedFlushToZero {
 public:
  explicit ScopedFlushToZero(bool on) {
#if QUORVEX_TEST_HAS_FTZ
    saved_ = _mm_getcsr();
    constexpr unsigned kFtzDaz = 0x8040;
    _mm_setcsr(on ? (saved_ | kFtzDaz) : (saved_ & ~kFtzDaz));
#else
    (void)on;
#endif
  }
  ~ScopedFlushToZero() {
#if QUORVEX_TEST_HAS_FTZ
    _mm_setcsr(saved_);
#endif
  }
  ScopedFlushToZero(const ScopedFlushToZero&) = delete;
  ScopedFlushToZero& operator=(const ScopedFlushToZero&) = delete;

 private:
  unsigned saved_ = 0;
};

// Runs f on a fresh thread and returns its result.
template <typename F>
auto OnFreshThread(F&& f) -> decltype(f()) {
  decltype(f()) result;
  std::thread worker([&] { result = f(); });
  worker.join();
  return result;
}

// Runs a render on a fresh thread (random generator at its initial state)
// with flush-to-zero on or off; the scenario appends what it renders.
template <typename E>
std::vector<float> RenderWithFlushToZero(
    bool ftz, float rate, const std::function<void(Rig<E>&, std::vector<float>&)>& scenario) {
  return OnFreshThread([&] {
    ScopedFlushToZero mode(ftz);
    std::vector<float> samples;
    auto rig = std::make_unique<Rig<E>>(rate);
    scenario(*rig, samples);
    return samples;
  });
}

// One note start at block 0, then `blocks` blocks without a gate; out and aux
// of every block are appended.
template <typename E>
std::function<void(Rig<E>&, std::vector<float>&)> PluckAndRing(osc::EngineParameters p,
                                                               int blocks) {
  return [p, blocks](Rig<E>& rig, std::vector<float>& samples) mutable {
    float out[osc::kEngineBlockSize], aux[osc::kEngineBlockSize];
    for (int b = 0; b < blocks; ++b) {
      p.trigger_flags = b == 0 ? kNoteOn : 0;
      rig.Render(p, out, aux);
      samples.insert(samples.end(), out, out + osc::kEngineBlockSize);
      samples.insert(samples.end(), aux, aux + osc::kEngineBlockSize);
    }
  };
}

// One call of 48 samples renders like calls of `chunk` samples, each run on
// a fresh thread.
template <typename E>
bool LongBlockRendersAsChunksOnFreshThreads(const osc::EngineParameters& p, size_t chunk,
                                            float rate = 48000.0f) {
  const auto render = [&p](size_t n) {
    return [p, n](Rig<E>& rig, std::vector<float>& samples) {
      std::vector<float> out(48), aux(48);
      for (int k = 0; k < 8; ++k) {
        for (size_t start = 0; start < 48; start += n)
          rig.Render(p, out.data() + start, aux.data() + start, n);
        samples.insert(samples.end(), out.begin(), out.end());
        samples.insert(samples.end(), aux.begin(), aux.end());
      }
    };
  };
  const auto whole = RenderWithFlushToZero<E>(false, rate, render(48));
  const auto split = RenderWithFlushToZero<E>(false, rate, render(chunk));
  for (float v : whole)
    if (!std::isfinite(v)) return false;
  return whole == split;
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
