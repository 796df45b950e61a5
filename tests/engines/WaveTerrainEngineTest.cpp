#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FloatBits.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "WaveTerrainEngine.h"
#include "WavetableWaves.h"
#include "dsplib/FastInverseSquareRoot.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

using osc::WaveTerrainEngine;

// Heights stay within about +-1.14 (terrain 0's peak); aux is a sine.
QUORVEX_STANDARD_ENGINE_TESTS(WaveTerrainEngine, 1.15f)

namespace {

using Rig = enginetest::Rig<WaveTerrainEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

// Height = column - row, so the bilinear read is exact: (gx - gy) / 128.
std::vector<uint8_t> SlopedGrid() {
  std::vector<uint8_t> grid(4096);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c)
      grid[static_cast<size_t>(64 * r + c)] = static_cast<uint8_t>(static_cast<int8_t>(c - r));
  return grid;
}

float Step(int wave, int n) {
  const int16_t* w = osc::BuiltInWave(wave);
  return static_cast<float>(w[n + 1] - w[n]) / 1024.0f;
}

// Morph that centres the orbit (offset 0).
constexpr float kCentre = 1.0f / 1.9f;

}  // namespace

TEST(WaveTerrainEngine, TerrainKnownAnswers) {
  const auto grid = SlopedGrid();
  struct Case { const char* name; float x, y; int k; float expected; float tolerance; };
  const Case cases[] = {
      {"terrain 0 vanishes at the centre", 0.0f, 0.0f, 0, 0.0f, 1e-6f},
      {"terrain 1 at the centre", 0.0f, 0.0f, 1, 0.0f, 1e-6f},
      {"terrain 2 on an axis", 0.7f, 0.0f, 2, 0.0f, 1e-6f},
      {"terrain 3 vanishes at the centre", 0.0f, 0.0f, 3, 0.0f, 1e-6f},
      // 0.159 / 0.17 + 0.477 / 0.35 cycles.
      {"terrain 4", -0.5f, 0.25f, 4,
       static_cast<float>(std::sin(2.0 * M_PI * (0.159 / 0.17 + 0.477 / 0.35))), 2e-4f},
      // x = -1 reads the first wave of the grid; y = -0.5 its sample 32.
      {"terrain 7 is waves 0..63", -1.0f, -0.5f, 7, Step(0, 32), 1e-6f},
      {"terrain 6 is waves 64..127", -1.0f, -0.5f, 6, Step(64, 32), 1e-6f},
      {"terrain 5 is waves 128..191", -1.0f, -0.5f, 5, Step(128, 32), 1e-6f},
      {"terrain 5 last column", 1.0f, -0.5f, 5, Step(191, 32), 1e-6f},
      {"terrain 8 centre", 0.0f, 0.0f, 8, 0.0f, 0.0f},
      {"terrain 8 corner", 1.0f, -1.0f, 8, 62.0f / 128.0f, 0.0f},
      {"terrain 8 between cells", 0.1f, -0.3f, 8, (1.1f * 31.0f - 0.7f * 31.0f) / 128.0f, 1e-6f},
      {"no terrain 9", 0.3f, 0.3f, 9, 0.0f, 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(WaveTerrainEngine::Terrain(c.x, c.y, c.k, grid.data()), c.expected, c.tolerance)
        << c.name;
  EXPECT_NEAR(Step(0, 32), std::sin(2.0 * M_PI * 33.0 / 128.0), 1e-3);
  EXPECT_EQ(WaveTerrainEngine::Terrain(0.2f, 0.4f, 8, nullptr), 0.0f);
}

TEST(WaveTerrainEngine, GridsHoldCoordinatesPastTheirEdge) {
  const auto grid = SlopedGrid();
  for (int k = 5; k <= 8; ++k)
    for (float edge : {1.0f, -1.0f}) {
      const float at_edge = WaveTerrainEngine::Terrain(edge, edge, k, grid.data());
      for (float past : {1.02f, 1.4f, 3.0f})
        EXPECT_EQ(WaveTerrainEngine::Terrain(edge * past, edge * past, k, grid.data()), at_edge)
            << "terrain " << k << " at " << edge * past;
    }
  // Formula terrains stay finite and bounded past the unit square too.
  for (int k = 0; k <= 4; ++k)
    for (float v : {-1.5f, -1.2f, 1.2f, 1.5f}) {
      const float t = WaveTerrainEngine::Terrain(v, -v, k, nullptr);
      EXPECT_TRUE(std::isfinite(t) && std::fabs(t) <= 1.15f) << "terrain " << k << " at " << v;
    }
}

TEST(WaveTerrainEngine, OrbitFollowsTheNoteAtEveryRate) {
  // Timbre 0 keeps the orbit small; on terrain 0 the height is then nearly
  // linear in x and y, a sine at the orbit's frequency.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    Rig rig(rate);
    RenderBlocks(rig, Params(69.0f, 0.0f, kCentre, 0.0f), 100);
    const auto r = RenderBlocks(rig, Params(69.0f, 0.0f, kCentre, 0.0f), static_cast<int>(rate) / 12);
    EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.out, rate), 441.17, 0.1) << rate;
  }
}

