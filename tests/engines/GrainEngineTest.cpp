#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "GrainEngine.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/StateVariableFilter.h"

using osc::GrainEngine;
using osc::GrainletOscillator;
using osc::ZOscillator;
using namespace enginetest;

// Two grainlets of at most 0.5 each and a Z waveform of at most 3, high-passed
// (the sweep peaks near 1.9).
QUORVEX_STANDARD_ENGINE_TESTS(GrainEngine, 2.5f)

TEST(GrainEngine, TakesNothingFromTheArena) {
  Rig<GrainEngine> rig;
  EXPECT_EQ(rig.allocator.used(), 0u);
}

TEST(GrainEngine, HighPassFiltersStartAtCutoffOneHundredthThenFollowTheNote) {
  GrainEngine fresh;
  fresh.Init(nullptr);
  EXPECT_FLOAT_EQ(fresh.main_filter().g, 0.0314275101f);
  EXPECT_FLOAT_EQ(fresh.main_filter().inverse_one_plus_g, 0.969530106f);
  EXPECT_EQ(fresh.main_filter().state, 0.0f);
  EXPECT_FLOAT_EQ(fresh.aux_filter().g, 0.0314275101f);
  EXPECT_FLOAT_EQ(fresh.aux_filter().inverse_one_plus_g, 0.969530106f);

  // g is the coarse tangent of 0.3 f0, at every rate.
  struct Case { float rate, pitch; };
  const Case cases[] = {{48000, 69}, {44100, 69}, {96000, 30}, {22050, 110}, {192000, -119}};
  for (const auto& c : cases) {
    Rig<GrainEngine> rig(c.rate);
    RenderBlocks(rig, Params(c.pitch, 0.3f, 0.6f, 0.2f), 1);
    const double f = 0.3 * NoteHz(c.pitch) / c.rate;
    const double g = f * (3.14159274 + 11.5839453 * f * f);
    for (const auto* filter : {&rig.engine.main_filter(), &rig.engine.aux_filter()}) {
      EXPECT_NEAR(filter->g, g, 2e-6 * g + 1e-12) << c.rate << " " << c.pitch;
      EXPECT_NEAR(filter->inverse_one_plus_g, 1.0 / (1.0 + g), 1e-6) << c.rate << " " << c.pitch;
    }
  }
}

