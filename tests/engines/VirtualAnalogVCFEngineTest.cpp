/*
 * Tests the virtual-analog filter engine: the standard checks, pitch at several rates, where the
 * sub-oscillator comes in along morph, empty renders, peaks at extreme rates, and a bit-for-bit
 * match against a scalar model of its filter loop. The model, OneSampleAtATime, ramps every
 * control per sample and runs both state-variable filters one sample at a time from the same
 * parameters the engine gets. The last test renders the engine and the model with the same
 * parameters and block size, block after block, so their ramp and filter states advance in step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FloatBits.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "VariableShapeOscillator.h"
#include "VirtualAnalogVCFEngine.h"
#include "dsplib/Clamp.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/StateVariableFilter.h"

using osc::VirtualAnalogVCFEngine;
using namespace enginetest;

// Every stage ends in the soft saturator.
QUORVEX_STANDARD_ENGINE_TESTS(VirtualAnalogVCFEngine, 1.001f)

TEST(VirtualAnalogVCFEngine, Note69SoundsAt441HzAtEveryRate) {
  // Timbre 0.2 puts the cutoff on the fundamental, so the output is nearly a sine.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    EXPECT_NEAR(
        MeasureFrequency<VirtualAnalogVCFEngine>(rate, Params(69, 0.2f, 0.5f, 0.5f), Output::kMain),
        441.17, 0.05)
        << "rate " << rate;
}

TEST(VirtualAnalogVCFEngine, SubOctaveComesInAtBothEndsOfMorph) {
  // With the cutoff an octave below the note the sub-oscillator (0.501 x the
  // note) dominates whenever its level is above 0.
  struct Case { float morph; double hz; };
  // Sub level is 5 * max(|morph - 0.5| - 0.3, 0): morph 0 and 1 give 1, so the sub at 0.501 x
  // 441.17 (about 221 Hz) is measured; morph 0.2 and 0.5 give 0 and the note itself is measured.
  // Timbre 0.1 is (0.1 - 0.2) * 120 = -12 semitones, the octave below.
  const Case cases[] = {{0.0f, 0.501 * 441.17}, {0.2f, 441.17}, {0.5f, 441.17},
                        {1.0f, 0.501 * 441.17}};
  for (const auto& c : cases)
    EXPECT_NEAR(MeasureFrequency<VirtualAnalogVCFEngine>(48000.0f, Params(69, 0.1f, c.morph, 0.5f),
                                                         Output::kMain),
                c.hz, 0.2)
        << "morph " << c.morph;
}

TEST(VirtualAnalogVCFEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<VirtualAnalogVCFEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(VirtualAnalogVCFEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<osc::VirtualAnalogVCFEngine>(), 1.001f);
}

namespace {

using enginetest::Bits;

// The filter loop one sample at a time, every value in its turn: what the
// engine's lanes around the filters must reproduce bit for bit.
struct OneSampleAtATime {
  dsplib::StateVariableFilter filter_1, filter_2;
  osc::VariableShapeOscillator oscillator, sub_oscillator;
  // Starting values of each block's ramps; they persist between Render calls and begin at 0, so
  // the first block ramps up from zero.
  float cutoff = 0.0f, stage_mix = 0.0f, resonance = 0.0f, input_gain = 0.0f, sub_level = 0.0f;
  float sample_rate = 48000.0f;

  OneSampleAtATime() {
    filter_1.Init();
    filter_2.Init();
    oscillator.Init();
    sub_oscillator.Init();
  }

  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    using dsplib::Clamp;
    const float m = p.morph;
    const float h = p.harmonics;
    const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    // Morph 0.1 gives waveshape 0.5, and any morph of 0.5 or more gives 1; pulse width rises from
    // 0.5 at morph 0.5 to its 0.98 clamp near 0.75, then falls back to 0.5 at morph 1.
    const float waveshape = Clamp(2.0f * m, 0.5f, 1.0f);
    const float pulse_width = Clamp(m <= 0.75f ? 2.0f * m - 0.5f : 2.5f - 2.0f * m, 0.5f, 0.98f);
    oscillator.Render<false, false>(0.0f, f0, pulse_width, waveshape, 0.0f, out, size);
    sub_oscillator.Render<false, false>(0.0f, 0.501f * f0, 0.5f, 1.0f, 0.0f, aux, size);
    // Each 0.1 of timbre is 12 semitones around f0: timbre 0.2 gives f0 and timbre 1 gives f0 x
    // 2^8; the per-sample min with 0.25 caps the result.
    const float cutoff_target =
        f0 * dsplib::PitchRatioFromSemitones((dsplib::Clamp01(p.timbre) - 0.2f) * 120.0f);
    // Harmonics within 0.125 of 0.5 give k = 0 and no resonance; harmonics 1 gives k = 2.667 *
    // 0.375, about 1, so the resonance target is about 48.
    const float k = 2.667f * std::max(std::fabs(h - 0.5f) - 0.125f, 0.0f);
    const float k2 = k * k;
    dsplib::BlockRamp cutoff_ramp(&cutoff, cutoff_target, size);
    // Harmonics 0.4 or below gives mix 1 (both stages); 0.65 or above gives 0 (stage one only).
    dsplib::BlockRamp stage_mix_ramp(&stage_mix, Clamp(2.6f - 4.0f * h, 0.0f, 1.0f), size);
    dsplib::BlockRamp resonance_ramp(&resonance, 48.0f * k2 * k2, size);
    // At harmonics 0, k is about 1, so the gain is max(0.4, 0.15) = 0.4; at 0.5, k = 0 and it is
    // max(0.7, 0.65) = 0.7.
    dsplib::BlockRamp input_gain_ramp(&input_gain,
                                      std::max(0.7f - 0.3f * k2, std::min(h + 0.15f, 1.0f)), size);
    dsplib::BlockRamp sub_level_ramp(&sub_level,
                                     5.0f * std::max(std::fabs(m - 0.5f) - 0.3f, 0.0f), size);
    for (size_t i = 0; i < size; ++i) {
      const float fc = std::min(cutoff_ramp.Next(), 0.25f);
      const float mix = stage_mix_ramp.Next();
      const float q = resonance_ramp.Next();
      const float gain = input_gain_ramp.Next();
      const float sub = sub_level_ramp.Next();
      const float g = dsplib::FastTanPiFine(fc);
      // Damping 1/(q + 0.5) goes from 2 at q = 0 down to about 0.021 at q = 48; the second stage's
      // 1/(0.5 + 0.025q) only drops to about 0.59.
      filter_1.Set(g, 1.0f / (q + 0.5f));
      filter_2.Set(g, 1.0f / (0.5f + 0.025f * q));
      // The sub is mixed into the main oscillator before the first saturation; the high-pass of
      // stage one, driven by the same gain, becomes aux.
      const float x = dsplib::SoftSaturate((aux[i] * sub + out[i]) * gain);
      const auto stage_1 = filter_1.Process(x);
      const float y1 = dsplib::SoftSaturate(stage_1.lp * gain);
      const float y2 = dsplib::SoftSaturate(filter_2.Process(y1).lp);
      out[i] = y1 + mix * (y2 - y1);
      aux[i] = dsplib::SoftSaturate(stage_1.hp * gain);
    }
  }
};

}  // namespace

// The engine computes coefficients and saturation four samples at a time
// around its serial filters. Controls move every block and sweep the
// resonance, drive and sub level through their ranges, the cutoff past its
// clamp; block sizes cover the scalar tails.
TEST(VirtualAnalogVCFEngine, LanesMatchOneSampleAtATime) {
  // Sizes below, at and past multiples of four exercise the scalar tails that follow each group of
  // four lanes.
  const size_t sizes[] = {1, 3, 4, 5, 7, 12, 13, 16, 17, 33};
  for (float rate : {48000.0f, 22050.0f})
    for (size_t size : sizes) {
      // A new engine and model for each rate and size, so both start from freshly initialised
      // state.
      Rig<VirtualAnalogVCFEngine> rig(rate);
      OneSampleAtATime reference;
      reference.sample_rate = rate;
      std::vector<float> out(size), aux(size), expected_out(size), expected_aux(size);
      for (int b = 0; b < 300; ++b) {
        const float x = static_cast<float>(b) / 300.0f;
        // Pitch climbs from 30 to near 120; timbre swings between about -0.9 and 1.5, past
        // Clamp01, and drives the cutoff beyond its 0.25 cap; morph and harmonics sweep their full
        // range.
        const auto p = Params(30.0f + 90.0f * x, 1.2f * std::sin(0.05f * static_cast<float>(b)) + 0.3f,
                              0.5f + 0.5f * std::sin(0.11f * static_cast<float>(b)),
                              0.5f + 0.5f * std::cos(0.07f * static_cast<float>(b)));
        rig.Render(p, out.data(), aux.data(), size);
        reference.Render(p, expected_out.data(), expected_aux.data(), size);
        for (size_t i = 0; i < size; ++i) {
          // Comparing bit patterns makes even the smallest rounding difference fail, and ASSERT
          // stops at the first one.
          ASSERT_EQ(Bits(out[i]), Bits(expected_out[i]))
              << "rate " << rate << ", size " << size << ", block " << b << ", sample " << i;
          ASSERT_EQ(Bits(aux[i]), Bits(expected_aux[i]))
              << "rate " << rate << ", size " << size << ", block " << b << ", sample " << i;
        }
      }
    }
}
