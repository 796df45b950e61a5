#pragma once

// Checks shared by the drum engines: a struck drum dies away, free-running
// mode holds a level, and long tails end in zeros rather than subnormals
// with and without the FPU flushing them.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "FreshThreadChecks.h"
#include "drums/DrumControls.h"
#include "dsplib/Random.h"
#include "dsplib/ScopedFlushDenormals.h"

namespace enginetest {

struct TwoOutputs {
  float out, aux;
};

// A note struck at block 0, held for 100 ms and released: RMS of 0.9-1.0 s
// over RMS of the first 50 ms, per output.
template <typename E>
TwoOutputs DecayRatio(const osc::EngineParameters& controls, float rate = 48000.0f) {
  auto rig = std::make_unique<Rig<E>>(rate);
  dsplib::Random::rng_state_ = 33u;
  const int blocks = static_cast<int>(rate) / 12;
  const int held = blocks / 10;
  std::vector<float> out, aux;
  float o[12], a[12];
  for (int b = 0; b < blocks; ++b) {
    osc::EngineParameters p = controls;
    p.trigger_flags =
        b == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh) : (b < held ? osc::TriggerGateHigh : 0);
    rig->Render(p, o, a);
    out.insert(out.end(), o, o + 12);
    aux.insert(aux.end(), a, a + 12);
  }
  const size_t head = static_cast<size_t>(0.05f * rate);
  const size_t tail = static_cast<size_t>(0.9f * rate);
  const size_t tail_length = out.size() - tail;
  return {Rms(out.data() + tail, tail_length) / Rms(out.data(), head),
          Rms(aux.data() + tail, tail_length) / Rms(aux.data(), head)};
}

// Free-running mode for 3 s: RMS of each 250 ms window after the first 0.5 s,
// per output.
template <typename E>
std::vector<TwoOutputs> FreeRunningWindows(const osc::EngineParameters& controls,
                                           float rate = 48000.0f) {
  auto rig = std::make_unique<Rig<E>>(rate);
  dsplib::Random::rng_state_ = 33u;  // the same noise in any test order
  osc::EngineParameters p = controls;
  p.trigger_flags = osc::TriggerFreeRunning;
  const auto r = RenderBlocks(*rig, p, 3 * static_cast<int>(rate) / 12);
  const size_t window = static_cast<size_t>(0.25f * rate);
  std::vector<TwoOutputs> levels;
  for (size_t start = 2 * window; start + window <= r.out.size(); start += window)
    levels.push_back({Rms(r.out.data() + start, window), Rms(r.aux.data() + start, window)});
  return levels;
}

struct TailResult {
  bool finite = true;
  bool subnormal = false;
  bool silent = false;  // both outputs exactly 0 by the end
  std::vector<float> samples;
};

// One strike, then up to max_seconds of tail.
template <typename E>
TailResult RenderTail(const osc::EngineParameters& controls, bool flush_to_zero, float max_seconds,
                      float rate = 48000.0f) {
  TailResult result;
  dsplib::ScopedFlushDenormals ftz(flush_to_zero);
  auto rig = std::make_unique<Rig<E>>(rate);
  dsplib::Random::rng_state_ = 33u;
  float o[12], a[12];
  const long blocks = static_cast<long>(max_seconds * rate) / 12;
  long last_sound = 0;
  for (long b = 0; b < blocks; ++b) {
    osc::EngineParameters p = controls;
    p.trigger_flags = b == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh) : 0;
    rig->Render(p, o, a);
    for (int i = 0; i < 12; ++i)
      for (float v : {o[i], a[i]}) {
        result.finite = result.finite && std::isfinite(v);
        result.subnormal = result.subnormal || std::fpclassify(v) == FP_SUBNORMAL;
        if (v != 0.0f) last_sound = b;
      }
    if (b % 64 == 0) result.samples.insert(result.samples.end(), {o[0], a[0]});
  }
  result.silent = last_sound < blocks - 1;
  return result;
}

// A strike and the blocks after it, the generator started from seed.
template <typename E>
Rendered Strike(osc::EngineParameters p, int blocks, uint32_t seed) {
  auto rig = std::make_unique<Rig<E>>();
  dsplib::Random::rng_state_ = seed;
  p.trigger_flags = osc::TriggerEdge;
  Rendered r = RenderBlocks(*rig, p, 1);
  p.trigger_flags = 0;
  const Rendered rest = RenderBlocks(*rig, p, blocks - 1);
  r.out.insert(r.out.end(), rest.out.begin(), rest.out.end());
  r.aux.insert(r.aux.end(), rest.aux.begin(), rest.aux.end());
  return r;
}

// Two strikes, with other controls or other noise, that should or should
// not sound alike on both outputs.
struct StrikePair {
  const char* name;
  osc::EngineParameters a, b;
  uint32_t seed_a, seed_b;
  bool same;
};

template <typename E>
void ExpectStrikesAlikeOrNot(std::initializer_list<StrikePair> cases) {
  for (const auto& c : cases) {
    const auto a = Strike<E>(c.a, 200, c.seed_a);
    const auto b = Strike<E>(c.b, 200, c.seed_b);
    EXPECT_EQ(a.out == b.out, c.same) << c.name;
    EXPECT_EQ(a.aux == b.aux, c.same) << c.name;
  }
}

