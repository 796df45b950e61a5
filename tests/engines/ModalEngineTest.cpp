#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FreshThreadChecks.h"
#include "ModalEngine.h"
#include "ResonatorTables.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/StateVariableFilter.h"

using osc::ModalEngine;

// Bowing (free running) at full damping feeds modes with Q in the millions:
// they build up to a few hundred over tens of seconds, which the voice's
// peak limiter takes. A strike stays far lower.
QUORVEX_STANDARD_ENGINE_TESTS(ModalEngine, 400.0f)
QUORVEX_TRIGGERED_SWEEP_AT_EXTREME_RATES(ModalEngine, 400.0f)

namespace {

using Rig = enginetest::Rig<ModalEngine>;
using enginetest::kNoteOn;
using enginetest::Params;
using enginetest::RenderBlocks;
using enginetest::WithTrigger;

// Renders enough blocks for the structure glide to settle.
void Settle(Rig& rig, const osc::EngineParameters& p) {
  RenderBlocks(rig, WithTrigger(p, 0), 2000);
}

}  // namespace

TEST(ModalEngine, TakesItsExcitationBufferFromTheArena) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 96u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.excitation_buffer()), rig.arena.bytes);
}

TEST(ModalEngine, ModeAmplitudesFallAlongACosine) {
  // 0.125 (1 + cos(k w)), cos w = 0.9964. The single-precision recurrence
  // decides the last digits of the later modes: it lands within 1e-7 of the
  // exact cosine, within 2e-6 of other roundings of the same recurrence.
  Rig rig;
  const float* a = rig.engine.amplitudes();
  struct Case {
    int k;
    float value;
    float tolerance;
  };
  const Case cases[] = {{0, 0.25f, 0.0f},
                        {1, 0.24955f, 1e-7f},
                        {2, 0.2482032f, 1e-7f},
                        {12, 0.1905753f, 2e-6f},
                        {23, 0.07847019f, 2e-6f}};
  for (const auto& c : cases) EXPECT_NEAR(a[c.k], c.value, c.tolerance) << c.k;
  const double w = std::acos(0.9964);
  for (int k = 0; k < 24; ++k) EXPECT_NEAR(a[k], 0.125 * (1.0 + std::cos(k * w)), 1e-7) << k;
}

TEST(ModalEngine, StiffnessTable) {
  struct Case {
    int index;
    float value;
  };
  const Case cases[] = {{0, -0.0625f},
                        {15, -0.00390625f},
                        {16, 0.0f},
                        {19, 0.0f},
                        {20, 0.00100958208f},
                        {58, 1.00003767f},
                        {63, 2.0f},
                        {64, 2.0f},
                        {65, 2.0f}};  // 65: the padding read at structure 1
  for (const auto& c : cases) EXPECT_FLOAT_EQ(osc::lut_stiffness[c.index], c.value) << c.index;
}

TEST(ModalEngine, ModeFrequenciesFollowTheStructure) {
  struct Case {
    const char* name;
    float structure;
    float step_divisor;  // fundamental = f0 / divisor
    float ratios[4];     // modes 1..4 over mode 1
  };
  // Stretch grows by k, 0.98 k, ... (k > 0) or k, 0.93 k, ... (k < 0).
  const Case cases[] = {
      {"harmonic", 0.27f, 1.0f, {1.0f, 2.0f, 3.0f, 4.0f}},
      {"most stretched", 1.0f, 4.96f, {1.0f, 2.0f * 3.0f, 3.0f * 4.96f, 4.0f * 6.8808f}},
      {"most compressed",
       0.0f,
       0.879375f,
       {1.0f, 2.0f * 0.9375f, 3.0f * 0.879375f, 4.0f * 0.82531875f}},
  };
  const float f0 = 0.001f;
  ModalEngine::Modes modes;
  Rig rig;
  for (const auto& c : cases) {
    ModalEngine::ComputeModes(f0, c.structure, 0.5f, 0.5f, rig.engine.amplitudes(), &modes);
    EXPECT_NEAR(modes.frequency[0], f0 / c.step_divisor, 1e-6f * f0) << c.name;
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(modes.frequency[i] / modes.frequency[0], c.ratios[i], 1e-5f * c.ratios[i])
          << c.name << " mode " << i;
  }
}

