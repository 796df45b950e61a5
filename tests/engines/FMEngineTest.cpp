/*
 * Tests the FM engine and its frequency quantizer: the quantizer's readings inside and outside the
 * control range, the pitch of both outputs with no modulation, the shape of the unmodulated
 * output, what Reset keeps, and bounds at extreme rates. Engine tests render through Rig in fixed
 * blocks and compare results either bit for bit against a second rig or against measured values.
 */
#include <gtest/gtest.h>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FMEngine.h"
#include "FmTables.h"

using osc::FMEngine;
using namespace enginetest;

// Sines through a filter with positive taps summing to 1.
QUORVEX_STANDARD_ENGINE_TESTS(FMEngine, 1.001f)

TEST(FmFrequencyQuantizer, EntriesAndReadings) {
  struct Case { float harmonics; float semitones; };
  const Case cases[] = {
      {0.0f, -12.0f},                 // 1/2
      {3.0f / 128, -11.8400002f},
      {6.0f / 128, -11.1099997f},     // glide
      {19.0f / 128, -4.18204641f},    // pi/4
      {0.25f, 0.16f},                 // slightly detuned unison
      {48.0f / 128, 7.81795359f},     // pi/2
      {0.5f, 12.16f},                 // an octave, slightly sharp
      {60.0f / 128, 12.0f},           // 2
      {81.0f / 128, 18.5097752f},
      {88.0f / 128, 20.6638641f},
      {109.0f / 128, 27.8631363f},    // 5
      {118.0f / 128, 30.75f},
      {1.0f, 36.0f},                  // 8
      {60.5f / 128, 12.0f},           // inside a plateau
      {65.5f / 128, 12.3948875f},     // halfway along a glide
  };
  // The tolerance grows with the reading: at 36 semitones it is 2e-6 x 37 = 7.4e-5.
  for (const auto& c : cases)
    EXPECT_NEAR(osc::FmQuantizedRatio(c.harmonics), c.semitones, 2e-6f * (1 + std::fabs(c.semitones)))
        << "harmonics x 128 = " << c.harmonics * 128;
}

TEST(FmFrequencyQuantizer, ControlsOutsideTheRangeStayInsideTheTable) {
  EXPECT_EQ(osc::FmQuantizedRatio(-0.5f), -12.0f);
  EXPECT_EQ(osc::FmQuantizedRatio(1.5f), 36.0f);
  // The entry at index kFmQuantizerSize must hold the same 36 that a control above the range
  // reads.
  EXPECT_EQ(osc::lut_fm_frequency_quantizer[osc::kFmQuantizerSize], 36.0f);
}

TEST(FMEngine, WithoutModulationOutIsTheNoteAndAuxAnOctaveBelow) {
  struct Case { float rate; Output which; double hz; };
  const Case cases[] = {
      {44100.0f, Output::kMain, 441.17}, {48000.0f, Output::kMain, 441.17},
      {96000.0f, Output::kMain, 441.17}, {44100.0f, Output::kAux, 220.585},
      {48000.0f, Output::kAux, 220.585}, {96000.0f, Output::kAux, 220.585},
  };
  // MeasureFrequency skips the first 0.2 s and counts zero crossings over one second. Aux must
  // read exactly half of main: 441.17 / 2 = 220.585.
  for (const auto& c : cases)
    EXPECT_NEAR(MeasureFrequency<FMEngine>(c.rate, Params(69, 0, 0.5f, 0.3f), c.which), c.hz, 0.05)
        << "rate " << c.rate << (c.which == Output::kMain ? " main" : " aux");
}

TEST(FMEngine, WithoutModulationOutIsAPureSine) {
  // Timbre 0: a unit sine at the note, delayed by the filter. Compare with
  // the best-fitting sine of that frequency.
  Rig<FMEngine> rig;
  float out[12], aux[12];
  std::vector<float> x;
  // The first 100 blocks let the filter settle. The 1200 samples kept are then fitted at 48 kHz,
  // the rate the frequency w below uses.
  for (int b = 0; b < 200; ++b) {
    rig.Render(Params(69, 0, 0.5f, 0.7f), out, aux);
    if (b >= 100) x.insert(x.end(), out, out + 12);
  }
  // 1200 samples at 441.17 Hz span about 11.03 cycles. That is close to a whole number, so
  // projecting onto sine and cosine gives nearly the least-squares amplitudes.
  const double w = 2.0 * M_PI * 441.17 / 48000.0;
  double s = 0, c = 0;
  const double n = static_cast<double>(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i);
    s += x[i] * std::sin(w * t);
    c += x[i] * std::cos(w * t);
  }
  s *= 2.0 / n;
  c *= 2.0 / n;
  // This is the worst deviation of any sample from the fitted sine, not an average.
  double residual = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i);
    const double e = x[i] - (s * std::sin(w * t) + c * std::cos(w * t));
    residual = std::max(residual, std::fabs(e));
  }
  EXPECT_NEAR(std::hypot(s, c), 1.0, 0.01);
  EXPECT_LT(residual, 0.01);
}

TEST(FMEngine, ResetRestartsTheOperatorsButKeepsTheFilterCarry) {
  const auto p = Params(57, 0.8f, 0.2f, 0.6f);
  Rig<FMEngine> fresh;
  Rig<FMEngine> used;
  float out_f[12], aux_f[12], out_u[12], aux_u[12];
  // These 50 blocks fill the operators and filter of `used` with state from other parameters
  // before the reset.
  for (int b = 0; b < 50; ++b) used.Render(Params(80, 0.3f, 0.9f, 0.1f), out_u, aux_u);
  used.engine.Reset();
  for (int b = 0; b < 20; ++b) {
    fresh.Render(p, out_f, aux_f);
    used.Render(p, out_u, aux_u);
    // Only the first sample after the reset holds the old carry.
    for (size_t i = (b == 0 ? 1 : 0); i < 12; ++i) {
      ASSERT_EQ(out_f[i], out_u[i]) << "block " << b << " sample " << i;
      ASSERT_EQ(aux_f[i], aux_u[i]) << "block " << b << " sample " << i;
    }
  }
}

TEST(FMEngine, VeryHighModulatorsLoseTheirDepth) {
  // Modulator note at or above 112: timbre makes no difference.
  Rig<FMEngine> a, b;
  float out_a[12], aux_a[12], out_b[12], aux_b[12];
  // Only the last of the 30 blocks is compared. This lets both rigs move past any ramp from their
  // initial control values.
  for (int k = 0; k < 30; ++k) {
    a.Render(Params(120, 0.0f, 0.5f, 1.0f), out_a, aux_a);
    b.Render(Params(120, 1.0f, 0.5f, 1.0f), out_b, aux_b);
  }
  EXPECT_EQ(0, std::memcmp(out_a, out_b, sizeof(out_a)));
  EXPECT_EQ(0, std::memcmp(aux_a, aux_b, sizeof(aux_a)));
}

TEST(FMEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<FMEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(FMEngine, BoundedAt22And192kHz) {
  // The default run covers 22.05 and 192 kHz, pitches -119 to 120, and the controls at 0, 0.5 and
  // 1.
  EXPECT_LE(PeakAtExtremeRates<osc::FMEngine>(), 1.001f);
}
