/*
 * Checks one six-operator voice and its envelopes against worked numbers. VoiceRig loads a patch
 * into a voice backed by an initialized algorithm table, then renders a zero-length turn so the
 * voice derives its settings. Tests read the derived levels, frequency ratios, pitch envelope, LFO
 * and velocity factor, or they render short turns with the gate raised. The envelope tests drive
 * an Envelope directly, sample by sample or by time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "SixOpTestBank.h"
#include "sixop/FmAlgorithms.h"
#include "sixop/FmEnvelope.h"
#include "sixop/FmVoice.h"

namespace {

using osc::fm::Envelope;
using osc::fm::FMVoice;
using osc::fm::Patch;

constexpr float kRate = 47872.34f;  // internal rate at 48 kHz

// One voice playing one patch record, rendered turn by turn.
struct VoiceRig {
  osc::fm::Algorithms<6> algorithms;
  FMVoice voice;
  Patch patch;
  float work[96] = {};

  // The voice gets a pointer to the rig's own copy of the patch, so the caller's record may go out
  // of scope.
  explicit VoiceRig(const Patch& p) : patch(p) {
    algorithms.Init();
    voice.Reset(&algorithms, kRate);
    voice.LoadPatch(&patch);
    Turn(0);  // the first turn derives the settings
  }

  void Turn(size_t n) {
    std::memset(work, 0, sizeof(work));
    // Buses start 2n samples apart inside work, with the last two at the same place; for n = 12
    // they start at 0, 24, 48 and 48.
    float* const buses[4] = {work, work + 2 * n, work + 4 * n, work + 4 * n};
    voice.Render(buses, n);
  }
};

TEST(SixOpVoice, ScaledOutputLevels) {
  const int cases[][2] = {{0, 0}, {14, 38}, {15, 42}, {19, 46}, {20, 48}, {99, 127}};
  for (const auto& c : cases) {
    EXPECT_EQ(osc::fm::ScaleLevel(c[0]), c[1]) << "level " << c[0];
  }
}

TEST(SixOpVoice, DerivedLevelsAndHeadroom) {
  struct Case {
    int output_level;
    int envelope_level;
    float level;
    float headroom;
  };
  // Operator 2 is silent in SinePatch, so only its derived values matter. Output 1 with envelope
  // 99, and output 0 with envelope 0, both land on 0.0625.
  const Case cases[] = {
      {99, 99, 15.0f, 0.0f},   // c = 126 + 127
      {2, 99, 0.125f, 119.0f},  // c = 134
      {1, 99, 0.0625f, 123.0f},  // c = 130: silence
      {0, 0, 0.0625f, 127.0f},
  };
  for (const auto& c : cases) {
    Patch p = sixoptest::SinePatch();
    p.op[2].level_out = static_cast<uint8_t>(c.output_level);
    p.op[2].level[0] = static_cast<uint8_t>(c.envelope_level);
    VoiceRig rig(p);
    EXPECT_FLOAT_EQ(rig.voice.operator_envelope(2).levels()[0], c.level)
        << "output " << c.output_level << " envelope " << c.envelope_level;
    EXPECT_FLOAT_EQ(rig.voice.level_headroom(2), c.headroom) << "output " << c.output_level;
  }
}

TEST(SixOpVoice, FrequencyRatios) {
  struct Case {
    const char* name;
    int mode, coarse, fine, detune;
    float ratio;
  };
  // Fixed mode is reported as a negative ratio whose magnitude is the frequency in Hz, 10 raised
  // to the low two bits of coarse: coarse 7 has low bits 3 and gives 1000 Hz. In ratio mode, fine
  // 50 adds 50 % to coarse 1, giving 1.5.
  const Case cases[] = {
      {"coarse 0 is half", 0, 0, 0, 7, 0.5f},
      {"coarse 1", 0, 1, 0, 7, 1.0f},
      {"coarse 2", 0, 2, 0, 7, 2.0f},
      {"coarse 3", 0, 3, 0, 7, 3.0f},
      {"fine 50", 0, 1, 50, 7, 1.5f},
      {"detune 14", 0, 1, 0, 14, 1.00608f},
      {"fixed 1 Hz", 1, 0, 0, 7, -1.0f},
      {"fixed 10 Hz", 1, 1, 0, 7, -10.0f},
      {"fixed 100 Hz", 1, 2, 0, 7, -100.0f},
      {"fixed 1000 Hz", 1, 3, 0, 7, -1000.0f},
      {"fixed coarse 7 uses its low bits", 1, 7, 0, 7, -1000.0f},
  };
  for (const auto& c : cases) {
    Patch p = sixoptest::SinePatch();
    p.op[0].mode = static_cast<uint8_t>(c.mode);
    p.op[0].coarse = static_cast<uint8_t>(c.coarse);
    p.op[0].fine = static_cast<uint8_t>(c.fine);
    p.op[0].detune = static_cast<uint8_t>(c.detune);
    VoiceRig rig(p);
    // The pitch tables step in 1/256 semitone and the fixed scale is
    // 0.39864 semitones per step: within 0.5 %.
    EXPECT_NEAR(rig.voice.frequency_ratio(0), c.ratio, std::fabs(c.ratio) * 0.005f) << c.name;
  }
}

TEST(SixOpVoice, PitchEnvelopeEqualLevels) {
  Patch p = sixoptest::SinePatch();  // all pitch levels 50, rates 99
  VoiceRig rig(p);
  const auto& e = rig.voice.pitch_envelope();
  const float r = 0.99f;
  const float q = (1.0f + 192.0f * r * (r * r * r * r + 0.3333f)) / 939329.94f;
  // Converts increments stated at 44.1 kHz to the internal rate. With all levels equal, the first
  // three increments are a flat 0.2, and only the last depends on r.
  const float scale = 44100.0f / kRate;
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(e.increments()[k], 0.2f * scale) << k;
  EXPECT_FLOAT_EQ(e.increments()[3], q * scale);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e.levels()[k], 0.0f);
}

TEST(SixOpVoice, LfoSettingsFromThePatch) {
  struct Case {
    const char* name;
    int speed;
    int delay;
    float hz;
    float delay_1;  // per sample, times the rate
    float delay_2;
  };
  // Frequencies and increments are per sample, so multiplying by kRate gives per-second values.
  // Delay 0 gives 100000 for both delay stages, while delay 90 gives different increments for the
  // two stages.
  const Case cases[] = {
      {"speed 0, no delay", 0, 0, 0.0645f, 100000.0f, 100000.0f},
      {"speed 99, longest delay", 99, 99, 23.93f, 32 * 0.005865f, 128 * 0.005865f},
      {"delay 1", 50, 1, 128 * 11 * 0.005865f, (16 + 2) * 128 * 0.005865f,
       (16 + 2) * 128 * 0.005865f},
      {"delay 90", 50, 90, 128 * 11 * 0.005865f, (16 + 9) * 2 * 0.005865f, 128 * 0.005865f},
  };
  for (const auto& c : cases) {
    Patch p = sixoptest::SinePatch();
    p.modulations.rate = static_cast<uint8_t>(c.speed);
    p.modulations.delay = static_cast<uint8_t>(c.delay);
    VoiceRig rig(p);
    const auto& lfo = rig.voice.lfo();
    EXPECT_NEAR(lfo.frequency * kRate, c.hz, c.hz * 0.002f) << c.name;
    EXPECT_NEAR(lfo.delay_increment[0] * kRate, c.delay_1, c.delay_1 * 1e-5f) << c.name;
    EXPECT_NEAR(lfo.delay_increment[1] * kRate, c.delay_2, c.delay_2 * 1e-5f) << c.name;
  }
}

TEST(SixOpVoice, LoadingTheCurrentPatchAgainChangesNothing) {
  Patch p = sixoptest::RichPatch(3);
  VoiceRig rig(p);
  // Planted LFO values that a fresh derivation would overwrite; they must survive reloading the
  // same patch.
  rig.voice.lfo().phase = 0.3f;
  rig.voice.lfo().frequency = 0.25f;
  rig.voice.LoadPatch(&rig.patch);
  EXPECT_FALSE(rig.voice.patch_changed());
  EXPECT_EQ(rig.voice.lfo().frequency, 0.25f);
  EXPECT_EQ(rig.voice.lfo().phase, 0.3f);
}

TEST(SixOpVoice, VelocityFactor) {
  const float cases[][2] = {{1.0f, 1.312f}, {0.0f, -14.688f}, {0.8f, 0.16343f}};
  for (const auto& c : cases) {
    VoiceRig rig(sixoptest::SinePatch());
    rig.voice.parameters().velocity = c[0];
    rig.voice.parameters().gate = true;
    // The factor is taken while rendering with the gate up, so one turn must run before it is
    // read.
    rig.Turn(12);
    EXPECT_NEAR(rig.voice.velocity_factor(), c[1], 1e-4f) << "velocity " << c[0];
  }
}

TEST(SixOpVoice, RisingEdgeLatchesTheNote) {
  VoiceRig rig(sixoptest::SinePatch());
  rig.voice.parameters().note = 72.0f;
  rig.voice.parameters().gate = true;
  rig.Turn(12);
  // The note latched at the gate's rising edge, 72, must hold while the gate stays up.
  rig.voice.parameters().note = 40.0f;  // held note: no new latch
  rig.Turn(12);
  EXPECT_EQ(rig.voice.latched_note(), 72.0f);
}

// Envelope fixtures: levels in the operator scale, one sample per step.
Envelope<4, true> OperatorEnvelope(const float (&levels)[4], float increment) {
  // Each segment lasts 1 / increment samples, so 0.1 gives ten.
  Envelope<4, true> e;
  e.Init(1.0f);
  const float increments[4] = {increment, increment, increment, increment};
  e.Set(increments, levels);
  return e;
}

TEST(SixOpEnvelope, SteppedSegmentsSustainAndRelease) {
  const float levels[4] = {14.0f, 10.0f, 8.0f, 0.0625f};
  auto e = OperatorEnvelope(levels, 0.1f);
  float v = 0.0f;
  // Forty samples pass segments 0 and 1, ten samples each, and end in the sustain at level 8.
  for (int i = 0; i < 40; ++i) v = e.Render(true, 1.0f, 1.0f);
  EXPECT_EQ(e.stage(), 2);
  EXPECT_EQ(v, 8.0f);
  // The gate falls: release starts from the sustain and ends at level 3.
  v = e.Render(false, 1.0f, 1.0f);
  EXPECT_EQ(e.stage(), 3);
  // The first release sample moves one tenth of the way from 8 to 0.0625.
  EXPECT_NEAR(v, 8.0f + (0.0625f - 8.0f) * 0.1f, 1e-5f);
  for (int i = 0; i < 20; ++i) v = e.Render(false, 1.0f, 1.0f);
  EXPECT_EQ(v, 0.0625f);
}

TEST(SixOpEnvelope, RisingBelowTheFloorHolds) {
  const float levels[4] = {5.0f, 3.0f, 6.0f, 0.0625f};
  auto e = OperatorEnvelope(levels, 0.25f);
  // Segment 0 rises 0.0625 -> 5, segment 2 rises 3 -> 6: both at or below 6.7.
  for (int i = 0; i < 8; ++i) e.Render(true, 1.0f, 1.0f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(e.Render(true, 1.0f, 1.0f), 6.7f) << i;
    EXPECT_EQ(e.stage(), 2);
  }
  EXPECT_FLOAT_EQ(e.RenderAtSample(1.0f, 100.0f), 6.7f);
  EXPECT_FLOAT_EQ(e.RenderAtSample(9.0f, 100.0f), 6.7f);
}

TEST(SixOpEnvelope, ScrubbedValues) {
  const float levels[4] = {14.0f, 10.0f, 8.0f, 0.0625f};
  const float increments[4] = {0.1f, 0.05f, 0.02f, 0.01f};
  Envelope<4, false> e;
  e.Init(1.0f);
  e.Set(increments, levels);
  const float gate = 200.0f;
  struct Case {
    float t;
    float expected;
  };
  // Segments last 10, 20 and 50 samples, and release lasts 100 samples after the gate. At t = 20,
  // half-way through segment 1, the value is 14 + (10 - 14) * 0.5 = 12.
  const Case cases[] = {
      {0.0f, 0.0625f},                               // start of segment 0
      {5.0f, 0.0625f + (14.0f - 0.0625f) * 0.5f},    // half-way up
      {10.0f + 10.0f, 12.0f},                        // half of segment 1
      {10.0f + 20.0f + 50.0f + 1.0f, 8.0f},          // past segment 2: sustain
      {gate, 8.0f},
      {gate + 50.0f, 8.0f + (0.0625f - 8.0f) * 0.5f},
      {gate + 100.0f, 0.0625f},                      // 1 / increment[3] past the gate
      {gate + 1000.0f, 0.0625f},
  };
  for (const auto& c : cases) EXPECT_NEAR(e.RenderAtSample(c.t, gate), c.expected, 1e-4f) << c.t;
}

TEST(SixOpVoice, FastPowersOfTwo) {
  EXPECT_EQ(osc::fm::FastPow2(0.0f), 1.0f);
  EXPECT_EQ(osc::fm::FastPow2(3.0f), 8.0f);
  EXPECT_EQ(osc::fm::FastPow2(-2.0f), 0.25f);
  EXPECT_NEAR(osc::fm::FastPow2(0.5f), 1.4142f, 0.01f);
  EXPECT_EQ(osc::fm::FastPow2(-1000.0f), 0.0f);
  EXPECT_EQ(osc::fm::Pow2Bits(0.0f), 1.0f);
  EXPECT_EQ(osc::fm::Pow2Bits(4.0f), 16.0f);
  // -0.5 sits half-way between 0.5 and 1, giving 0.75.
  EXPECT_EQ(osc::fm::Pow2Bits(-0.5f), 0.75f);  // linear between powers
  EXPECT_TRUE(std::isfinite(osc::fm::Pow2Bits(1e9f)));
  // 240 semitones are 20 octaves, giving 2^20; -132 semitones are -11 octaves, giving 2^-11.
  EXPECT_EQ(osc::fm::SemitonesToRatioReduced(240.0f), 1048576.0f);
  EXPECT_EQ(osc::fm::SemitonesToRatioReduced(-132.0f), 0.5f / 1024.0f);
}

}  // namespace
