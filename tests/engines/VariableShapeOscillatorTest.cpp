#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FloatBits.h"
#include "VariableShapeOscillator.h"
#include "dsplib/Ramp.h"

using osc::VariableShapeOscillator;

namespace {

using enginetest::Bits;

struct Targets {
  float master_frequency, frequency, pulse_width, waveshape, fifth;
};

// Renders blocks with the given targets and, beside it, a second oscillator
// one sample at a time whose controls are set to each sample's ramped value,
// so that it works out the shape afresh every sample. Both must agree in
// every bit.
template <bool sync, bool phase>
void ExpectShapeReuseChangesNothing(size_t size, const std::vector<Targets>& blocks,
                                    const char* name) {
  VariableShapeOscillator oscillator, reference;
  oscillator.Init(0.3f);
  reference.Init(0.3f);
  std::vector<float> out(size);
  for (size_t b = 0; b < blocks.size(); ++b) {
    const Targets& t = blocks[b];
    float mf = oscillator.master_frequency, f = oscillator.frequency;
    float pw = oscillator.pulse_width, ws = oscillator.waveshape, fifth = oscillator.fifth_control;
    oscillator.Render<sync, phase>(t.master_frequency, t.frequency, t.pulse_width, t.waveshape,
                                   t.fifth, out.data(), size);
    // The targets stay clear of every clamp, so each ramp heads for its target.
    dsplib::BlockRamp mf_ramp(&mf, sync || phase ? t.master_frequency : 0.0f, size);
    dsplib::BlockRamp f_ramp(&f, t.frequency, size);
    dsplib::BlockRamp pw_ramp(&pw, t.pulse_width, size);
    dsplib::BlockRamp ws_ramp(&ws, t.waveshape, size);
    dsplib::BlockRamp fifth_ramp(&fifth, phase ? t.fifth : fifth, size);
    for (size_t n = 0; n < size; ++n) {
      const Targets now{mf_ramp.Next(), f_ramp.Next(), pw_ramp.Next(), ws_ramp.Next(),
                        fifth_ramp.Next()};
      reference.master_frequency = now.master_frequency;
      reference.frequency = now.frequency;
      reference.pulse_width = now.pulse_width;
      reference.waveshape = now.waveshape;
      reference.fifth_control = now.fifth;
      float expected;
      reference.Render<sync, phase>(now.master_frequency, now.frequency, now.pulse_width,
                                    now.waveshape, now.fifth, &expected, 1);
      ASSERT_EQ(Bits(out[n]), Bits(expected))
          << name << ", size " << size << ", block " << b << ", sample " << n;
    }
  }
}

}  // namespace

// Blocks alternate between held and moving width and shape, with every
// kind of transition on the way.
TEST(VariableShapeOscillator, ShapeKeptOverABlockMatchesWorkingItOutEverySample) {
  std::vector<Targets> blocks;
  for (int b = 0; b < 400; ++b) {
    const float x = static_cast<float>(b);
    const bool held = (b / 3) % 2 == 0;
    const float k = held ? std::floor(x / 6.0f) : x;
    blocks.push_back({0.011f + 0.009f * std::sin(0.13f * x), 0.017f + 0.012f * std::sin(0.05f * x),
                      0.5f + 0.38f * std::sin(0.7f * k), 0.5f + 0.5f * std::sin(0.9f * k),
                      0.5f + 0.4f * std::cos(0.3f * x)});
  }
  // Sizes around the four-step shape groups and the render's passes.
  for (size_t size : {size_t{1}, size_t{2}, size_t{4}, size_t{5}, size_t{12}, size_t{16},
                      size_t{17}, size_t{24}, size_t{35}}) {
    ExpectShapeReuseChangesNothing<false, false>(size, blocks, "free");
    ExpectShapeReuseChangesNothing<true, false>(size, blocks, "synced");
    ExpectShapeReuseChangesNothing<true, true>(size, blocks, "synced phase");
    ExpectShapeReuseChangesNothing<false, true>(size, blocks, "phase");
    if (HasFatalFailure()) return;
  }
}

