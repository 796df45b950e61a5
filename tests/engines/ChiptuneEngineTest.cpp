#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ChiptuneEngine.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "SteppedTriangleOscillator.h"
#include "SuperSquareOscillator.h"
#include "dsplib/Pitch.h"
#include "dsplib/ScopedFlushDenormals.h"

using osc::ChiptuneEngine;

// Five slots of 0.25 around a square of +-1 (its band-limited edges
// overshoot a little); the triangle stays within +-1.
QUORVEX_STANDARD_ENGINE_TESTS(ChiptuneEngine, 1.3f)
QUORVEX_FRESH_THREAD_DETERMINISM_TEST(ChiptuneEngine)

namespace {

using Rig = enginetest::Rig<ChiptuneEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

osc::EngineParameters Arp(float timbre, float harmonics, bool edge, float pitch = 60.0f) {
  auto p = Params(pitch, timbre, 0.5f, harmonics);
  p.trigger_flags = edge ? (osc::TriggerEdge | osc::TriggerGateHigh) : osc::TriggerGateHigh;
  return p;
}

osc::EngineParameters Free(float pitch, float timbre, float morph, float harmonics) {
  auto p = Params(pitch, timbre, morph, harmonics);
  p.trigger_flags = osc::TriggerFreeRunning;
  return p;
}

// Timbre for arpeggio pattern q (0..11): mode q / 3, range 2^(q mod 3).
float Pattern(int q) { return (static_cast<float>(q) + 0.5f) / 12.0f; }
float Chord(int c) { return (static_cast<float>(c) + 0.5f) / 11.22f; }

template <typename Oscillator, typename... Args>
std::vector<float> RenderOscillator(Oscillator& oscillator, int blocks, Args... args) {
  std::vector<float> x;
  float block[12];
  for (int b = 0; b < blocks; ++b) {
    oscillator.Render(args..., block, 12);
    x.insert(x.end(), block, block + 12);
  }
  return x;
}

double Mean(const std::vector<float>& x, size_t from) {
  double s = 0.0;
  for (size_t i = from; i < x.size(); ++i) s += x[i];
  return s / static_cast<double>(x.size() - from);
}

}  // namespace

TEST(SuperSquareOscillator, ShapeSetsTheSlaveRatioAndThePulse) {
  struct Case { float shape; float ratio; double mean; };
  const Case cases[] = {
      {0.5f, 1.0f, 0.0},
      // The slave reaches its upper half only in the last 2 % of the cycle.
      {0.0f, 0.51f, 2.0 * (1.0 - 0.5 / 0.51) - 1.0},
      {0.995f, 4.9204f, -9.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(osc::SuperSquareOscillator::SlaveRatio(c.shape), c.ratio, 1e-4f) << c.shape;
    if (c.mean < -2.0) continue;
    osc::SuperSquareOscillator square;
    square.Init();
    const float f = 1.0f / 48.0f;  // the measured span holds whole cycles
    const auto x = RenderOscillator(square, 400, f, c.shape);
    EXPECT_NEAR(Mean(x, 96), c.mean, 0.01) << c.shape;
    const std::vector<float> settled(x.begin() + 96, x.end());
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(settled, 1.0), f, 1e-5) << c.shape;
  }
}

TEST(SuperSquareOscillator, FrequenciesAreHeldAtAQuarter) {
  osc::SuperSquareOscillator square;
  square.Init();
  const auto x = RenderOscillator(square, 20, 0.4f, 0.995f);
  EXPECT_FLOAT_EQ(square.master_frequency(), 0.25f);
  EXPECT_FLOAT_EQ(square.slave_frequency(), 0.25f);
  for (float v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1.5f);
}