TEST(ModalEngine, ModeGainsAndQ) {
  // Damping 0: q = 500, each further mode loses resonance by the factor
  // 0.15 + 0.85 x (2 - x), x = (1 - 0.3 s) b (1 - 0.3 d).
  Rig rig;
  const float* a = rig.engine.amplitudes();
  ModalEngine::Modes modes;
  const float f0 = 0.01f;
  ModalEngine::ComputeModes(f0, 0.27f, 1.0f, 0.0f, a, &modes);
  const float x = 1.0f - 0.3f * 0.27f;
  const float loss = 0.15f + 0.85f * x * (2.0f - x);
  float q = 500.0f;
  for (int i = 0; i < 24; ++i) {
    const float f = modes.frequency[i];
    EXPECT_NEAR(f, static_cast<float>(i + 1) * f0, 1e-6f) << i;
    EXPECT_NEAR(modes.gain[i], (1.0f - 2.0f * f) * a[i], 1e-6f) << i;
    EXPECT_NEAR(modes.q[i], 1.0f + f * q, 1e-4f * (1.0f + f * q)) << i;
    q *= loss;
  }
  // Full damping: q = 500 x 2^(79.7 / 6), Q in the millions near the top.
  ModalEngine::ComputeModes(0.4f, 0.27f, 1.0f, 1.0f, a, &modes);
  const float ratio = dsplib::PitchRatioFromSemitones(79.7f);
  EXPECT_NEAR(modes.q[0], 1.0f + 0.4f * 500.0f * ratio * ratio, 1.0f);
  EXPECT_GT(modes.q[0], 1.9e6f);
  // Modes at the top of the band are held at 0.499 and all but silenced.
  EXPECT_EQ(modes.frequency[1], 0.499f);
  EXPECT_NEAR(modes.gain[1], 0.002f * a[1], 1e-6f);
}

TEST(ModalEngine, StrikeIsOneFilteredImpulse) {
  // A note start puts one impulse at the start of the block; aux is that
  // impulse through the excitation low-pass (triggered: M = 2, S = 60, Q 1.5).
  Rig rig;
  const auto p = Params(60.0f, 0.5f, 0.5f, 0.5f);
  const auto r = RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
  const float accent = 0.8f;
  const float brightness = 0.5f + 0.25f * accent * 0.5f;
  const float damping = brightness;
  const float f0 = dsplib::NoteToCyclesPerSample(60.0f, 48000.0f);
  const float c =
      2.0f * f0 *
      dsplib::PitchRatioFromSemitones(60.0f * (brightness * (2.0f - brightness) - 0.5f));
  const float impulse = (0.12f + 0.08f * accent) * (1.0f - 0.5f * damping) *
                        dsplib::PitchRatioFromSemitones(24.0f * c * c) / c;
  dsplib::StateVariableFilter filter;
  filter.Set(dsplib::FastTanPiFine(c), 0.666666687f);
  EXPECT_NEAR(r.aux[0], filter.g * filter.g * filter.h * impulse, 1e-6f * impulse);
  EXPECT_GT(enginetest::Rms(r.out.data(), r.out.size()), 0.0f);

  // Without a note start nothing more enters: a fresh engine stays silent.
  Rig quiet;
  const auto q = RenderBlocks(quiet, WithTrigger(p, osc::TriggerGateHigh), 50);
  for (size_t i = 0; i < q.out.size(); ++i) ASSERT_EQ(q.out[i] + q.aux[i], 0.0f) << i;
}

TEST(ModalEngine, HarmonicModesSoundTheNoteAtEveryRate) {
  // Dark strike on harmonic modes: the fundamental dominates the ring.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (float pitch : {36.0f, 69.0f, 96.0f}) {
      Rig rig(rate);
      const auto p = Params(pitch, 0.0f, 0.5f, 0.27f);
      Settle(rig, p);
      RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
      RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), static_cast<int>(rate / 48.0f));
      const auto r =
          RenderBlocks(rig, WithTrigger(p, osc::TriggerGateHigh), static_cast<int>(rate / 16.0f));
      const double expected = 13.7866675 * std::pow(2.0, (pitch - 9.0) / 12.0);
      const double cents =
          1200.0 * std::log2(quorvextest::zeroCrossingFrequency(r.out, rate) / expected);
      EXPECT_LT(std::fabs(cents), 3.0) << "rate " << rate << " pitch " << pitch;
    }
}

