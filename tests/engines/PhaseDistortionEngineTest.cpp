#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FloatBits.h"
#include "FmTables.h"
#include "PhaseDistortionEngine.h"
#include "VariableShapeOscillator.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

using osc::PhaseDistortionEngine;
using namespace enginetest;

// Averages of two cosine readings.
QUORVEX_STANDARD_ENGINE_TESTS(PhaseDistortionEngine, 1.001f)

TEST(PhaseDistortionEngine, Note69SoundsAt441HzAtEveryRate) {
  // Timbre 0: both outputs are cosines at the note.
  for (float rate : {44100.0f, 48000.0f, 96000.0f})
    for (Output which : {Output::kMain, Output::kAux})
      EXPECT_NEAR(MeasureFrequency<PhaseDistortionEngine>(rate, Params(69, 0, 0, 0.3f), which),
                  441.17, 0.05)
          << "rate " << rate << (which == Output::kMain ? " main" : " aux");
}

TEST(PhaseDistortionEngine, WithoutModulationOnlyMorphWarpsTheMainOutput) {
  // Timbre 0 leaves aux a plain cosine; main equals it until morph skews the
  // carrier phase.
  struct Case { float morph; bool warped; };
  const Case cases[] = {{0.0f, false}, {0.5f, true}, {1.0f, true}};
  for (const auto& c : cases) {
    Rig<PhaseDistortionEngine> rig;
    float out[12], aux[12];
    float largest = 0.0f;
    for (int b = 0; b < 200; ++b) {
      rig.Render(Params(60, 0, c.morph, 0.8f), out, aux);
      for (int i = 0; i < 12; ++i) largest = std::max(largest, std::fabs(out[i] - aux[i]));
    }
    if (c.warped)
      EXPECT_GT(largest, 0.3f) << "morph " << c.morph;
    else
      EXPECT_EQ(largest, 0.0f) << "morph " << c.morph;
  }
}

TEST(PhaseDistortionEngine, SizeZeroRenderChangesNothing) {
  EXPECT_TRUE(SizeZeroRenderChangesNothing<PhaseDistortionEngine>(Params(60, 0.7f, 0.1f, 0.9f)));
}

TEST(PhaseDistortionEngine, BlocksLongerThanThePhaseBufferRenderInChunks) {
  EXPECT_TRUE(LongBlockRendersAsChunks<PhaseDistortionEngine>(Params(60, 0.7f, 0.3f, 0.8f),
                                                              PhaseDistortionEngine::kMaxPass));
}

TEST(PhaseDistortionEngine, BoundedAt22And192kHz) {
  EXPECT_LE(PeakAtExtremeRates<osc::PhaseDistortionEngine>(), 1.001f);
}

// The four-wide cosine averages give the bits of dsplib's lookup pair by
// pair: phases on and off the integers on both sides of 0, just below a
// cycle, far outside 0..1 and at the table's last entry, every lane a
// different phase, and block sizes around the four-sample steps.
TEST(PhaseDistortionEngine, CosinePairsMatchTheScalarLookupBitForBit) {
  const float edges[] = {0.0f,     -0.0f,        0.25f,    -0.25f,  0.75f,    0.7499999f,
                         -0.75f,   0.9999999f,   -1e-9f,   1e-9f,   -3.0f,    -2.6f,
                         41.37f,   -1000.123f,   0.5f,     -0.5f,   0.1234f,  0.75000006f,
                         -0.2500001f, 7.0f};
  std::vector<float> phases;
  for (float e : edges) phases.push_back(e);
  for (int k = 0; k < 64; ++k) phases.push_back(-4.0f + 0.13f * static_cast<float>(k));
  const size_t pairs = phases.size() / 2;
  for (size_t size : {size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{11}, size_t{24}}) {
    for (size_t start = 0; start + size <= pairs; start += size) {
      std::vector<float> got(size);
      PhaseDistortionEngine::AverageCosinePairs(phases.data() + 2 * start, got.data(), size);
      for (size_t i = 0; i < size; ++i) {
        const float* p = phases.data() + 2 * (start + i);
        const float want = 0.5f * (dsplib::CosineLookup(p[0]) + dsplib::CosineLookup(p[1]));
        ASSERT_EQ(std::memcmp(&got[i], &want, sizeof(float)), 0)
            << "size " << size << " phases " << p[0] << ", " << p[1];
      }
    }
  }
}