TEST(GrainEngine, HarmonicsSetTheSecondFormantAndTheBleed) {
  struct Case { float harmonics, ratio, bleed; };
  const Case cases[] = {
      {0.0f, 0.25f, 1.0f}, {0.25f, 0.5f, 0.75f}, {0.5f, 1.0f, 0.0f},
      {0.75f, 2.0f, 0.0f}, {1.0f, 4.0f, 0.0f},
      // Outside 0..1 the control is clamped.
      {-1.0f, 0.25f, 1.0f}, {2.0f, 4.0f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(GrainEngine::SecondFormantRatio(c.harmonics), c.ratio) << c.harmonics;
    EXPECT_FLOAT_EQ(GrainEngine::Bleed(c.harmonics), c.bleed) << c.harmonics;
  }
  // Through the engine: the second grainlet's formant (a low timbre keeps
  // both below their 0.25 limit).
  for (const auto& c : cases) {
    Rig<GrainEngine> rig;
    RenderBlocks(rig, Params(48, 0.2f, 0.5f, c.harmonics), 1);
    EXPECT_FLOAT_EQ(rig.engine.grainlet(1).formant_frequency(),
                    rig.engine.grainlet(0).formant_frequency() * c.ratio)
        << c.harmonics;
  }
}

TEST(GrainEngine, FirstFormantFollowsTimbreNotPitch) {
  for (float pitch : {24.0f, 60.0f, 96.0f}) {
    Rig<GrainEngine> rig;
    RenderBlocks(rig, Params(pitch, 0.5f, 0.5f, 0.5f), 1);
    EXPECT_NEAR(rig.engine.grainlet(0).formant_frequency(), NoteHz(24 + 42) / 48000.0, 1e-7)
        << pitch;
  }
}

TEST(GrainEngine, HighNotesFreezeTheCarrierShape) {
  struct Case { float morph, f0, shape; };
  const Case cases[] = {{1.0f, 0.0f, 1.0f},       {0.0f, 0.0f, 0.0f},
                        {1.0f, 1.0f / 48.0f, 0.665f}, {0.0f, 1.0f / 24.0f, 0.33f},
                        {1.0f, 0.1f, 0.33f},      {-5.0f, 0.0f, 0.0f},
                        {1e12f, 0.0f, 1.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(GrainEngine::CarrierShape(c.morph, c.f0), c.shape, 1e-6f) << c.morph << " " << c.f0;

  // Pitch 100 at 48 kHz is above f0 = 1/24: morph no longer reaches the main
  // output (aux takes morph directly). An octave lower it does.
  auto main_for = [](float pitch, float morph) {
    Rig<GrainEngine> rig;
    return RenderBlocks(rig, Params(pitch, 0.6f, morph, 0.3f), 50).out;
  };
  EXPECT_EQ(main_for(100, 0.0f), main_for(100, 1.0f));
  EXPECT_NE(main_for(88, 0.0f), main_for(88, 1.0f));
}

TEST(GrainletOscillator, CarrierWindowFamilies) {
  struct Case { const char* name; float phase, shape, window; };
  const Case cases[] = {
      // Shape 0: a raised cosine over the first 1/16 of the period.
      {"pulse start", 0.0f, 0.0f, 0.0f},
      {"pulse peak", 1.0f / 32.0f, 0.0f, 0.5f},
      {"pulse end", 1.0f / 16.0f, 0.0f, 0.0f},
      {"after the pulse", 0.5f, 0.0f, 0.0f},
      // Shape 1/3: one cosine bump peaking at p = 0.5.
      {"bump start", 0.0f, 1.0f / 3.0f, 0.0f},
      {"bump rising", 0.25f, 1.0f / 3.0f, 0.25f},
      {"bump peak", 0.5f, 1.0f / 3.0f, 0.5f},
      // Shape 0.5: the bump peaks at 0.499 / 8 + 0.001.
      {"early bump peak", 0.063375f, 0.5f, 0.5f},
      // Shapes 2/3 and 1: the slowest half-cosine decay over the period.
      {"decay start", 0.0f, 2.0f / 3.0f, 0.5f},
      {"decay middle", 0.5f, 2.0f / 3.0f, 0.25f},
      {"decay end", 1.0f, 2.0f / 3.0f, 0.0f},
      {"shape 1 decays the same", 0.5f, 1.0f, 0.25f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(GrainletOscillator::Window(c.phase, c.shape), c.window, 2e-5f) << c.name;
}

TEST(GrainletOscillator, FrequenciesAreClampedAndTheOutputRepeatsEveryCarrierPeriod) {
  // cf 0.01: period 100 samples; the formant restarts with the carrier.
  GrainletOscillator grainlet;
  grainlet.Init();
  std::vector<float> x(3000);
  for (size_t b = 0; b < x.size() / 12; ++b)
    grainlet.Render(0.01f, 0.0437f, 0.4f, 0.2f, x.data() + 12 * b, 12);
  float worst = 0.0f;
  for (size_t i = 1000; i + 100 < x.size(); ++i)
    worst = std::max(worst, std::fabs(x[i] - x[i + 100]));
  EXPECT_LT(worst, 2e-3f);

  float out[12];
  grainlet.Render(0.3f, 0.4f, 0.5f, 0.0f, out, 12);
  EXPECT_FLOAT_EQ(grainlet.carrier_frequency(), 0.125f);
  EXPECT_FLOAT_EQ(grainlet.formant_frequency(), 0.25f);
}

TEST(ZOscillator, OutputRepeatsEveryCarrierPeriod) {
  for (float mode : {0.1f, 0.5f, 0.9f})
    for (float shape : {0.2f, 0.8f}) {
      ZOscillator z;
      z.Init();
      std::vector<float> x(3000);
      for (size_t b = 0; b < x.size() / 12; ++b)
        z.Render(0.01f, 0.0437f, shape, mode, x.data() + 12 * b, 12);
      float worst = 0.0f;
      for (size_t i = 1000; i + 100 < x.size(); ++i)
        worst = std::max(worst, std::fabs(x[i] - x[i + 100]));
      EXPECT_LT(worst, 5e-3f) << mode << " " << shape;
    }
}

TEST(ZOscillator, ModeThresholdsAre0333And0666) {
  // At the end of the window (d = 1) with shape 0.5 and carrier phase 0 the
  // waveform is -offset: 1 below 0.333, -sin(h) up to 0.666, 0.001 above.
  auto offset_branch = [](double mode) {
    const double h = 0.7495 - 0.75 * (mode - 0.33);
    return std::sin(2.0 * M_PI * h);
  };
  struct Case { float mode; double z; };
  const Case cases[] = {{0.2f, -1.0},
                        {0.3329f, -1.0},
                        {0.3331f, offset_branch(0.3331)},
                        {0.5f, offset_branch(0.5)},
                        {0.6659f, offset_branch(0.6659)},
                        {0.6661f, -0.001},
                        {1.0f, -0.001}};
  for (const auto& c : cases)
    EXPECT_NEAR(ZOscillator::Z(0.0f, 1.0f, 0.3f, 0.5f, c.mode), c.z, 3e-5) << c.mode;
  // The branches really differ on each side of 0.666.
  EXPECT_GT(std::fabs(offset_branch(0.6659) + 0.001), 0.01);
}

TEST(ZOscillator, FrequenciesAreClamped) {
  ZOscillator z;
  z.Init();
  float out[12];
  z.Render(0.2f, 0.7f, 0.5f, 0.5f, out, 12);
  EXPECT_FLOAT_EQ(z.carrier_frequency(), 0.125f);
  EXPECT_FLOAT_EQ(z.formant_frequency(), 0.25f);
}

TEST(GrainEngine, Note69SoundsAt441HzAtEveryRate) {
  for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f})
    for (Output which : {Output::kMain, Output::kAux})
      EXPECT_NEAR(MeasureFrequency<GrainEngine>(rate, Params(69, 0, 0.5f, 0.5f), which), 441.17,
                  0.05)
          << rate << (which == Output::kMain ? " main" : " aux");
}

TEST(GrainEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<GrainEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(GrainEngine, OutOfRangeControlsStayFinite) {
  for (float c : {-1.0f, 2.0f}) {
    Rig<GrainEngine> rig;
    const auto r = RenderBlocks(rig, Params(60, c, c, c), 200);
    for (size_t i = 0; i < r.out.size(); ++i)
      ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i])) << c;
  }
}

TEST(GrainEngine, BoundedAt22And192kHz) { EXPECT_LE(PeakAtExtremeRates<GrainEngine>(), 2.5f); }

TEST(GrainEngine, FlushToZeroChangesNothing) {
  const BlockParams moving = [](int b) {
    return Params(20.0f + 0.2f * static_cast<float>(b % 400), 0.3f, 0.8f,
                  static_cast<float>(b % 97) / 96.0f);
  };
  EXPECT_EQ(FlushToZeroDifference<GrainEngine>(moving, 2000), 0.0f);
}

// Four grainlets at once give the bits of four taken one by one: groups in
// one window family, groups across a family's edge, phases at and around
// the wraps, negative formant phases and bleeds across their range.
TEST(GrainletOscillator, FourAtOnceMatchOneByOneBitForBit) {
  uint32_t seed = 2024u;
  const auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float shape_starts[] = {0.0f, 0.1f, 0.3f, 0.33f, 0.5f, 0.66f, 0.8f, 0.99f, 1.0f};
  for (int trial = 0; trial < 30000; ++trial) {
    float carrier[4], formant[4], shape[4], bleed[4], got[4];
    const float start = shape_starts[trial % 9];
    const float spread = trial % 2 ? 0.0f : 0.02f;
    for (int k = 0; k < 4; ++k) {
      carrier[k] = trial % 17 == 0 ? static_cast<float>(k % 2) * 0.99999994f : unit();
      formant[k] = trial % 5 == 0 ? 2.0f * unit() - 1.0f : unit();
      shape[k] = std::min(start + spread * static_cast<float>(k) * unit(), 1.0f);
      bleed[k] = unit();
    }
    GrainletOscillator::FourGrainlets(carrier, formant, shape, bleed, got);
    for (int k = 0; k < 4; ++k) {
      const float want = GrainletOscillator::Grainlet(carrier[k], formant[k], shape[k], bleed[k]);
      ASSERT_EQ(std::memcmp(&want, &got[k], sizeof(float)), 0)
          << trial << " lane " << k << ": " << want << " vs " << got[k];
    }
  }
}

// Four Z samples at once give the bits of four taken one by one: groups on
// one side of the mode's thresholds and of the shape's half, groups across
// them, carrier phases at and around the window's half, negative formant
// phases.
TEST(ZOscillator, FourAtOnceMatchOneByOneBitForBit) {
  uint32_t seed = 77u;
  const auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  const float mode_starts[] = {0.0f, 0.2f, 0.3329f, 0.333f, 0.5f, 0.6659f, 0.666f, 0.9f, 1.0f};
  const float shape_starts[] = {0.0f, 0.25f, 0.4999f, 0.5f, 0.75f, 1.0f};
  for (int trial = 0; trial < 40000; ++trial) {
    float c[4], d[4], f[4], shape[4], mode[4], got[4];
    const float mode_start = mode_starts[trial % 9];
    const float shape_start = shape_starts[(trial / 9) % 6];
    const float spread = trial % 3 == 0 ? 0.0f : 0.002f;
    for (int k = 0; k < 4; ++k) {
      c[k] = trial % 7 == 0 ? 0.5f + static_cast<float>(k % 3 - 1) * 5.96e-8f : unit();
      d[k] = unit();
      f[k] = trial % 5 == 0 ? 2.0f * unit() - 1.0f : unit();
      shape[k] = std::min(shape_start + spread * unit(), 1.0f);
      mode[k] = std::min(mode_start + spread * unit(), 1.0f);
    }
    ZOscillator::FourZ(c, d, f, shape, mode, got);
    for (int k = 0; k < 4; ++k) {
      const float want = ZOscillator::Z(c[k], d[k], f[k], shape[k], mode[k]);
      ASSERT_EQ(std::memcmp(&want, &got[k], sizeof(float)), 0)
          << trial << " lane " << k << ": " << want << " vs " << got[k];
    }
  }
}

namespace {

// The Z oscillator as it rendered one sample after another, kept to check
// the grouped render against.
struct SampleBySampleZ {
  float carrier_phase = 0.0f, discontinuity_phase = 0.0f, formant_phase = 0.0f;
  float next_sample = 0.0f, carrier_frequency = 0.0f, formant_frequency = 0.0f;
  float carrier_shape = 0.0f, mode_value = 0.0f;

  void Render(float carrier, float formant, float shape_target, float mode, float* out,
              size_t size) {
    if (size == 0) return;
    dsplib::BlockRamp carrier_ramp(&carrier_frequency, std::min(carrier, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency, std::min(formant, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape, shape_target, size);
    dsplib::BlockRamp mode_ramp(&mode_value, mode, size);
    const float shape_step = shape_ramp.step();
    const float mode_step = mode_ramp.step();
    float next = next_sample;
    for (size_t i = 0; i < size; ++i) {
      float this_sample = next;
      next = 0.0f;
      const float cf = carrier_ramp.Next();
      const float ff = formant_ramp.Next();
      discontinuity_phase += 2.0f * cf;
      carrier_phase += cf;
      if (discontinuity_phase < 1.0f) {
        formant_phase += ff;
        if (formant_phase >= 1.0f) formant_phase -= 1.0f;
        if (carrier_phase >= 1.0f) carrier_phase -= 1.0f;
      } else {
        discontinuity_phase -= 1.0f;
        const float t = discontinuity_phase / (2.0f * cf);
        const bool wrapped = carrier_phase >= 1.0f;
        const float shape = shape_ramp.value();
        const float current_mode = mode_ramp.value();
        const float before =
            ZOscillator::Z(wrapped ? 1.0f : 0.5f, 1.0f, formant_phase + (1.0f - t) * ff,
                           shape + (1.0f - t) * shape_step, current_mode + (1.0f - t) * mode_step);
        const float after = ZOscillator::Z(wrapped ? 0.0f : 0.5f, 0.0f, 0.0f, shape + shape_step,
                                           current_mode + mode_step);
        const float d = after - before;
        this_sample += d * dsplib::StepCorrectionCurrent(t);
        next = d * dsplib::StepCorrectionFollowing(t);
        formant_phase = ff * t;
        if (carrier_phase > 1.0f) carrier_phase = discontinuity_phase * 0.5f;
        if (carrier_phase >= 1.0f) carrier_phase -= 1.0f;
      }
      out[i] = this_sample;
      const float shape = shape_ramp.Next();
      next += ZOscillator::Z(carrier_phase, discontinuity_phase, formant_phase, shape,
                             mode_ramp.Next());
    }
    next_sample = next;
  }
};

}  // namespace

// The grouped render (phases first, then Z four at a time) gives the bits of
// the sample-by-sample one: block sizes from 1 to past a chunk, odd lengths,
// frequencies past their clamps, shape and mode moving across their
// thresholds within blocks.
TEST(ZOscillator, GroupedRenderMatchesSampleBySampleBitForBit) {
  struct Case {
    size_t block;
    float carrier, formant;  // cycles per sample, at the start
    float carrier_sweep;     // added per block
  };
  const Case cases[] = {
      {1, 0.003f, 0.02f, 0.0f},      {3, 0.01f, 0.05f, 1e-5f},   {12, 0.0009f, 0.3f, 0.0f},
      {12, 0.2f, 0.011f, 0.0f},      {16, 0.05f, 0.2f, -1e-4f},  {17, 0.0211f, 0.07f, 2e-5f},
      {33, 0.00005f, 0.001f, 0.0f},  {64, 0.124f, 0.249f, 0.0f}, {7, 0.0f, 0.1f, 0.0f},
  };
  for (const Case& c : cases) {
    ZOscillator grouped;
    grouped.Init();
    SampleBySampleZ reference;
    std::vector<float> got(c.block), want(c.block);
    for (int b = 0; b < 3000 / static_cast<int>(std::min<size_t>(c.block, 8)) + 50; ++b) {
      const float bf = static_cast<float>(b);
      const float carrier = std::max(0.0f, c.carrier + c.carrier_sweep * bf);
      const float shape = 0.5f + 0.5f * std::sin(0.037f * bf);
      const float mode = 0.5f + 0.55f * std::sin(0.023f * bf + 1.0f);
      grouped.Render(carrier, c.formant, shape, mode, got.data(), c.block);
      reference.Render(carrier, c.formant, shape, mode, want.data(), c.block);
      for (size_t i = 0; i < c.block; ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
            << "block " << c.block << " carrier " << c.carrier << " at " << b << ":" << i << ": "
            << got[i] << " vs " << want[i];
    }
    EXPECT_EQ(grouped.carrier_phase(), reference.carrier_phase);
    EXPECT_EQ(grouped.discontinuity_phase(), reference.discontinuity_phase);
  }
}

// Two grainlets rendered as a pair give the bits of each rendered alone:
// block sizes from 1 to past a chunk, odd lengths, shape crossing the window
// families within blocks, formants that differ (swapped outputs show) and
// frequencies past their clamps.
TEST(GrainletOscillator, PairGivesTheBitsOfEachAlone) {
  struct Case {
    size_t block;
    float carrier, formant, second_formant;
  };
  const Case cases[] = {{1, 0.003f, 0.02f, 0.05f},   {3, 0.01f, 0.05f, 0.013f},
                        {12, 0.0009f, 0.3f, 0.011f}, {12, 0.2f, 0.011f, 0.26f},
                        {16, 0.05f, 0.2f, 0.19f},    {17, 0.0211f, 0.07f, 0.0071f},
                        {33, 0.0001f, 0.001f, 0.002f}, {5, 0.124f, 0.249f, 0.1f}};
  for (const Case& c : cases) {
    GrainletOscillator pair[2], alone[2];
    for (auto* g : {&pair[0], &pair[1], &alone[0], &alone[1]}) g->Init();
    std::vector<float> got(c.block), got2(c.block), want(c.block), want2(c.block);
    for (int b = 0; b < 3000 / static_cast<int>(std::min<size_t>(c.block, 8)) + 50; ++b) {
      const float bf = static_cast<float>(b);
      const float shape = 0.5f + 0.5f * std::sin(0.041f * bf);
      const float bleed = 0.5f + 0.5f * std::sin(0.017f * bf + 2.0f);
      const float formant = c.formant * (1.0f + 0.3f * std::sin(0.01f * bf));
      ASSERT_TRUE(GrainletOscillator::SameCarrier(pair[0], pair[1]));
      GrainletOscillator::RenderPair(pair[0], pair[1], c.carrier, formant, c.second_formant,
                                     shape, bleed, got.data(), got2.data(), c.block);
      alone[0].Render(c.carrier, formant, shape, bleed, want.data(), c.block);
      alone[1].Render(c.carrier, c.second_formant, shape, bleed, want2.data(), c.block);
      const std::string at = "block " + std::to_string(c.block) + " carrier " +
                             std::to_string(c.carrier) + " at " + std::to_string(b);
      ASSERT_EQ(0, std::memcmp(got.data(), want.data(), c.block * sizeof(float))) << at;
      ASSERT_EQ(0, std::memcmp(got2.data(), want2.data(), c.block * sizeof(float))) << at;
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(pair[k].carrier_phase(), alone[k].carrier_phase()) << at;
        ASSERT_EQ(pair[k].formant_phase(), alone[k].formant_phase()) << at;
        ASSERT_EQ(pair[k].carrier_frequency(), alone[k].carrier_frequency()) << at;
        ASSERT_EQ(pair[k].formant_frequency(), alone[k].formant_frequency()) << at;
      }
    }
  }
}

namespace {

// A grainlet as it rendered one sample after another, kept to check the
// grouped render against.
struct SampleBySampleGrainlet {
  float carrier_phase = 0.0f, formant_phase = 0.0f, next_sample = 0.0f;
  float carrier_frequency = 0.0f, formant_frequency = 0.0f, carrier_shape = 0.0f;
  float carrier_bleed = 0.0f;

  void Render(float carrier, float formant, float shape_target, float bleed_target, float* out,
              size_t size) {
    if (size == 0) return;
    dsplib::BlockRamp carrier_ramp(&carrier_frequency, std::min(carrier, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency, std::min(formant, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape, shape_target, size);
    dsplib::BlockRamp bleed_ramp(&carrier_bleed, bleed_target, size);
    const float shape_step = shape_ramp.step();
    const float bleed_step = bleed_ramp.step();
    float next = next_sample;
    for (size_t i = 0; i < size; ++i) {
      float this_sample = next;
      next = 0.0f;
      const float cf = carrier_ramp.Next();
      const float ff = formant_ramp.Next();
      carrier_phase += cf;
      if (carrier_phase >= 1.0f) {
        const float s = shape_ramp.value();
        const float b = bleed_ramp.value();
        carrier_phase -= 1.0f;
        const float t = carrier_phase / cf;
        const float before =
            GrainletOscillator::Grainlet(1.0f, formant_phase + (1.0f - t) * ff,
                                         s + (1.0f - t) * shape_step, b + (1.0f - t) * bleed_step);
        const float after =
            GrainletOscillator::Grainlet(0.0f, 0.0f, s + shape_step, b + bleed_step);
        const float d = after - before;
        this_sample += d * dsplib::StepCorrectionCurrent(t);
        next = d * dsplib::StepCorrectionFollowing(t);
        formant_phase = ff * t;
      } else {
        formant_phase += ff;
        if (formant_phase >= 1.0f) formant_phase -= 1.0f;
      }
      out[i] = this_sample;
      const float shape = shape_ramp.Next();
      next += GrainletOscillator::Grainlet(carrier_phase, formant_phase, shape, bleed_ramp.Next());
    }
    next_sample = next;
  }
};

// The engine from the sample-by-sample parts, each high-pass on its own.
struct SampleBySampleGrainEngine {
  float sample_rate;
  SampleBySampleGrainlet grainlets[2];
  SampleBySampleZ z;
  GrainEngine::HighPass main_filter, aux_filter;

  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    if (size == 0) return;
    const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    const float f1 = dsplib::NoteToCyclesPerSample(24.0f + 84.0f * p.timbre, sample_rate);
    const float f2 = f1 * GrainEngine::SecondFormantRatio(p.harmonics);
    const float bleed = GrainEngine::Bleed(p.harmonics);
    const float shape = GrainEngine::CarrierShape(p.morph, f0);
    grainlets[0].Render(f0, f1, shape, bleed, out, size);
    grainlets[1].Render(f0, f2, shape, bleed, aux, size);
    std::vector<float> zs(size);
    z.Render(f0, dsplib::NoteToCyclesPerSample(p.pitch + 96.0f * p.timbre, sample_rate), p.morph,
             p.harmonics, zs.data(), size);
    const float g = dsplib::FastTanPiCoarse(0.3f * f0);
    main_filter.Set(g);
    aux_filter.Set(g);
    for (size_t i = 0; i < size; ++i) {
      out[i] = main_filter.Process(out[i] + aux[i]);
      aux[i] = aux_filter.Process(zs[i]);
    }
  }
};

}  // namespace

// The grouped grainlet render (phases first, grainlets four at a time, the
// step corrections a group at a time where no restart falls in it) gives the
// bits of the sample-by-sample one: block sizes from 1 to past a chunk, odd
// lengths, frequencies past their clamps, shape crossing the window families
// and bleed moving within blocks.
TEST(GrainletOscillator, GroupedRenderMatchesSampleBySampleBitForBit) {
  struct Case {
    size_t block;
    float carrier, formant;
  };
  const Case cases[] = {{1, 0.003f, 0.02f},   {3, 0.01f, 0.05f},    {4, 0.0371f, 0.21f},
                        {12, 0.0009f, 0.3f},  {12, 0.2f, 0.011f},   {16, 0.05f, 0.2f},
                        {17, 0.0211f, 0.07f}, {33, 0.0001f, 0.001f}, {64, 0.124f, 0.249f},
                        {7, 0.0f, 0.1f}};
  for (const Case& c : cases) {
    GrainletOscillator grouped;
    grouped.Init();
    SampleBySampleGrainlet reference;
    std::vector<float> got(c.block), want(c.block);
    for (int b = 0; b < 3000 / static_cast<int>(std::min<size_t>(c.block, 8)) + 50; ++b) {
      const float bf = static_cast<float>(b);
      const float shape = 0.5f + 0.5f * std::sin(0.041f * bf);
      const float bleed = 0.5f + 0.5f * std::sin(0.017f * bf + 2.0f);
      const float formant = c.formant * (1.0f + 0.3f * std::sin(0.01f * bf));
      grouped.Render(c.carrier, formant, shape, bleed, got.data(), c.block);
      reference.Render(c.carrier, formant, shape, bleed, want.data(), c.block);
      for (size_t i = 0; i < c.block; ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
            << "block " << c.block << " carrier " << c.carrier << " at " << b << ":" << i << ": "
            << got[i] << " vs " << want[i];
    }
    EXPECT_EQ(grouped.carrier_phase(), reference.carrier_phase);
    EXPECT_EQ(grouped.formant_phase(), reference.formant_phase);
  }
}

// The whole engine (grainlets as a pair, Z handing out groups, both
// high-passes side by side) gives the bits of its parts rendered sample by
// sample: rates 22.05 to 192 kHz, block sizes 1, odd, 4 and long, controls
// held, sweeping, jumping and out of range.
TEST(GrainEngine, MatchesItsPartsSampleBySampleBitForBit) {
  const float rates[] = {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};
  const size_t blocks[] = {1, 3, 4, 12, 13, 33};
  uint32_t seed = 9u;
  const auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (float rate : rates)
    for (size_t block : blocks)
      for (int variant = 0; variant < 3; ++variant) {
        Rig<GrainEngine> rig(rate);
        SampleBySampleGrainEngine reference{rate, {}, {}, {}, {}};
        std::vector<float> out(block), aux(block), want_out(block), want_aux(block);
        osc::EngineParameters p = Params(20.0f + 90.0f * unit(), unit(), unit(), unit());
        for (int b = 0; b < 2400 / static_cast<int>(std::min<size_t>(block, 4)); ++b) {
          const float bf = static_cast<float>(b);
          if (variant == 1) {
            p.pitch = 60.0f + 50.0f * std::sin(0.003f * bf);
            p.timbre = 0.5f + 0.5f * std::sin(0.011f * bf);
            p.morph = 0.5f + 0.5f * std::sin(0.007f * bf + 1.0f);
            p.harmonics = 0.5f + 0.5f * std::sin(0.013f * bf + 2.0f);
          } else if (variant == 2 && b % 23 == 0) {
            p = Params(-10.0f + 140.0f * unit(), 1.4f * unit() - 0.2f, 1.4f * unit() - 0.2f,
                       1.4f * unit() - 0.2f);
          }
          rig.Render(p, out.data(), aux.data(), block);
          reference.Render(p, want_out.data(), want_aux.data(), block);
          const std::string at = "rate " + std::to_string(rate) + " block " +
                                 std::to_string(block) + " variant " + std::to_string(variant) +
                                 " at " + std::to_string(b);
          ASSERT_EQ(0, std::memcmp(out.data(), want_out.data(), block * sizeof(float))) << at;
          ASSERT_EQ(0, std::memcmp(aux.data(), want_aux.data(), block * sizeof(float))) << at;
        }
        EXPECT_EQ(rig.engine.main_filter().state, reference.main_filter.state);
        EXPECT_EQ(rig.engine.aux_filter().state, reference.aux_filter.state);
      }
}

#if defined(DSPLIB_FLOAT4_SSE2)
// Four sine reads at once give each lane the scalar read's bits: phases at
// the table's ends (the last pair), whole numbers, negative phases, the
// largest float below one and a spread of random ones, each lane different.
TEST(SineLanes, FourLookupsMatchTheScalarLookupBitForBit) {
  const float edges[] = {0.0f,        -0.0f,       0.99999994f, 1.0f,        -1.0f,
                         -0.99999994f, 0.5f,       0.25f,       0.75f,       1.9999999f,
                         -5.96e-8f,   2.0f,        -3.5f,       0.998046875f, 0.99804682f,
                         0.001953125f, 7.25f,      -0.25f,      1e-30f,      -1e-30f};
  constexpr int kEdges = static_cast<int>(sizeof(edges) / sizeof(edges[0]));
  uint32_t seed = 5u;
  const auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    alignas(16) float phase[4], got[4];
    for (int k = 0; k < 4; ++k)
      phase[k] = trial < kEdges * 4 ? edges[(trial + 5 * k) % kEdges] : 4.0f * unit() - 2.0f;
    _mm_store_ps(got, osc::FourSineLookups(_mm_load_ps(phase)));
    for (int k = 0; k < 4; ++k) {
      const float want = dsplib::SineLookupWrapped(phase[k]);
      ASSERT_EQ(std::memcmp(&want, &got[k], sizeof(float)), 0)
          << trial << " lane " << k << " phase " << phase[k] << ": " << want << " vs " << got[k];
    }
  }
}
#endif