TEST(SteppedTriangleOscillator, StaircaseAtLowNotesTriangleAtHighNotes) {
  // Below 1/64 cycle per sample: sixteen levels k * 2/15 - 1, apart from the
  // samples next to a step.
  osc::SteppedTriangleOscillator low;
  low.Init();
  const auto x = RenderOscillator(low, 200, 0.001f);
  int on_level = 0;
  for (size_t i = 24; i < x.size(); ++i) {
    const float k = (x[i] + 1.0f) * 7.5f;
    if (std::fabs(k - std::round(k)) < 1e-4f) ++on_level;
  }
  EXPECT_GT(on_level, static_cast<int>(0.9 * static_cast<double>(x.size() - 24)));

  // From 1/32 up: a plain triangle from -1 to 1 (its band-limited corners
  // fall between the samples).
  osc::SteppedTriangleOscillator high;
  high.Init();
  const auto y = RenderOscillator(high, 200, 0.04f);
  float lo = 1.0f, hi = -1.0f;
  for (size_t i = 48; i < y.size(); ++i) {
    lo = std::min(lo, y[i]);
    hi = std::max(hi, y[i]);
  }
  EXPECT_NEAR(lo, -1.0f, 0.1f);
  EXPECT_NEAR(hi, 1.0f, 0.1f);
  EXPECT_NEAR(quorvextest::zeroCrossingFrequency(std::vector<float>(y.begin() + 48, y.end()), 1.0),
              0.04, 1e-4);

  osc::SteppedTriangleOscillator clamped;
  clamped.Init();
  RenderOscillator(clamped, 3, 0.4f);
  EXPECT_FLOAT_EQ(clamped.frequency(), 0.25f);
}

TEST(ChiptuneEngine, InvertedSlotsCancelTheDetunedUnison) {
  // Chord 0 at inversion 0: slots 0 and 1 hold the root and the root 0.01
  // semitone up, slots 2 and 3 the octave 0.01 semitone down and the octave.
  // With slots 1 and 3 inverted each pair cancels until the detuning drifts.
  Rig rig;
  const auto r = RenderBlocks(rig, Free(60.0f, 0.0f, 0.5f, 0.0f), 200);
  EXPECT_LT(enginetest::Rms(r.out.data(), r.out.size()), 0.05f);
  // Chord 10 (major) has no such pairs.
  Rig major;
  const auto m = RenderBlocks(major, Free(60.0f, 0.0f, 0.5f, 1.0f), 200);
  EXPECT_GT(enginetest::Rms(m.out.data(), m.out.size()), 0.2f);
}

TEST(ChiptuneEngine, TriangleSoundsAnOctaveBelowTheRoot) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig(rate);
    const auto p = Free(69.0f, 0.3f, 0.5f, 0.5f);
    RenderBlocks(rig, p, 50);
    const auto r = RenderBlocks(rig, p, static_cast<int>(rate) / 12);
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.aux, rate), 441.17 / 2.0, 0.05) << rate;
  }
}

TEST(ChiptuneEngine, ArpeggioPatterns) {
  struct Case {
    const char* name;
    int pattern, chord;
    std::vector<std::pair<int, int>> steps;  // (note, octave) after each edge
  };
  const Case cases[] = {
      {"up, major", 0, 10, {{1, 0}, {2, 0}, {0, 0}, {1, 0}}},
      {"up over two octaves", 1, 10, {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}, {0, 0}}},
      {"down, major", 3, 10, {{2, 0}, {1, 0}, {0, 0}, {2, 0}}},
      {"down over two octaves", 4, 10, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}, {2, 1}}},
      {"up and down, major", 6, 10, {{1, 0}, {2, 0}, {1, 0}, {0, 0}, {1, 0}, {2, 0}}},
      {"up and down, two octaves", 7, 4,
       {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}, {3, 0}}},
      {"single note stays", 0, 0, {{0, 0}, {0, 0}, {0, 0}}},
      {"single note steps octaves", 2, 0, {{0, 1}, {0, 2}, {0, 3}, {0, 0}}},
      {"single note up and down", 8, 0, {{0, 1}, {0, 2}, {0, 3}, {0, 2}, {0, 1}, {0, 0}, {0, 1}}},
  };
  for (const auto& c : cases) {
    Rig rig;
    for (size_t k = 0; k < c.steps.size(); ++k) {
      RenderBlocks(rig, Arp(Pattern(c.pattern), Chord(c.chord), true), 1);
      RenderBlocks(rig, Arp(Pattern(c.pattern), Chord(c.chord), false), 2);
      EXPECT_EQ(rig.engine.arpeggio_note(), c.steps[k].first) << c.name << " step " << k;
      EXPECT_EQ(rig.engine.arpeggio_octave(), c.steps[k].second) << c.name << " step " << k;
    }
  }
}