// One block of each rig from the same random state: the same samples?
template <typename E>
bool RenderAlike(Rig<E>& a, const osc::EngineParameters& pa, Rig<E>& b,
                 const osc::EngineParameters& pb) {
  float oa[12], xa[12], ob[12], xb[12];
  const uint32_t seed = dsplib::Random::rng_state_;
  a.Render(pa, oa, xa);
  dsplib::Random::rng_state_ = seed;
  b.Render(pb, ob, xb);
  return std::memcmp(oa, ob, sizeof(oa)) == 0 && std::memcmp(xa, xb, sizeof(xa)) == 0;
}

// A drum struck, left and selected again (the voice's switch calls
// SetSampleRate and Reset) picks its decay up where it was.
template <typename E>
bool SwitchResumesTheDecay(const osc::EngineParameters& controls) {
  Rig<E> a, b;
  osc::EngineParameters p = controls;
  for (int k = 0; k < 400; ++k) {
    p.trigger_flags = k == 0 ? osc::TriggerEdge : 0;
    if (k == 200) {
      b.engine.LoadUserData(nullptr);
      b.engine.SetSampleRate(48000.0f);
      b.engine.Reset();
    }
    if (!RenderAlike(a, p, b, p)) return false;
  }
  return true;
}

// Controls outside 0..1 render like the nearest ones inside.
template <typename E>
bool OutOfRangeControlsActAsClamped() {
  const float odd[][4] = {
      {2.0f, -1.0f, 5.0f, 1.5f}, {-3.0f, 4.0f, -0.5f, -1.0f}, {NAN, NAN, NAN, NAN}};
  for (const auto& c : odd) {
    Rig<E> a, b;
    osc::EngineParameters wild = Params(40.0f, c[0], c[1], c[2]);
    wild.accent_level = c[3];
    osc::EngineParameters tame = Params(40.0f, osc::drums::Clamp01(c[0]), osc::drums::Clamp01(c[1]),
                                        osc::drums::Clamp01(c[2]));
    tame.accent_level = osc::drums::Clamp01(c[3]);
    for (int seq : {3, 0}) {
      for (int k = 0; k < 200; ++k) {
        wild.trigger_flags = tame.trigger_flags = TriggerFor(seq, k);
        if (!RenderAlike(a, wild, b, tame)) return false;
      }
    }
  }
  return true;
}

// Trigger then release at pitch 48, morph 0.5: the last tenth of the first
// second is below 1 % of the first 50 ms, on both outputs.
template <typename E>
void ExpectStrikeDiesAwayWithinASecond() {
  for (float timbre : {0.0f, 0.5f, 1.0f})
    for (float harmonics : {0.0f, 0.5f, 1.0f}) {
      const auto r = DecayRatio<E>(Params(48.0f, timbre, 0.5f, harmonics));
      EXPECT_LT(r.out, 0.01f) << "timbre " << timbre << " harmonics " << harmonics;
      EXPECT_LT(r.aux, 0.01f) << "timbre " << timbre << " harmonics " << harmonics;
    }
}

// Free-running mode holds a steady level above the given minimum on each
// output at morph 1 and 0.5 (within 10 %: some of it is narrow-band noise),
// and falls silent at morph 0.
template <typename E>
void ExpectSteadyFreeRunningLevels(float min_out, float min_aux, float pitch = 48.0f) {
  for (float morph : {1.0f, 0.5f, 0.0f})
    for (float harmonics : {0.0f, 0.5f, 1.0f}) {
      const auto levels = FreeRunningWindows<E>(Params(pitch, 0.5f, morph, harmonics));
      for (const auto& l : levels) {
        if (morph == 0.0f) {
          EXPECT_EQ(l.out, 0.0f) << "harmonics " << harmonics;
          EXPECT_EQ(l.aux, 0.0f) << "harmonics " << harmonics;
          continue;
        }
        EXPECT_GT(l.out, min_out) << "morph " << morph << " harmonics " << harmonics;
        EXPECT_GT(l.aux, min_aux) << "morph " << morph << " harmonics " << harmonics;
        EXPECT_NEAR(l.out / levels.front().out, 1.0f, 0.1f)
            << "morph " << morph << " harmonics " << harmonics;
        EXPECT_NEAR(l.aux / levels.front().aux, 1.0f, 0.1f)
            << "morph " << morph << " harmonics " << harmonics;
      }
    }
}

// After one strike the tail ends in exact zeros within a minute, with no
// subnormal sample on the way, whether or not the FPU flushes them; both
// ways render the same.
template <typename E>
void ExpectTailsEndInZeros(std::initializer_list<float> morphs, float harmonics = 0.7f) {
  for (float morph : morphs) {
    const auto p = Params(48.0f, 0.5f, morph, harmonics);
    const auto plain = RenderTail<E>(p, false, 60.0f);
    EXPECT_TRUE(plain.finite) << "morph " << morph;
    EXPECT_FALSE(plain.subnormal) << "morph " << morph;
    EXPECT_TRUE(plain.silent) << "morph " << morph;
    if (!dsplib::ScopedFlushDenormals::kSupported) continue;
    const auto flushed = RenderTail<E>(p, true, 60.0f);
    EXPECT_TRUE(flushed.silent) << "morph " << morph;
    EXPECT_EQ(flushed.samples, plain.samples) << "morph " << morph;
  }
}

// A struck drum rendered with and without a size-0 call carrying another
// strike and other controls: the same sound.
template <typename E>
bool SizeZeroRenderLeavesTheDrumAlone(const osc::EngineParameters& controls) {
  return SizeZeroRenderChangesNothingInFreshThreads<E>(
      [controls](int b) { return WithTrigger(controls, b == 0 ? osc::TriggerEdge : 0); }, 40);
}

}  // namespace enginetest