namespace {

void ExpectSameState(const VariableShapeOscillator& a, const VariableShapeOscillator& b,
                     const std::string& where) {
  EXPECT_EQ(Bits(a.master_phase), Bits(b.master_phase)) << where;
  EXPECT_EQ(Bits(a.phase), Bits(b.phase)) << where;
  EXPECT_EQ(Bits(a.next_sample), Bits(b.next_sample)) << where;
  EXPECT_EQ(Bits(a.previous_pulse_width), Bits(b.previous_pulse_width)) << where;
  EXPECT_EQ(a.high, b.high) << where;
  EXPECT_EQ(Bits(a.master_frequency), Bits(b.master_frequency)) << where;
  EXPECT_EQ(Bits(a.frequency), Bits(b.frequency)) << where;
  EXPECT_EQ(Bits(a.pulse_width), Bits(b.pulse_width)) << where;
  EXPECT_EQ(Bits(a.waveshape), Bits(b.waveshape)) << where;
  EXPECT_EQ(Bits(a.fifth_control), Bits(b.fifth_control)) << where;
}

// A pair rendered together against each oscillator rendered alone. b starts
// with its master half a cycle on, and with its own width when the twins are
// to differ (then the pair must not share its ramps).
template <bool sync_a, bool sync_b, bool phase>
void ExpectPairMatchesTwoRenders(bool same_controls, const char* name) {
  for (size_t size : {size_t{1}, size_t{3}, size_t{4}, size_t{16}, size_t{17}, size_t{35}}) {
    VariableShapeOscillator a, b, ref_a, ref_b;
    a.Init(0.0f);
    b.Init(0.5f);
    if (!same_controls) b.pulse_width = 0.3f;
    ref_a = a;
    ref_b = b;
    std::vector<float> out_a(size + 1, 7.0f), out_b(size + 1, 7.0f), want_a(size), want_b(size);
    for (int block = 0; block < 150; ++block) {
      const float x = static_cast<float>(block);
      const float mf = 0.02f + 0.015f * std::sin(0.1f * x);
      const float f = 0.1f + 0.12f * std::sin(0.04f * x);
      const float pw = 0.5f + 0.45f * std::sin(0.3f * x);
      const float ws = 0.5f + 0.5f * std::sin(0.17f * x);
      const float fifth = 2.0f + std::cos(0.2f * x);
      VariableShapeOscillator::RenderPair<sync_a, sync_b, phase>(a, b, mf, f, pw, ws, fifth,
                                                                 out_a.data(), out_b.data(), size);
      ref_a.Render<sync_a, phase>(mf, f, pw, ws, fifth, want_a.data(), size);
      ref_b.Render<sync_b, phase>(mf, f, pw, ws, fifth, want_b.data(), size);
      const std::string where = std::string(name) + ", size " + std::to_string(size) +
                                ", block " + std::to_string(block);
      for (size_t n = 0; n < size; ++n) {
        ASSERT_EQ(Bits(out_a[n]), Bits(want_a[n])) << where << ", a, sample " << n;
        ASSERT_EQ(Bits(out_b[n]), Bits(want_b[n])) << where << ", b, sample " << n;
      }
      ASSERT_EQ(out_a[size], 7.0f) << where << ": a wrote past its block";
      ASSERT_EQ(out_b[size], 7.0f) << where << ": b wrote past its block";
      ExpectSameState(a, ref_a, where + ", a");
      ExpectSameState(b, ref_b, where + ", b");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace

TEST(VariableShapeOscillator, PairMatchesEachOscillatorRenderedAlone) {
  // Phase distortion's pair, then twins that clamp their master alike or
  // not, and twins whose controls differ.
  ExpectPairMatchesTwoRenders<true, false, true>(true, "synced and free phase");
  ExpectPairMatchesTwoRenders<true, true, false>(true, "two synced");
  ExpectPairMatchesTwoRenders<false, false, false>(true, "two free");
  ExpectPairMatchesTwoRenders<true, false, false>(true, "one runs its master, one not");
  ExpectPairMatchesTwoRenders<true, false, true>(false, "different widths");
  ExpectPairMatchesTwoRenders<false, true, true>(false, "different widths, swapped");
}