TEST(ModalEngine, DampingSetsHowLongTheModesRing) {
  struct Case {
    float morph;
    float min_db_per_s;
    float max_db_per_s;
  };
  // Morph 0 still gets the accent's boost (damping 0.2).
  const Case cases[] = {{0.0f, -1000.0f, -60.0f}, {0.5f, -30.0f, -3.0f}, {1.0f, -5.0f, 0.1f}};
  for (const auto& c : cases) {
    Rig rig;
    const auto p = Params(48.0f, 0.5f, c.morph, 0.27f);
    Settle(rig, p);
    RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
    const auto r = RenderBlocks(rig, WithTrigger(p, 0), 3 * 4000);
    const float first = enginetest::Rms(r.out.data() + 12000, 12000);
    const float later = enginetest::Rms(r.out.data() + 60000, 12000);
    const float db_per_s = 20.0f * std::log10(std::max(later, 1e-30f) / first);
    EXPECT_GT(db_per_s, c.min_db_per_s) << c.morph;
    EXPECT_LT(db_per_s, c.max_db_per_s) << c.morph;
  }
}

TEST(ModalEngine, BowingWithoutAccentIsSilent) {
  Rig rig;
  auto p = WithTrigger(Params(60.0f, 0.8f, 0.5f, 0.5f), osc::TriggerFreeRunning);
  p.accent_level = 0.0f;
  const auto r = RenderBlocks(rig, p, 100);
  for (size_t i = 0; i < r.out.size(); ++i) ASSERT_EQ(r.out[i] + r.aux[i], 0.0f) << i;
  p.accent_level = 0.8f;
  const auto bowed = RenderBlocks(rig, p, 400);
  EXPECT_GT(enginetest::Rms(bowed.out.data(), bowed.out.size()), 0.01f);
}

TEST(ModalEngine, SizeZeroOnlyGlidesTheStructure) {
  Rig rig;
  const auto p = Params(60.0f, 0.5f, 0.5f, 0.5f);
  RenderBlocks(rig, WithTrigger(p, kNoteOn), 3);
  float states[48];
  for (int i = 0; i < 24; ++i) {
    states[2 * i] = rig.engine.mode_state(i, 0);
    states[2 * i + 1] = rig.engine.mode_state(i, 1);
  }
  const float structure = rig.engine.structure();
  rig.Render(WithTrigger(Params(60.0f, 0.5f, 0.5f, 1.0f), kNoteOn), nullptr, nullptr, 0);
  EXPECT_FLOAT_EQ(rig.engine.structure(), structure + 0.01f * (1.0f - structure));
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(rig.engine.mode_state(i, 0), states[2 * i]) << i;
    EXPECT_EQ(rig.engine.mode_state(i, 1), states[2 * i + 1]) << i;
  }
  // The note start of the empty call is lost.
  Rig fresh;
  fresh.Render(WithTrigger(p, kNoteOn), nullptr, nullptr, 0);
  const auto r = RenderBlocks(fresh, WithTrigger(p, osc::TriggerGateHigh), 20);
  for (size_t i = 0; i < r.out.size(); ++i) ASSERT_EQ(r.out[i], 0.0f) << i;
}

TEST(ModalEngine, StructureGlidesOnAcrossAReset) {
  Rig rig;
  RenderBlocks(rig, Params(60.0f, 0.5f, 0.5f, 1.0f), 100);
  const float structure = rig.engine.structure();
  EXPECT_NEAR(structure, 1.0f - std::pow(0.99f, 100.0f), 1e-4f);
  rig.engine.Reset();
  EXPECT_EQ(rig.engine.structure(), structure);
  EXPECT_EQ(rig.engine.mode_state(5, 0), 0.0f);
}

TEST(ModalEngine, OverwrittenArenaDoesNotReachTheSound) {
  // Other engines of the voice share the arena; the excitation buffer is
  // written before it is read in every block.
  Rig rig;
  const auto p = Params(60.0f, 0.5f, 0.5f, 0.5f);
  RenderBlocks(rig, WithTrigger(p, kNoteOn), 1);
  for (int b = 0; b < 50; ++b) {
    std::memset(rig.arena.bytes, 0xFF, sizeof(rig.arena.bytes));  // NaN pattern
    const auto r = RenderBlocks(rig, WithTrigger(p, b % 10 == 0 ? kNoteOn : 0), 1);
    for (size_t i = 0; i < r.out.size(); ++i)
      ASSERT_TRUE(std::isfinite(r.out[i]) && std::isfinite(r.aux[i])) << b;
  }
}