TEST(WaveTerrainEngine, ControlsSetRadiusOffsetAndTerrain) {
  struct Case { const char* name; float timbre, morph, harmonics; bool user;
                float radius; float offset; float position; };
  const float f = dsplib::NoteToCyclesPerSample(48.0f, 48000.0f);
  const float a = 1.0f - 8.0f * f;
  const Case cases[] = {
      {"timbre 0", 0.0f, 0.0f, 0.0f, false, 0.1f * (1.0f - 2.0f * f), -1.0f, 0.0f},
      {"timbre 1", 1.0f, 1.0f, 0.5f, false, (0.1f + 0.9f * a * (2.0f - a)) * (1.0f - 2.0f * f),
       0.9f, 0.525f * 6.9999f},
      {"full harmonics", 0.5f, kCentre, 1.0f, false,
       (0.1f + 0.45f * a * (2.0f - a)) * (1.0f - 2.0f * f), 0.0f, 6.9999f},
      {"just below full harmonics", 0.5f, 0.5f, 1.0f / 1.05f, false,
       (0.1f + 0.45f * a * (2.0f - a)) * (1.0f - 2.0f * f), -0.05f, 6.9999f},
      {"full harmonics with a user terrain", 0.5f, 0.5f, 1.0f, true,
       (0.1f + 0.45f * a * (2.0f - a)) * (1.0f - 2.0f * f), -0.05f, 7.9999f},
  };
  const auto grid = SlopedGrid();
  for (const auto& c : cases) {
    Rig rig(48000.0f, c.user ? grid.data() : nullptr);
    RenderBlocks(rig, Params(48.0f, c.timbre, c.morph, c.harmonics), 1);
    EXPECT_NEAR(rig.engine.radius(), c.radius, 1e-6f) << c.name;
    EXPECT_NEAR(rig.engine.offset(), c.offset, 1e-6f) << c.name;
    EXPECT_NEAR(rig.engine.terrain_position(), c.position, 1e-5f) << c.name;
  }
}

TEST(WaveTerrainEngine, MorphZeroCollapsesTheOrbitOntoTheLeftEdge) {
  // Offset -1: every point reads x = -1; on terrain 8 that is column 0,
  // whose height is -row.
  const auto grid = SlopedGrid();
  Rig rig(48000.0f, grid.data());
  const auto r = RenderBlocks(rig, Params(40.0f, 1.0f, 0.0f, 1.0f), 200);
  const float* orbit = rig.engine.orbit_buffer();
  for (size_t s = 0; s < 12; ++s) {
    const float y0 = orbit[24 + 2 * s], y1 = orbit[24 + 2 * s + 1];
    const float expected = (WaveTerrainEngine::Terrain(-1.0f, y0, 8, grid.data()) +
                            WaveTerrainEngine::Terrain(-1.0f, y1, 8, grid.data())) * 0.5f;
    // Terrain position 7.9999: 1e-4 of terrain 7 remains.
    EXPECT_NEAR(r.out[r.out.size() - 12 + s], expected, 2e-4f) << s;
  }
}

TEST(WaveTerrainEngine, CollapsedOrbitAtTheCentreIsSilent) {
  // At 8 kHz pitch 120 is above half the orbit rate: the radius ramps to 0,
  // and terrains 0 and 3 vanish at the centre, on out and aux.
  for (float harmonics : {0.0f, 3.0f / (1.05f * 6.9999f)}) {
    Rig rig(8000.0f);
    RenderBlocks(rig, Params(120.0f, 1.0f, kCentre, harmonics), 2);
    const auto r = RenderBlocks(rig, Params(120.0f, 1.0f, kCentre, harmonics), 4);
    EXPECT_EQ(rig.engine.radius(), 0.0f);
    for (size_t i = 0; i < r.out.size(); ++i) {
      EXPECT_NEAR(r.out[i], 0.0f, 1e-5f) << harmonics;
      EXPECT_NEAR(r.aux[i], 0.0f, 1e-4f) << harmonics;
    }
  }
}

