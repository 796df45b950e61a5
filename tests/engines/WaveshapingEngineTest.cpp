/*
 * Tests the waveshaping engine and its slope oscillator: fixed entries and odd symmetry of the
 * shaping and fold tables, the shaper and folder at known points, how the four controls set shape,
 * fold gain, overtone gain and the slope width, pitch at several rates, bounds under swept widths
 * and out-of-range controls, and bit-exact agreement with one-sample versions. The Shape test
 * feeds per-sample inputs straight into the static Shape and rebuilds each sample from Waveshape,
 * FoldAt and FoldRead. The last test follows RenderSlope with a second Oscillator stepped one
 * sample at a time on the same ramped controls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FloatBits.h"
#include "EngineHarness.h"
#include "WaveshapingEngine.h"
#include "WaveshapingTables.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

using osc::WaveshapingEngine;

// Fold curves top out near 1.0014 and the aux crossfade stays between them
// and the sine.
QUORVEX_STANDARD_ENGINE_TESTS(WaveshapingEngine, 1.05f)

namespace {

using Rig = enginetest::Rig<WaveshapingEngine>;

using enginetest::Params;
using enginetest::RenderBlocks;

}  // namespace

TEST(WaveshapingTables, KnownEntries) {
  struct Case { const char* name; const int16_t* table; int index; int value; };
  const Case cases[] = {
      {"inverse tan centre", osc::lut_ws_inverse_tan, 128, 0},
      {"inverse tan top", osc::lut_ws_inverse_tan, 256, 32767},
      {"inverse tan mirrored", osc::lut_ws_inverse_tan, 127, -5895},
      {"inverse tan bottom", osc::lut_ws_inverse_tan, 0, -32767},
      {"inverse sin quarter", osc::lut_ws_inverse_sin, 160, 10922},
      {"inverse sin ends", osc::lut_ws_inverse_sin, 0, -32767},
      {"linear top", osc::lut_ws_linear, 256, 32767},
      {"linear quarter", osc::lut_ws_linear, 160, 8192},
      {"bump peak", osc::lut_ws_bump, 213, 29125},
      {"bump mirrored peak", osc::lut_ws_bump, 43, -29125},
      {"bump end", osc::lut_ws_bump, 256, 0},
      {"double bump top", osc::lut_ws_double_bump, 256, -32767},
      {"double bump bottom", osc::lut_ws_double_bump, 0, 32767},
  };
  for (const auto& c : cases) EXPECT_EQ(c.table[c.index], c.value) << c.name;

  // The curve table must list the curves in this order; its sixth slot repeats the double bump.
  const int16_t* order[] = {osc::lut_ws_inverse_tan, osc::lut_ws_inverse_sin,
                            osc::lut_ws_linear, osc::lut_ws_bump,
                            osc::lut_ws_double_bump, osc::lut_ws_double_bump};
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(osc::lookup_table_i16_table[n], order[n]) << n;
    // Odd symmetry about entry 128: j = 128 gives entry = -entry, so each curve's centre is
    // exactly 0.
    for (int j = 0; j <= 256; ++j)
      ASSERT_EQ(order[n][256 - j], -order[n][j]) << "curve " << n << " entry " << j;
  }

  EXPECT_FLOAT_EQ(osc::lut_fold[257], 0.0783388f);
  EXPECT_FLOAT_EQ(osc::lut_fold[515], 1.0f);
  EXPECT_FLOAT_EQ(osc::lut_fold[0], -0.998055f);
  EXPECT_FLOAT_EQ(osc::lut_fold_2[257], 0.0963614f);
  EXPECT_FLOAT_EQ(osc::lut_fold_2[515], -1.00137f);
  // The fold tables are odd about entry 256, which is therefore 0; entry 257, checked above, is
  // the first step above the centre.
  for (int n = 0; n <= 256; ++n) {
    ASSERT_EQ(osc::lut_fold[256 - n], -osc::lut_fold[256 + n]) << n;
    ASSERT_EQ(osc::lut_fold_2[256 - n], -osc::lut_fold_2[256 + n]) << n;
  }
}

TEST(WaveshapingEngine, WaveshaperCurves) {
  struct Case { const char* name; float x; float shape; float expected; float tolerance; };
  const Case cases[] = {
      {"zero stays zero on every curve", 0.0f, 0.7f, 0.0f, 0.0f},
      // The linear curve spans 127 of its 128 half-steps.
      {"harmonics 0.5 is nearly linear", 0.5f, 0.5f, 0.5f * 127.0f / 128.0f, 2e-4f},
      {"harmonics 0.5 is nearly linear, negative", -0.8f, 0.5f, -0.8f * 127.0f / 128.0f, 2e-4f},
      {"shape 0 is the inverse tan", 1.0f, 0.0f, 26872.0f / 32768.0f, 1e-6f},
      // 3.9999 leaves 1e-4 of the bump in the mix.
      {"shape 1 is the double bump", 1.0f / 3.0f, 1.0f,
       static_cast<float>(std::sin(1.5 * M_PI * (127.0 / 3.0) / 128.0)), 2e-3f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(WaveshapingEngine::Waveshape(c.x, c.shape), c.expected, c.tolerance) << c.name;
}

TEST(WaveshapingEngine, ZeroIntoTheFolderReadsOneTableStepOff) {
  // FoldAt(0.0f) must land exactly on entry 257, one past the table's zero at 256, and the aux
  // path negates lut_fold_2 there.
  const auto position = WaveshapingEngine::FoldAt(0.0f);
  EXPECT_EQ(WaveshapingEngine::FoldRead(osc::lut_fold, position), osc::lut_fold[257]);
  EXPECT_NEAR(WaveshapingEngine::FoldRead(osc::lut_fold, position), 0.0783388168f, 1e-7f);
  EXPECT_NEAR(-WaveshapingEngine::FoldRead(osc::lut_fold_2, position), -0.096361354f, 1e-7f);
}

// After one block every ramp has reached its target.
TEST(WaveshapingEngine, ControlsSetShapeFoldOvertoneAndSymmetry) {
  struct Case {
    const char* name;
    float rate, pitch, timbre, morph, harmonics;
    float shape, fold, overtone;
    // A negative value marks cases whose expected width depends on the note, worked out in the
    // loop as 1 - 2f.
    float slope_width;  // < 0: 1 - 2f of the note
  };
  const Case cases[] = {
      {"neutral low note", 48000, 12, 0.0f, 0.0f, 0.5f, 0.5f, 0.03f, 0.0f, 0.5f},
      {"all up at a low note", 48000, 12, 1.0f, 1.0f, 1.0f, 1.0f, 0.49f, 1.0f, 0.95f},
      {"inverse tan, half timbre", 48000, 12, 0.5f, 0.5f, 0.0f, 0.0f, 0.26f, 0.9375f, 0.725f},
      {"high note ignores shape and fold", 22050, 110, 1.0f, 1.0f, 1.0f, 0.5f, 0.03f, 1.0f, -1.0f},
      {"high note, other corner", 22050, 110, 0.2f, 1.0f, 0.0f, 0.5f, 0.03f, 0.5904f, -1.0f},
      {"f near 0.04 bounds the width", 48000, 94, 0.0f, 1.0f, 0.5f, 0.5f, 0.03f, 0.0f, -1.0f},
  };
  for (const auto& c : cases) {
    Rig rig(c.rate);
    RenderBlocks(rig, Params(c.pitch, c.timbre, c.morph, c.harmonics), 1);
    const auto& e = rig.engine;
    const float f = dsplib::NoteToCyclesPerSample(c.pitch, c.rate);
    const float width = c.slope_width < 0.0f ? 1.0f - 2.0f * f : c.slope_width;
    EXPECT_NEAR(e.shape(), c.shape, 1e-6f) << c.name;
    EXPECT_NEAR(e.fold_gain(), c.fold, 1e-6f) << c.name;
    EXPECT_NEAR(e.overtone_gain(), c.overtone, 1e-6f) << c.name;
    EXPECT_NEAR(e.slope_oscillator().pulse_width, width, 1e-6f) << c.name;
    EXPECT_NEAR(e.triangle_oscillator().pulse_width, 0.5f, 1e-6f) << c.name;
    EXPECT_NEAR(e.slope_oscillator().frequency, f, 1e-6f * f) << c.name;
  }
}

TEST(WaveshapingEngine, HighNoteOutputIgnoresHarmonicsAndTimbre) {
  // f0 ~ 0.21 at 22050 Hz: shape 0.5 and fold gain 0.03 whatever the controls.
  std::vector<float> reference;
  const float controls[][2] = {{0.0f, 0.0f}, {1.0f, 1.0f}, {0.3f, 0.8f}};
  // Exact equality against the first rendering: timbre and harmonics may not change a single
  // sample at this note.
  for (const auto& c : controls) {
    Rig rig(22050.0f);
    const auto r = RenderBlocks(rig, Params(110.0f, c[0], 0.7f, c[1]), 20);
    if (reference.empty()) reference = r.out;
    EXPECT_EQ(r.out, reference) << "timbre " << c[0] << " harmonics " << c[1];
  }
  // At a low note the same controls do change the sound.
  Rig a, b;
  EXPECT_NE(RenderBlocks(a, Params(48.0f, 0.0f, 0.7f, 0.0f), 20).out,
            RenderBlocks(b, Params(48.0f, 1.0f, 0.7f, 1.0f), 20).out);
}

TEST(WaveshapingEngine, Note69Is441HzAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig(rate);
    // 100 settling blocks first, so the measured stretch starts after the ramps have arrived.
    RenderBlocks(rig, Params(69.0f, 0.0f, 0.0f, 0.5f), 100);
    const auto r = RenderBlocks(rig, Params(69.0f, 0.0f, 0.0f, 0.5f),
                                static_cast<int>(rate) / 12);
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.out, rate), 441.17, 0.05) << rate;
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.aux, rate), 441.17, 0.05) << rate;
    // Timbre 0: aux is the sine-shaped triangle alone, a full-scale sine.
    EXPECT_NEAR(enginetest::Rms(r.aux.data(), r.aux.size()), std::sqrt(0.5), 2e-3) << rate;
  }
}

TEST(SlopeOscillator, WidthSweepingAcrossThePhaseStaysBounded) {
  // At the lowest note the phase advances 1e-6 per sample, so a width ramp
  // can cross it thousands of samples' worth of phase away; the corner
  // correction must not be evaluated that far out.
  struct Case { float frequency; float low_width; float high_width; };
  const Case cases[] = {
      {0.000001f, 0.5f, 0.95f}, {0.0001f, 0.5f, 0.95f}, {0.01f, 0.5f, 0.95f},
      {0.1f, 0.2f, 0.8f}, {0.25f, 0.5f, 0.5f}};
  for (const auto& c : cases) {
    osc::Oscillator oscillator;
    oscillator.Init();
    float out[osc::kEngineBlockSize];
    float peak = 0.0f;
    for (int b = 0; b < 3000; ++b) {
      // The width jumps between the low and high values every three blocks, so ramps cross the
      // phase again and again.
      osc::RenderSlope(oscillator, c.frequency, (b / 3) % 2 ? c.high_width : c.low_width,
                       out, osc::kEngineBlockSize);
      for (float v : out) peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, 1.2f) << c.frequency;
  }
}

TEST(WaveshapingEngine, OutOfRangeControlsStayInsideTheTables) {
  // Controls well outside 0..1; each output must stay finite, showing no table read ran off.
  for (float harmonics : {-1.0f, 2.0f})
    for (float timbre : {-0.5f, 1.5f}) {
      Rig rig;
      const auto r = RenderBlocks(rig, Params(36.0f, timbre, 0.5f, harmonics), 200);
      for (size_t i = 0; i < r.out.size(); ++i)
        ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i]))
            << harmonics << " " << timbre;
    }
}

TEST(WaveshapingEngine, EmptyBlockChangesNothing) {
  Rig a, b;
  const auto p = Params(60.0f, 0.4f, 0.8f, 0.3f);
  RenderBlocks(a, p, 3);
  RenderBlocks(b, p, 3);
  float out[1] = {0.0f}, aux[1] = {0.0f};
  // A zero-size render with very different controls must leave b's ramps and phases exactly as
  // they were, or the following renders would differ from a's.
  b.Render(Params(90.0f, 1.0f, 0.0f, 1.0f), out, aux, 0);
  EXPECT_EQ(RenderBlocks(a, p, 10).out, RenderBlocks(b, p, 10).out);
}

namespace {

using enginetest::Bits;

}  // namespace

// Shape runs four samples at a time where it can; every sample must keep the
// bits of the one-sample shaper, folder and crossfade. Inputs differ per
// sample and reach past every clamp: slope overshoot, shape and fold
// positions beyond the curves' ends.
TEST(WaveshapingEngine, ShapeMatchesOneSampleAtATime) {
  const size_t sizes[] = {1, 3, 4, 5, 7, 12, 13, 16, 17, 33};
  for (size_t size : sizes) {
    std::vector<float> out(size), aux(size), shape(size), fold(size), overtone(size);
    for (size_t i = 0; i < size; ++i) {
      const float x = static_cast<float>(i) + 0.5f;
      // Amplitudes of 1.25 and 1.2 overshoot the slope's range; shape spans -0.1 to 1.1, past both
      // ends of the curves.
      out[i] = 1.25f * std::sin(1.9f * x);
      aux[i] = 1.2f * std::cos(0.7f * x);
      shape[i] = 0.5f + 0.6f * std::sin(0.37f * x + static_cast<float>(size));
      fold[i] = 0.03f + 0.7f * (0.5f + 0.5f * std::sin(2.3f * x));
      overtone[i] = 0.5f + 0.5f * std::cos(1.3f * x);
    }
    // Exact ends of the slope and of the shape range.
    out[0] = -1.0f;
    if (size > 2) out[2] = 1.0f;
    if (size > 3) shape[3] = 1.0f;
    // Shape works in place, so it gets copies and the originals feed the expected values.
    std::vector<float> shaped_out = out, shaped_aux = aux;
    WaveshapingEngine::Shape(shaped_out.data(), shaped_aux.data(), shape.data(), fold.data(),
                             overtone.data(), size);
    for (size_t i = 0; i < size; ++i) {
      const auto position =
          WaveshapingEngine::FoldAt(WaveshapingEngine::Waveshape(out[i], shape[i]) * fold[i]);
      const float sine = dsplib::SineLookupWrapped(0.25f * aux[i] + 0.5f);
      // Aux is the sine of 0.25 * aux + 0.5, crossfaded by the overtone gain toward the negated
      // second fold at the same position.
      const float expected_aux =
          sine + overtone[i] * (-WaveshapingEngine::FoldRead(osc::lut_fold_2, position) - sine);
      EXPECT_EQ(Bits(shaped_out[i]), Bits(WaveshapingEngine::FoldRead(osc::lut_fold, position)))
          << "size " << size << ", sample " << i;
      EXPECT_EQ(Bits(shaped_aux[i]), Bits(expected_aux)) << "size " << size << ", sample " << i;
    }
  }
}

// RenderSlope keeps the slopes of a width that holds still; a second
// oscillator rendered one sample at a time, its controls set to each
// sample's ramped value, works them out afresh every sample. Blocks
// alternate between held and moving widths.
TEST(SlopeOscillator, SlopesKeptOverABlockMatchWorkingThemOutEverySample) {
  for (size_t size : {size_t{1}, size_t{3}, size_t{12}, size_t{24}}) {
    osc::Oscillator oscillator, reference;
    std::vector<float> out(size);
    for (int b = 0; b < 400; ++b) {
      const float x = static_cast<float>(b);
      // In groups of three blocks with b/3 even, floor(b/6) does not change, so the width holds
      // still; in odd groups it moves every block.
      const float k = (b / 3) % 2 == 0 ? std::floor(x / 6.0f) : x;
      const float frequency = 0.017f + 0.012f * std::sin(0.05f * x);
      const float width = 0.5f + 0.38f * std::sin(0.7f * k);
      // Copies of the state before the render, so the reference's ramps start from the same values
      // the block's ramps started from.
      float f = oscillator.frequency, pw = oscillator.pulse_width;
      osc::RenderSlope(oscillator, frequency, width, out.data(), size);
      dsplib::BlockRamp f_ramp(&f, frequency, size);
      dsplib::BlockRamp pw_ramp(&pw, width, size);
      for (size_t n = 0; n < size; ++n) {
        reference.frequency = f_ramp.Next();
        reference.pulse_width = pw_ramp.Next();
        float expected;
        // A one-sample render whose targets equal its current controls, so the reference works its
        // slopes out again from that sample's values.
        osc::RenderSlope(reference, reference.frequency, reference.pulse_width, &expected, 1);
        ASSERT_EQ(Bits(out[n]), Bits(expected)) << "size " << size << ", block " << b << ", sample " << n;
      }
    }
  }
}
