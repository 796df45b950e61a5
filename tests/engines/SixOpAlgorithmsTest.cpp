/*
 * Checks the six-operator FM tables and renderers. Each algorithm's compiled row of render calls
 * is compared with its expected wiring and must cover all six operators. Each fast
 * `RenderOperators<n, modulator, additive>` must match `PlainRenderOperators`, a sample-by-sample
 * reference, bit for bit under random and extreme inputs. The template arguments, as the reference
 * reads them: `n` operators chained, `modulator` -2 reads the modulation bus, -1 leaves the first
 * operator unmodulated, 0 or more feeds back the last output; `additive` adds into `out` instead
 * of overwriting it. Lookup tables are spot-checked, and on SSE2 builds the vector phase offset is
 * compared with the scalar ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsplib/Sine.h"
#include "sixop/FeedbackLanes.h"
#include "sixop/FmAlgorithms.h"
#include "sixop/FmTables.h"

namespace {

using osc::fm::Algorithms;
using osc::fm::Operator;
using osc::fm::RenderFn;
using osc::fm::RenderOperators;

// Expected render call found at operator `start`: the renderer, how many operators it covers, and
// the input and output indices it is given.
struct Call {
  int start;
  RenderFn fn;
  int n;
  int input;
  int output;
};

struct RowCase {
  int algorithm;
  std::vector<Call> calls;
};

// A multi-operator call such as algorithm 3's `<3, 2, true>` covers operators 0 to 2, so the next
// expected call starts at 3.
TEST(SixOpAlgorithms, CompiledRowsMatchTheWiring) {
  const RowCase cases[] = {
      // No four-operator renderer: the feedback operator renders alone.
      {0, {{0, &RenderOperators<1, 0, false>, 1, 3, 1},
           {1, &RenderOperators<1, -2, false>, 1, 1, 1},
           {2, &RenderOperators<1, -2, false>, 1, 1, 1},
           {3, &RenderOperators<1, -2, true>, 1, 1, 0},
           {4, &RenderOperators<1, -1, false>, 1, 0, 1},
           {5, &RenderOperators<1, -2, true>, 1, 1, 0}}},
      {3, {{0, &RenderOperators<3, 2, true>, 3, 3, 0},
           {3, &RenderOperators<1, -1, false>, 1, 0, 1},
           {4, &RenderOperators<1, -2, false>, 1, 1, 1},
           {5, &RenderOperators<1, -2, true>, 1, 1, 0}}},
      {5, {{0, &RenderOperators<2, 1, true>, 2, 3, 0},
           {2, &RenderOperators<1, -1, false>, 1, 0, 1},
           {3, &RenderOperators<1, -2, true>, 1, 1, 0},
           {4, &RenderOperators<1, -1, false>, 1, 0, 1},
           {5, &RenderOperators<1, -2, true>, 1, 1, 0}}},
      {15, {{0, &RenderOperators<1, 0, false>, 1, 3, 1},
            {1, &RenderOperators<1, -2, false>, 1, 1, 1},
            {2, &RenderOperators<1, -1, false>, 1, 0, 2},
            {3, &RenderOperators<1, -2, true>, 1, 2, 1},
            {4, &RenderOperators<1, -1, true>, 1, 0, 1},
            {5, &RenderOperators<1, -2, true>, 1, 1, 0}}},
      {31, {{0, &RenderOperators<1, 0, true>, 1, 3, 0},
            {1, &RenderOperators<1, -1, true>, 1, 0, 0},
            {2, &RenderOperators<1, -1, true>, 1, 0, 0},
            {3, &RenderOperators<1, -1, true>, 1, 0, 0},
            {4, &RenderOperators<1, -1, true>, 1, 0, 0},
            {5, &RenderOperators<1, -1, true>, 1, 0, 0}}},
  };
  // `Init` must run before `render_call` reads any row.
  Algorithms<6> algorithms;
  algorithms.Init();
  for (const auto& c : cases) {
    for (const auto& call : c.calls) {
      const auto& got = algorithms.render_call(c.algorithm, call.start);
      const std::string where =
          "algorithm " + std::to_string(c.algorithm) + " call at " + std::to_string(call.start);
      EXPECT_EQ(got.render_fn, call.fn) << where;
      EXPECT_EQ(got.n, call.n) << where;
      EXPECT_EQ(got.input_index, call.input) << where;
      EXPECT_EQ(got.output_index, call.output) << where;
    }
  }
}

// Walks each row by jumping `call.n` operators from one call's start to the next; the `n >= 1`
// check keeps the walk from looping forever on a bad row.
TEST(SixOpAlgorithms, EveryRowRendersEveryOperatorOnce) {
  Algorithms<6> algorithms;
  algorithms.Init();
  for (int a = 0; a < 32; ++a) {
    int i = 0;
    int calls = 0;
    while (i < 6) {
      const auto& call = algorithms.render_call(a, i);
      ASSERT_NE(call.render_fn, nullptr) << "algorithm " << a << " operator " << i;
      ASSERT_GE(call.n, 1);
      i += call.n;
      ++calls;
    }
    EXPECT_EQ(i, 6) << "algorithm " << a;
    // The counts this test expects: algorithm 3 folds three operators into one call (4 calls),
    // algorithm 5 folds two (5 calls), every other algorithm has six single calls.
    const int expected_calls = a == 3 ? 4 : (a == 5 ? 5 : 6);
    EXPECT_EQ(calls, expected_calls) << "algorithm " << a;
    // Operator 5 is the DX7's operator 1, a carrier in every algorithm.
    EXPECT_FALSE(algorithms.is_modulator(a, 5)) << "algorithm " << a;
  }
}

// Renders one operator for n samples with the given renderer and settings.
std::vector<float> RenderOne(RenderFn fn, float f, float a, int feedback,
                             float modulation_value, size_t n = 64) {
  // `fb` starts at zero, so any feedback builds up from silence inside these two calls.
  Operator op;
  float fb[2] = {0.0f, 0.0f};
  std::vector<float> modulation(n, modulation_value);
  std::vector<float> out(n, 0.0f);
  // Two calls so the amplitude ramp has settled in the second.
  fn(&op, &f, &a, fb, feedback, modulation.data(), out.data(), n);
  // The reference ramps amplitude by (clamped target - current) / size per sample, so after the
  // first call the amplitude sits at its target and this second call is flat. Its output
  // overwrites the first because these renderers are not additive.
  fn(&op, &f, &a, fb, feedback, modulation.data(), out.data(), n);
  return out;
}

TEST(SixOpAlgorithms, OperatorEdgeCases) {
  struct Case {
    const char* name;
    std::vector<float> got;
    std::vector<float> expected;
  };
  // Renderers compared: `plain` (no modulation), `modulated` (reads the bus) and `feedback` (feeds
  // back its own output).
  const RenderFn plain = &RenderOperators<1, -1, false>;
  const RenderFn modulated = &RenderOperators<1, -2, false>;
  const RenderFn feedback = &RenderOperators<1, 0, false>;
  // "one cycle wraps": a modulation of 1.0 must give the same 32-bit phase as 0.0, so the offset
  // wraps around a full cycle.
  const Case cases[] = {
      {"feedback 0 is a plain sine", RenderOne(feedback, 0.01f, 1.0f, 0, 0.0f),
       RenderOne(plain, 0.01f, 1.0f, 0, 0.0f)},
      {"frequency clamps at 0.5", RenderOne(plain, 0.8f, 1.0f, 0, 0.0f),
       RenderOne(plain, 0.5f, 1.0f, 0, 0.0f)},
      {"amplitude clamps at 4", RenderOne(plain, 0.01f, 30.0f, 0, 0.0f),
       RenderOne(plain, 0.01f, 4.0f, 0, 0.0f)},
      {"one cycle of modulation wraps", RenderOne(modulated, 0.01f, 1.0f, 0, 1.0f),
       RenderOne(modulated, 0.01f, 1.0f, 0, 0.0f)},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(c.got.size(), c.expected.size());
    for (size_t i = 0; i < c.got.size(); ++i) {
      ASSERT_EQ(c.got[i], c.expected[i]) << c.name << " at " << i;
    }
  }
  // Feedback 7 does change the wave.
  EXPECT_NE(RenderOne(feedback, 0.01f, 1.0f, 7, 0.0f), RenderOne(plain, 0.01f, 1.0f, 0, 0.0f));
}

// A size-0 call must leave phase, amplitude, feedback history and the bus untouched; `bus` serves
// as both modulation input and output here.
TEST(SixOpAlgorithms, ZeroSamplesLeaveTheOperatorsAlone) {
  const RenderFn fns[] = {&RenderOperators<1, -2, true>, &RenderOperators<1, 0, false>,
                          &RenderOperators<3, 2, true>, &RenderOperators<2, 1, true>};
  for (RenderFn fn : fns) {
    Operator ops[3];
    ops[0].phase = 123;
    ops[0].amplitude = 0.5f;
    const float f[3] = {0.1f, 0.1f, 0.1f};
    const float a[3] = {2.0f, 2.0f, 2.0f};
    float fb[2] = {0.25f, 0.125f};
    float bus[1] = {7.0f};
    fn(ops, f, a, fb, 7, bus, bus, 0);
    EXPECT_EQ(ops[0].phase, 123u);
    EXPECT_EQ(ops[0].amplitude, 0.5f);
    EXPECT_EQ(fb[0], 0.25f);
    EXPECT_EQ(bus[0], 7.0f);
  }
}

// The operator arithmetic written out plainly, sample by sample: the fast
// renderers must give the very same bits.
template <int n, int modulator, bool additive>
void PlainRenderOperators(Operator* ops, const float* f, const float* a, float* fb_state,
                          int fb_amount, const float* modulation, float* out, size_t size) {
  // Returning at once on size 0 also avoids the division by `size` in the ramp below.
  if (size == 0) return;
  uint32_t increment[n], phase[n];
  float amplitude[n], step[n];
  for (int i = 0; i < n; ++i) {
    const float frequency = f[i] > 0.5f ? 0.5f : f[i];
    // Frequency in cycles per sample is scaled to a 32-bit phase step: the clamp at 0.5 gives
    // 2^31, half a turn per sample. The value is converted through int64 and then truncated to
    // uint32.
    increment[i] = static_cast<uint32_t>(static_cast<int64_t>(frequency * 4294967296.0f));
    phase[i] = ops[i].phase;
    amplitude[i] = ops[i].amplitude;
    // Linear ramp that reaches the clamped target on the last sample: amplitude 0.5, target 2 and
    // size 4 give a step of 0.375.
    step[i] = ((a[i] > 4.0f ? 4.0f : a[i]) - amplitude[i]) * (1.0f / static_cast<float>(size));
  }
  float y1 = fb_state[0], y2 = fb_state[1];
  // Feedback gain is 2^amount / 512: amount 7 gives 0.25, amount 1 gives 1/256, amount 0 gives
  // none.
  const float g = fb_amount > 0 ? static_cast<float>(1 << fb_amount) / 512.0f : 0.0f;
  for (size_t s = 0; s < size; ++s) {
    // The first operator's modulation comes from the bus (-2), from the sum of the last two
    // feedback outputs (0 or more), or is zero (-1).
    float m = modulator == -2 ? modulation[s] : (modulator >= 0 ? (y1 + y2) * g : 0.0f);
    float x = 0.0f;
    for (int i = 0; i < n; ++i) {
      phase[i] += increment[i];
      uint32_t total = phase[i];
      // Every later operator in the chain is modulated by the previous operator's output through
      // `m = x` below.
      if (i > 0 || modulator != -1) total += osc::fm::PhaseModulation(m);
      x = dsplib::SineLookupFixedPoint(total) * amplitude[i];
      amplitude[i] += step[i];
      m = x;
    }
    // The feedback history shifts in the chain's final output, for the next sample and for the
    // next call through `fb_state`.
    if (modulator >= 0) {
      y2 = y1;
      y1 = x;
    }
    out[s] = additive ? out[s] + x : x;
  }
  for (int i = 0; i < n; ++i) {
    ops[i].phase = phase[i];
    ops[i].amplitude = amplitude[i];
  }
  if (modulator >= 0) {
    fb_state[0] = y1;
    fb_state[1] = y2;
  }
}

// Random settings over 40 calls per feedback amount, with operator and feedback state carried from
// call to call; the full 24-sample arrays are compared, so samples past `size` must also be left
// as they were.
TEST(SixOpAlgorithms, FastRenderersMatchThePlainArithmetic) {
  struct Pair {
    const char* name;
    RenderFn fast;
    RenderFn plain;
  };
  const Pair pairs[] = {
      {"<1,-2,false>", &RenderOperators<1, -2, false>, &PlainRenderOperators<1, -2, false>},
      {"<1,-2,true>", &RenderOperators<1, -2, true>, &PlainRenderOperators<1, -2, true>},
      {"<1,-1,false>", &RenderOperators<1, -1, false>, &PlainRenderOperators<1, -1, false>},
      {"<1,-1,true>", &RenderOperators<1, -1, true>, &PlainRenderOperators<1, -1, true>},
      {"<1,0,false>", &RenderOperators<1, 0, false>, &PlainRenderOperators<1, 0, false>},
      {"<1,0,true>", &RenderOperators<1, 0, true>, &PlainRenderOperators<1, 0, true>},
      {"<3,2,true>", &RenderOperators<3, 2, true>, &PlainRenderOperators<3, 2, true>},
      {"<2,1,true>", &RenderOperators<2, 1, true>, &PlainRenderOperators<2, 1, true>},
  };
  uint32_t seed = 7;
  // Linear congruential step; its top 24 bits divided by 2^24 give a float in [0, 1).
  auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (const auto& pair : pairs) {
    for (int feedback = 0; feedback < 8; ++feedback) {
      Operator fast_ops[3], plain_ops[3];
      float fast_fb[2] = {0.0f, 0.0f}, plain_fb[2] = {0.0f, 0.0f};
      for (int call = 0; call < 40; ++call) {
        const size_t size = 1 + call % 24;
        float f[3], a[3];
        for (int i = 0; i < 3; ++i) {
          // Frequencies up to 0.6 and amplitudes up to 5 cross the 0.5 and 4 clamps; every seventh
          // call ramps toward zero.
          f[i] = unit() * unit() * 0.6f;
          a[i] = call % 7 == 6 ? 0.0f : unit() * 5.0f;
        }
        float modulation[24], fast_out[24], plain_out[24];
        for (size_t s = 0; s < 24; ++s) {
          modulation[s] = (unit() - 0.5f) * 40.0f;
          // Both outputs get the same starting values, so additive renderers accumulate onto
          // identical data.
          fast_out[s] = plain_out[s] = unit() - 0.5f;
        }
        pair.fast(fast_ops, f, a, fast_fb, feedback, modulation, fast_out, size);
        pair.plain(plain_ops, f, a, plain_fb, feedback, modulation, plain_out, size);
        ASSERT_EQ(0, std::memcmp(fast_out, plain_out, sizeof(fast_out)))
            << pair.name << " feedback " << feedback << " call " << call;
        ASSERT_EQ(0, std::memcmp(fast_fb, plain_fb, sizeof(fast_fb))) << pair.name;
        for (int i = 0; i < 3; ++i) {
          ASSERT_EQ(fast_ops[i].phase, plain_ops[i].phase) << pair.name << " op " << i;
          ASSERT_EQ(fast_ops[i].amplitude, plain_ops[i].amplitude) << pair.name << " op " << i;
        }
      }
    }
  }
}

// Bus modulations far outside what operators produce (and partial blocks
// of every length): the four-sample path must give the plain bits.
TEST(SixOpAlgorithms, BusRenderersMatchThePlainArithmeticAtExtremes) {
  // Far beyond what a bus carries (a few cycles), up to values whose scaled
  // form still fits the scalar path's 64-bit conversion (past it, and for
  // NaN and infinities, that conversion is undefined).
  const float values[] = {0.0f,    -0.0f,   1e-40f,  -1e-40f, 31.9f,   -31.9f,  -32.0f,
                          -32.5f,  -40.0f,  100.0f,  -100.0f, 5e5f,    -5e5f,   3e7f,
                          1.5e8f,  -2.1e9f, 2.2e9f,  1e11f,   -1e11f,  0.3f,    -7.25f};
  constexpr size_t kCount = sizeof(values) / sizeof(values[0]);
  const RenderFn fast[] = {&RenderOperators<1, -2, false>, &RenderOperators<1, -2, true>};
  const RenderFn plain[] = {&PlainRenderOperators<1, -2, false>,
                            &PlainRenderOperators<1, -2, true>};
  for (int r = 0; r < 2; ++r) {
    for (size_t size = 1; size <= kCount; ++size) {
      Operator fast_op, plain_op;
      // A nonzero start phase, so offsets are not added to zero.
      fast_op.phase = plain_op.phase = 0x9e3779b9u;
      const float f = 0.013f, a = 2.5f;
      float fb[2] = {0.0f, 0.0f};
      float fast_out[kCount], plain_out[kCount];
      for (size_t s = 0; s < kCount; ++s) fast_out[s] = plain_out[s] = 0.125f * static_cast<float>(s);
      // The second call starts with the amplitude already at its target and the phase advanced by
      // the first call. `fb` is shared but never written when `modulator` is -2.
      for (int call = 0; call < 2; ++call) {
        fast[r](&fast_op, &f, &a, fb, 0, values, fast_out, size);
        plain[r](&plain_op, &f, &a, fb, 0, values, plain_out, size);
      }
      // The whole buffer is compared, so samples past `size` must also stay at their seeded
      // values.
      ASSERT_EQ(0, std::memcmp(fast_out, plain_out, sizeof(fast_out))) << r << " size " << size;
      ASSERT_EQ(fast_op.phase, plain_op.phase);
      ASSERT_EQ(fast_op.amplitude, plain_op.amplitude);
    }
  }
}

// The paired table interleaves each sine entry with its difference to the next entry. Entry 511
// reads `lut_sine[512]`, so the shared table holds at least 513 values.
TEST(SixOpAlgorithms, SinePairsFollowTheSharedTable) {
  for (int i = 0; i < 512; ++i) {
    ASSERT_EQ(osc::fm::lut_sine_pairs[2 * i], osc::lut_sine[i]) << i;
    ASSERT_EQ(osc::fm::lut_sine_pairs[2 * i + 1], osc::lut_sine[i + 1] - osc::lut_sine[i]) << i;
  }
}

TEST(SixOpAlgorithms, LookupTablesKnownValues) {
  struct Case {
    const char* name;
    float got;
    float expected;
  };
  const Case cases[] = {
      {"coarse 0", osc::fm::lut_coarse[0], -12.0f},
      {"coarse 1", osc::fm::lut_coarse[1], 0.0f},
      {"coarse 2", osc::fm::lut_coarse[2], 12.0f},
      {"coarse 3", osc::fm::lut_coarse[3], 19.0195503f},
      {"coarse 31", osc::fm::lut_coarse[31], 59.4503555f},
      {"cube root 1", osc::fm::lut_cube_root[1], 0.396850616f},
      {"cube root 16", osc::fm::lut_cube_root[16], 1.0f},
      {"ams 1", osc::fm::lut_amp_mod_sensitivity[1], 0.2588f},
      {"pms 7", osc::fm::lut_pitch_mod_sensitivity[7], 2.0f},
  };
  // `EXPECT_FLOAT_EQ` allows a few ulps of difference from these reference values.
  for (const auto& c : cases) EXPECT_FLOAT_EQ(c.got, c.expected) << c.name;
}

}  // namespace

#if defined(SIXOP_SSE2)
// Compiled only with SSE2. Lane 0 of the vector offset must match both scalar offsets.
TEST(SixOpAlgorithms, SideBySideChainOffsetsMatchTheScalarOnes) {
  // Every float from 2^31 - 2^28 to 2^31 + 2^28 (the modulations a chain
  // carries, either side of the exponent step at 2^31), in steps of a few
  // ulps, and the ends themselves.
  uint32_t from, to;
  // For positive floats, bit-pattern order is value order, so stepping the raw bits sweeps the
  // range upward.
  const float lo = 2147483648.0f - 268435456.0f, hi = 2147483648.0f + 268435456.0f;
  std::memcpy(&from, &lo, sizeof(from));
  std::memcpy(&to, &hi, sizeof(to));
  // Steps of 7 ulps, clamped to `to` so the upper end itself is checked; the loop ends by the
  // `break` after that last check.
  for (uint32_t bits = from;; bits = bits + 7 < to ? bits + 7 : to) {
    float v;
    std::memcpy(&v, &bits, sizeof(v));
    alignas(16) uint32_t got[4];
    // All four lanes get the same input, so checking lane 0 alone is enough.
    _mm_store_si128(reinterpret_cast<__m128i*>(got),
                    osc::fm::detail::PhaseOffsetNear2Pow31(_mm_set1_ps(v)));
    ASSERT_EQ(got[0], osc::fm::detail::PhaseOffsetBounded(v)) << v;
    ASSERT_EQ(got[0], osc::fm::detail::PhaseOffset(v)) << v;
    if (bits == to) break;
  }
}
#endif