TEST(WaveTerrainEngine, LongBlocksRenderInPasses) {
  EXPECT_TRUE(enginetest::LongBlockRendersAsChunks<WaveTerrainEngine>(
      Params(55.0f, 0.8f, 0.3f, 0.6f), WaveTerrainEngine::kMaxPass));
  EXPECT_TRUE(enginetest::SizeZeroRenderChangesNothing<WaveTerrainEngine>(
      Params(55.0f, 0.8f, 0.3f, 0.6f)));
}

TEST(WaveTerrainEngine, ExtremeRatesStayBounded) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<WaveTerrainEngine>(), 1.15f);
}

TEST(WaveTerrainEngine, ArenaHoldsTheOrbitBuffer) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 384u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.orbit_buffer()), rig.arena.bytes);
}

// Under AddressSanitizer: the orbit overshoots the unit square, and the grid
// reads must stay inside the user block (placed at the very end of an exact
// allocation) and inside the built-in waves (the last wave ends the table).
TEST(WaveTerrainEngineBounds, UserBlockAtTheEndOfItsAllocation) {
  const auto contents = SlopedGrid();
  std::unique_ptr<uint8_t[]> block(new uint8_t[4096]);
  std::memcpy(block.get(), contents.data(), 4096);
  for (int k = 5; k <= 8; ++k)
    for (float x : {-1.6f, -1.0f, 0.999f, 1.0f, 1.6f})
      for (float y : {-1.6f, -1.0f, 0.999f, 1.0f, 1.6f})
        ASSERT_TRUE(std::isfinite(WaveTerrainEngine::Terrain(x, y, k, block.get())));

  Rig rig(48000.0f, block.get());
  float out[12], aux[12];
  for (float harmonics : {1.0f, 6.5f / (1.05f * 7.9999f), 5.5f / (1.05f * 7.9999f)})
    for (float morph : {0.0f, kCentre, 1.0f})
      for (int b = 0; b < 400; ++b) {
        // A varying note keeps the orbit's amplitude drifting to its limits.
        rig.Render(Params(20.0f + static_cast<float>(b % 90), 1.0f, morph, harmonics), out, aux);
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.15f);
      }
}