TEST(ModalEngine, TailsFallToExactSilenceAlikeWithAndWithoutFlushToZero) {
  // Damped strikes on every structure ring out within 10 s; quiet modes are
  // set to 0 before they can turn subnormal.
  for (float structure : {0.0f, 0.5f, 1.0f}) {
    const auto scenario =
        enginetest::PluckAndRing<ModalEngine>(Params(48.0f, 0.5f, 0.0f, structure), 10 * 4000);
    const auto plain = enginetest::RenderWithFlushToZero<ModalEngine>(false, 48000.0f, scenario);
    const auto flushed = enginetest::RenderWithFlushToZero<ModalEngine>(true, 48000.0f, scenario);
    EXPECT_EQ(enginetest::CountSubnormals(plain), 0u) << structure;
    EXPECT_LT(enginetest::SoundingLength(plain), plain.size() / 2) << structure;
    EXPECT_EQ(0, std::memcmp(plain.data(), flushed.data(), plain.size() * sizeof(float)))
        << structure;
  }
}

TEST(ModalEngine, LongBlockRendersAsChunks) {
  EXPECT_TRUE(enginetest::LongBlockRendersAsChunks<ModalEngine>(
      WithTrigger(Params(60.0f, 0.7f, 0.3f, 0.8f), osc::TriggerFreeRunning), 24));
}

// The modes run four to a vector and are summed after a transpose: every
// sample must still be each mode's scalar filter, weighted and summed in
// mode order, group by group, whatever the block size.
TEST(ModalEngine, ModeLanesGiveTheScalarFiltersBits) {
  struct Case {
    int32_t trigger;
    float pitch, timbre, morph, harmonics;
    size_t block;
  };
  const Case cases[] = {
      {osc::TriggerEdge | osc::TriggerGateHigh, 60.0f, 0.7f, 0.3f, 0.2f, 12},
      {osc::TriggerEdge | osc::TriggerGateHigh, 40.0f, 0.2f, 0.8f, 0.9f, 5},
      {osc::TriggerFreeRunning, 72.0f, 0.9f, 0.6f, 0.5f, 24},
      {osc::TriggerFreeRunning, 50.0f, 0.8f, 0.1f, 0.7f, 1},
  };
  for (const Case& c : cases) {
    Rig rig;
    float s1[ModalEngine::kNumModes] = {}, s2[ModalEngine::kNumModes] = {};
    std::vector<float> out(c.block), aux(c.block);
    for (int b = 0; b < 60; ++b) {
      auto p = Params(c.pitch + 0.1f * static_cast<float>(b), c.timbre, c.morph, c.harmonics);
      p.trigger_flags = b == 0 ? c.trigger : (c.trigger & ~osc::TriggerEdge);
      rig.Render(p, out.data(), aux.data(), c.block);

      const float accent = p.accent_level;
      const float brightness = c.timbre + 0.25f * accent * (1.0f - c.timbre);
      const float damping = c.morph + 0.25f * accent * (1.0f - c.morph);
      ModalEngine::Modes modes;
      ModalEngine::ComputeModes(dsplib::NoteToCyclesPerSample(p.pitch, 48000.0f),
                                rig.engine.structure(), brightness, damping,
                                rig.engine.amplitudes(), &modes);
      dsplib::StateVariableFilter f[ModalEngine::kNumModes];
      for (int i = 0; i < ModalEngine::kNumModes; ++i)
        f[i].Set(dsplib::FastTanPiFine(modes.frequency[i]), 1.0f / modes.q[i]);
      for (size_t s = 0; s < c.block; ++s) {
        float sum = 0.0f;
        for (int j = 0; j < ModalEngine::kNumGroups; ++j) {
          float w[ModalEngine::kLanes];
          for (int l = 0; l < ModalEngine::kLanes; ++l) {
            const int i = j * ModalEngine::kLanes + l;
            const float hp = (aux[s] - (f[i].r + f[i].g) * s1[i] - s2[i]) * f[i].h;
            const float bp = f[i].g * hp + s1[i];
            s1[i] = f[i].g * hp + bp;
            const float lp = f[i].g * bp + s2[i];
            s2[i] = f[i].g * bp + lp;
            w[l] = bp * modes.gain[i];
          }
          sum += ((w[0] + w[1]) + w[2]) + w[3];
        }
        ASSERT_EQ(out[s], sum) << "pitch " << c.pitch << " block " << b << " sample " << s;
      }
      for (int i = 0; i < ModalEngine::kNumModes; ++i) {
        dsplib::FlushQuietInPlace(s1[i], s2[i]);
        ASSERT_EQ(rig.engine.mode_state(i, 0), s1[i]) << i;
        ASSERT_EQ(rig.engine.mode_state(i, 1), s2[i]) << i;
      }
    }
  }
}