TEST(ChiptuneEngine, RandomArpeggioNeverRepeatsAStep) {
  for (int pattern : {9, 10, 11})
    for (int chord : {0, 1, 4, 10}) {
      if (chord == 0 && pattern == 9) continue;  // one note, one octave
      Rig rig;
      int previous_note = -1, previous_octave = -1;
      for (int k = 0; k < 300; ++k) {
        RenderBlocks(rig, Arp(Pattern(pattern), Chord(chord), true), 1);
        const int note = rig.engine.arpeggio_note(), octave = rig.engine.arpeggio_octave();
        ASSERT_FALSE(note == previous_note && octave == previous_octave)
            << "pattern " << pattern << " chord " << chord << " step " << k;
        ASSERT_LT(note, rig.engine.chords().note_count(chord));
        ASSERT_LT(octave, rig.engine.arpeggio_range());
        previous_note = note;
        previous_octave = octave;
      }
    }
}

TEST(ChiptuneEngine, UpAndDownSettlesFromAnyState) {
  // Pattern and chord change between steps, leaving the stored note or
  // octave outside the new ranges; every step lands inside them again.
  Rig rig;
  for (int k = 0; k < 2000; ++k) {
    const int pattern = (k * 7) % 12, chord = (k * 5) % 11;
    RenderBlocks(rig, Arp(Pattern(pattern), Chord(chord), true), 1);
    ASSERT_GE(rig.engine.arpeggio_note(), 0);
    ASSERT_LT(rig.engine.arpeggio_note(), rig.engine.chords().note_count(rig.engine.chords().chord()));
    ASSERT_GE(rig.engine.arpeggio_octave(), 0);
    ASSERT_LT(rig.engine.arpeggio_octave(), rig.engine.arpeggio_range());
  }
}

TEST(ChiptuneEngine, ArpeggioModeEnvelopesItself) {
  Rig rig;
  float out[12], aux[12];
  rig.Render(Arp(0.0f, 0.5f, true), out, aux);
  EXPECT_TRUE(rig.enveloped_flag);
  rig.Render(Free(60.0f, 0.0f, 0.5f, 0.5f), out, aux);
  EXPECT_FALSE(rig.enveloped_flag);
}

TEST(ChiptuneEngine, EnvelopeShapes) {
  // 2.0 leaves both outputs alone; a negative shape decays main at
  // 2^(5 |s|) x 2 |s| per second and leaves aux alone; a positive one also
  // pulls aux towards the envelope.
  struct Case { float shape; bool main_decays; bool aux_follows; };
  const Case cases[] = {{2.0f, false, false}, {-0.5f, true, false}, {0.5f, true, true}};
  for (const auto& c : cases) {
    Rig plain, shaped;
    shaped.engine.setChipEnvelope(c.shape);
    const auto a = RenderBlocks(plain, Arp(0.0f, 0.95f, true), 1);
    const auto b = RenderBlocks(shaped, Arp(0.0f, 0.95f, true), 1);
    const auto a2 = RenderBlocks(plain, Arp(0.0f, 0.95f, false), 400);
    const auto b2 = RenderBlocks(shaped, Arp(0.0f, 0.95f, false), 400);
    EXPECT_EQ(a2.out != b2.out, c.main_decays) << c.shape;
    EXPECT_EQ(a2.aux != b2.aux, c.aux_follows) << c.shape;
    if (c.main_decays) {
      const double d = 1.0 - (2.0 / 48000.0) * std::fabs(c.shape) * std::pow(2.0, 5.0 * std::fabs(c.shape));
      EXPECT_NEAR(shaped.engine.envelope(), std::pow(d, 401 * 12), 1e-3) << c.shape;
    }
  }
}

TEST(ChiptuneEngine, ExtremeEnvelopeShapesStayInsideTheirTable) {
  // The voice sends -1..1 or 2; anything else is held to a speed of 2, so
  // the pitch ratio is read inside its table and the decay stays positive.
  for (float shape : {-50.0f, -2.5f, 2.5f, 1e6f})
    for (float rate : {8000.0f, 22050.0f, 48000.0f}) {
      Rig rig(rate);
      rig.engine.setChipEnvelope(shape);
      float out[12], aux[12];
      for (int b = 0; b < 200; ++b) {
        rig.Render(Arp(0.3f, 0.5f, b % 20 == 0), out, aux);
        ASSERT_GE(rig.engine.envelope(), 0.0f) << shape << " at " << rate;
        for (size_t i = 0; i < 12; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::isfinite(aux[i]));
      }
    }
}