namespace {

using enginetest::Bits;

// The orbit of one pass stepped alone, point by point, from the state the
// pass started from: the pass steps it between its terrain reads.
void ExpectScalarOrbit(const WaveTerrainEngine& engine, float x, float y, float coefficient,
                       float radius, const osc::EngineParameters& p, float rate, size_t size,
                       const char* name, int block) {
  const float f = dsplib::NoteToCyclesPerSample(p.pitch, rate);
  const float h = f * 0.5f;
  const float w = h < 0.25f ? 3.14159274f * h : 0.785398185f;
  float radius_target = 0.0f;
  if (h < 0.25f) {
    const float a = std::max(0.0f, 1.0f - 8.0f * f);
    radius_target = (0.1f + 0.9f * std::min(std::max(p.timbre, 0.0f), 1.0f) * a * (2.0f - a)) *
                    (1.0f - 2.0f * f);
  }
  const float m = x * x + y * y;
  if (m <= 0.5f || m >= 2.0f) {
    const float z = dsplib::FastInverseSquareRoot(m);
    x *= z;
    y *= z;
  }
  const size_t steps = 2 * size;
  dsplib::BlockRamp c(&coefficient, w * (2.0f - 0.32f * w * w), steps);
  dsplib::BlockRamp r(&radius, radius_target, steps);
  const float* orbit = engine.orbit_buffer();
  for (size_t k = 0; k < steps; ++k) {
    const float ck = c.Next();
    const float rk = r.Next();
    x = x + ck * y;
    y = y - ck * x;
    ASSERT_EQ(Bits(orbit[k]), Bits(rk * x))
        << name << ", size " << size << ", block " << block << ", step " << k;
    ASSERT_EQ(Bits(orbit[steps + k]), Bits(rk * y))
        << name << ", size " << size << ", block " << block << ", step " << k;
  }
  ASSERT_EQ(Bits(engine.orbit_x()), Bits(x)) << name << ", size " << size << ", block " << block;
  ASSERT_EQ(Bits(engine.orbit_y()), Bits(y)) << name << ", size " << size << ", block " << block;
}

// The terrain reads of one pass redone one point at a time through Terrain,
// from the orbit the pass left in its buffer and the ramps it started from.
void ExpectScalarSampling(Rig& rig, const osc::EngineParameters& p, float rate, size_t size,
                          const uint8_t* user, const char* name, int block) {
  float offset = rig.engine.offset();
  float position = rig.engine.terrain_position();
  const float x0 = rig.engine.orbit_x(), y0 = rig.engine.orbit_y();
  const float coefficient0 = rig.engine.coefficient(), radius0 = rig.engine.radius();
  float out[WaveTerrainEngine::kMaxPass], aux[WaveTerrainEngine::kMaxPass];
  rig.Render(p, out, aux, size);
  ExpectScalarOrbit(rig.engine, x0, y0, coefficient0, radius0, p, rate, size, name, block);
  const float* orbit_x = rig.engine.orbit_buffer();
  const float* orbit_y = orbit_x + 2 * size;
  const float morph = std::min(std::max(p.morph, 0.0f), 1.0f);
  const float harmonics = std::min(std::max(p.harmonics, 0.0f), 1.0f);
  dsplib::BlockRamp offsets(&offset, morph * 1.9f - 1.0f, size);
  dsplib::BlockRamp positions(&position, std::min(harmonics * 1.05f, 1.0f) *
                                             (user != nullptr ? 7.9999f : 6.9999f), size);
  for (size_t s = 0; s < size; ++s) {
    const float o = offsets.Next();
    const float t = positions.Next();
    const int i = static_cast<int>(t);
    const float u = t - static_cast<float>(i);
    float height[2];
    for (size_t j = 0; j < 2; ++j) {
      const float px = orbit_x[2 * s + j] * (1.0f - std::fabs(o)) + o;
      const float a = WaveTerrainEngine::Terrain(px, orbit_y[2 * s + j], i, user);
      const float b = WaveTerrainEngine::Terrain(px, orbit_y[2 * s + j], i + 1, user);
      height[j] = a + (b - a) * u;
    }
    const float phase = orbit_y[2 * s] + height[0] + orbit_y[2 * s + 1] + height[1];
    ASSERT_EQ(Bits(out[s]), Bits((height[0] + height[1]) * 0.5f))
        << name << ", size " << size << ", block " << block << ", sample " << s;
    ASSERT_EQ(Bits(aux[s]), Bits(dsplib::SineLookupWrapped(phase * 0.25f + 1.0f)))
        << name << ", size " << size << ", block " << block << ", sample " << s;
  }
}

}  // namespace

// Passes step the orbit and read the terrains several points at a time;
// every point and sample must keep the bits of doing it one by one. The
// sweep crosses every pair of terrains, with the orbit's offset and radius
// moving within each block.
TEST(WaveTerrainEngine, TerrainReadsMatchOnePointAtATime) {
  const auto grid = SlopedGrid();
  struct Case { const char* name; const uint8_t* user; float pitch; float rate; };
  const Case cases[] = {
      {"built-in terrains", nullptr, 48.0f, 48000.0f},
      {"with a user terrain", grid.data(), 60.0f, 48000.0f},
      {"high note, wide sweep", grid.data(), 100.0f, 44100.0f},
      {"low note", nullptr, 12.0f, 96000.0f},
      {"lowest rate", nullptr, 84.0f, 22050.0f},
      {"highest rate, user terrain", grid.data(), 36.0f, 192000.0f},
  };
  const size_t sizes[] = {1, 2, 3, 4, 5, 7, 12, 13, WaveTerrainEngine::kMaxPass};
  for (const auto& c : cases)
    for (size_t size : sizes) {
      Rig rig(c.rate, c.user);
      constexpr int kBlocks = 240;
      for (int b = 0; b < kBlocks; ++b) {
        const float x = static_cast<float>(b) / kBlocks;
        // Harmonics overshoots both ends so that clamping is crossed too.
        const auto p = Params(c.pitch + 5.0f * std::sin(0.3f * static_cast<float>(b)), x,
                              1.0f - 1.1f * x, -0.05f + 1.1f * x);
        ExpectScalarSampling(rig, p, c.rate, size, c.user, c.name, b);
        if (HasFatalFailure()) return;
      }
    }
}