namespace {

using enginetest::Bits;

// Both oscillators through their own scalar Render, pass by pass, and the
// cosine pairs read one at a time: what the engine's lanes must reproduce.
struct ScalarPhaseDistortion {
  osc::VariableShapeOscillator synced, free;
  float sample_rate = 48000.0f;
  float phases[4 * PhaseDistortionEngine::kMaxPass];

  ScalarPhaseDistortion() {
    synced.Init();
    free.Init();
  }

  void Pass(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    const size_t steps = 2 * size;
    const float carrier = 0.5f * dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    const float master = std::min(carrier, 0.25f);
    const float modulator = std::min(
        carrier * dsplib::PitchRatioFromSemitones(osc::FmQuantizedRatio(p.harmonics)), 0.25f);
    const float pulse_width = 0.5f + 0.49f * p.morph;
    const float amount = 8.0f * p.timbre * p.timbre * (1.0f - 3.8f * modulator);
    synced.Render<true, true>(master, modulator, pulse_width, 0.0f, amount, phases, steps);
    free.Render<false, true>(master, modulator, pulse_width, 0.0f, amount, phases + steps,
                             steps);
    for (size_t i = 0; i < size; ++i) {
      const float* s = phases + 2 * i;
      const float* f = phases + steps + 2 * i;
      out[i] = 0.5f * (dsplib::CosineLookup(s[0]) + dsplib::CosineLookup(s[1]));
      aux[i] = 0.5f * (dsplib::CosineLookup(f[0]) + dsplib::CosineLookup(f[1]));
    }
  }

  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size) {
    do {
      const size_t pass = std::min(size, PhaseDistortionEngine::kMaxPass);
      Pass(p, out, aux, pass);
      out += pass;
      aux += pass;
      size -= pass;
    } while (size > 0);
  }
};

}  // namespace

// The engine against its oscillators and cosine lookups one at a time. Controls
// move every block through the whole ratio table, width and depth ranges,
// with pitches high enough to hit the frequency clamps; block sizes cover
// single samples, odd sizes and more than one pass.
TEST(PhaseDistortionEngine, MatchesScalarOscillatorsBitForBit) {
  const size_t sizes[] = {1, 2, 5, 12, 13, 24, 25, 61};
  for (float rate : {22050.0f, 48000.0f, 192000.0f})
    for (size_t size : sizes) {
      Rig<PhaseDistortionEngine> rig(rate);
      ScalarPhaseDistortion reference;
      reference.sample_rate = rate;
      std::vector<float> out(size), aux(size), expected_out(size), expected_aux(size);
      for (int b = 0; b < 300; ++b) {
        const float x = static_cast<float>(b);
        const auto p = Params(20.0f + 110.0f * x / 300.0f, 0.5f + 0.5f * std::sin(0.05f * x),
                              0.5f + 0.5f * std::sin(0.11f * x), 0.5f + 0.5f * std::cos(0.07f * x));
        rig.Render(p, out.data(), aux.data(), size);
        reference.Render(p, expected_out.data(), expected_aux.data(), size);
        for (size_t i = 0; i < size; ++i) {
          ASSERT_EQ(Bits(out[i]), Bits(expected_out[i]))
              << "rate " << rate << ", size " << size << ", block " << b << ", sample " << i;
          ASSERT_EQ(Bits(aux[i]), Bits(expected_aux[i]))
              << "rate " << rate << ", size " << size << ", block " << b << ", sample " << i;
        }
      }
    }
}