TEST(ChiptuneEngine, LongDecaysEndInZeros) {
  for (bool flush : {false, true}) {
    dsplib::ScopedFlushDenormals mode(flush);
    Rig rig;
    rig.engine.setChipEnvelope(-1.0f);
    RenderBlocks(rig, Arp(0.0f, 0.5f, true), 1);
    const auto r = RenderBlocks(rig, Arp(0.0f, 0.5f, false), 5000);
    EXPECT_EQ(rig.engine.envelope(), 0.0f);
    for (size_t i = r.out.size() - 120; i < r.out.size(); ++i) EXPECT_EQ(std::fabs(r.out[i]), 0.0f);
  }
}

TEST(ChiptuneEngine, ArenaHoldsTheChordTables) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 176u + 44u + 16u);
}

TEST(ChiptuneEngine, ExtremeRatesStayBounded) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<ChiptuneEngine>(), 1.3f);
  EXPECT_TRUE(enginetest::SizeZeroRenderChangesNothing<ChiptuneEngine>(Free(50.0f, 0.2f, 0.6f, 0.4f)));
}

// Four squares side by side give, lane by lane, the bits of four rendered one
// after another: different notes per lane (so resets and edges fall at
// different samples), the shape sweeping narrow pulse to synced formant,
// notes past the quarter-cycle hold, and block sizes of 0, 1, odd and past
// the four-sample steps.
TEST(SuperSquareOscillator, FourAtOnceMatchOneByOneBitForBit) {
  osc::SuperSquareOscillator lanes[4], single[4];
  for (int k = 0; k < 4; ++k) {
    lanes[k].Init();
    single[k].Init();
  }
  const size_t sizes[] = {12, 1, 7, 0, 24, 3, 5};
  for (int block = 0; block < 4000; ++block) {
    const size_t size = sizes[block % 7];
    const float x = static_cast<float>(block) / 4000.0f;
    const float shape = 0.5f + 0.5f * std::sin(37.0f * x);
    float frequencies[4];
    const float lane_ratio[4] = {1.0f, 1.26f, 1.5f, 2.03f};
    for (int k = 0; k < 4; ++k) frequencies[k] = 0.0004f * lane_ratio[k] * (1.0f + 400.0f * x * x);
    float a[4][24], b[4][24];
    float* const outs[4] = {a[0], a[1], a[2], a[3]};
    osc::SuperSquareOscillator::RenderFour(lanes, frequencies, shape, outs, size);
    for (int k = 0; k < 4; ++k) single[k].Render(frequencies[k], shape, b[k], size);
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(std::memcmp(a[k], b[k], size * sizeof(float)), 0) << "block " << block << " lane " << k;
  }
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(lanes[k].master_frequency(), single[k].master_frequency()) << k;
    EXPECT_EQ(lanes[k].slave_frequency(), single[k].slave_frequency()) << k;
  }
}

// The free-running engine with its squares four at a time plays the bits of
// the one-by-one path, across chords, inversions, shapes and the range of
// notes, at block sizes around the four-sample steps.
TEST(ChiptuneEngine, FourWideSquaresMatchOneByOneBitForBit) {
  for (size_t block : {size_t{12}, size_t{1}, size_t{5}, size_t{31}, size_t{32}}) {
    Rig wide, reference;
    reference.engine.set_one_by_one(true);
    std::vector<float> out_a(block), aux_a(block), out_b(block), aux_b(block);
    const int blocks = 6000 / static_cast<int>(block) + 200;
    for (int b = 0; b < blocks; ++b) {
      const float x = static_cast<float>(b) / static_cast<float>(blocks);
      osc::EngineParameters p = Params(12.0f + 115.0f * x, 0.5f + 0.5f * std::sin(23.0f * x),
                                       0.5f + 0.5f * std::sin(41.0f * x),
                                       0.5f + 0.5f * std::sin(7.0f * x));
      p.trigger_flags = osc::TriggerFreeRunning;
      wide.Render(p, out_a.data(), aux_a.data(), block);
      reference.Render(p, out_b.data(), aux_b.data(), block);
      ASSERT_EQ(std::memcmp(out_a.data(), out_b.data(), block * sizeof(float)), 0)
          << block << " block " << b;
      ASSERT_EQ(std::memcmp(aux_a.data(), aux_b.data(), block * sizeof(float)), 0)
          << block << " block " << b;
    }
  }
}

namespace {

// The square's loop as it was written before its edge search was skipped on
// quiet samples: every sample walks the full search.
struct WalkingSquare {
  float master = 0.0f, slave = 0.0f, next_sample = 0.0f, mf = 0.0f, sf = 0.01f;
  bool high = false;

  static void Step(float sign, float t, float& current, float& next) {
    const float u = 1.0f - t;
    current += sign * (0.5f * t * t);
    next += sign * (-0.5f * u * u);
  }
  void Edges(float s, float& current, float& next) {
    if (!high && slave >= 0.5f) {
      Step(1.0f, (slave - 0.5f) / s, current, next);
      high = true;
    }
    while (slave >= 1.0f) {
      slave -= 1.0f;
      Step(-1.0f, slave / s, current, next);
      if (slave < 0.5f) {
        high = false;
        break;
      }
      Step(1.0f, (slave - 0.5f) / s, current, next);
      if (slave < 1.0f) {
        high = true;
        break;
      }
    }
  }
  void Render(float frequency, float shape, float* out, size_t size) {
    if (size == 0) return;
    const float ratio = osc::SuperSquareOscillator::SlaveRatio(shape);
    const float ms = (std::min(frequency, 0.25f) - mf) / static_cast<float>(size);
    const float ss = (std::min(frequency * ratio, 0.25f) - sf) / static_cast<float>(size);
    float next = next_sample;
    for (size_t i = 0; i < size; ++i) {
      const float m = mf += ms;
      const float s = sf += ss;
      float current = next;
      next = 0.0f;
      master += m;
      if (master >= 1.0f) {
        master -= 1.0f;
        const float t = master / m;
        const float p = slave + (1.0f - t) * s;
        if ((p >= 1.0f ? p - 1.0f : p) >= 0.5f) Step(-1.0f, t, current, next);
        slave += s;
        if (p >= 1.0f || (p >= 0.5f && !high)) Edges(s, current, next);
        slave = t * s;
        high = false;
      } else {
        slave += s;
        Edges(s, current, next);
      }
      next += slave >= 0.5f ? 1.0f : 0.0f;
      out[i] = 2.0f * current - 1.0f;
    }
    next_sample = next;
  }
};

}  // namespace

// One square plays the bits of the full edge search on every sample: low and
// clamped notes, the shape's narrow, plain and synced ends held and sweeping,
// the frequency jumping between blocks, block sizes 1, odd and long.
TEST(SuperSquareOscillator, QuietSamplesSkipTheEdgeSearchBitForBit) {
  struct Case {
    float f_low, f_high, shape_low, shape_high;
  };
  const Case cases[] = {
      {0.0003f, 0.0003f, 0.5f, 0.5f},   {0.001f, 0.2f, 0.0f, 0.0f},
      {0.001f, 0.2f, 0.995f, 0.995f},   {0.0001f, 0.6f, 0.0f, 0.995f},
      {0.05f, 0.3f, 0.3f, 0.9f},        {0.24f, 0.26f, 0.995f, 0.0f},
  };
  const size_t sizes[] = {1, 12, 7, 0, 33, 3, 64};
  for (const Case& c : cases) {
    osc::SuperSquareOscillator square;
    square.Init();
    WalkingSquare reference;
    for (int block = 0; block < 3000; ++block) {
      const size_t size = sizes[block % 7];
      const float x = static_cast<float>(block % 500) / 500.0f;
      const float f = c.f_low + (c.f_high - c.f_low) * (block % 2 == 0 ? x : x * x);
      const float shape = c.shape_low + (c.shape_high - c.shape_low) * x;
      float a[64], b[64];
      square.Render(f, shape, a, size);
      reference.Render(f, shape, b, size);
      ASSERT_EQ(std::memcmp(a, b, size * sizeof(float)), 0)
          << "case " << (&c - cases) << " block " << block;
    }
  }
}
