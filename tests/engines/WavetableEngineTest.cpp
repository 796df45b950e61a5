#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "WavetableEngine.h"
#include "WavetableWaves.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"

using osc::WavetableEngine;

// The blend is differentiated as a whole, so a moving position adds its own
// slope, scaled by 1 / frequency: jumps of the controls at the lowest pitches
// (a fraction of a hertz) give transients of a few hundred. Musical notes
// stay near full scale (see MusicalRangeStaysNearFullScale).
QUORVEX_STANDARD_ENGINE_TESTS(WavetableEngine, 400.0f)

namespace {

using Rig = enginetest::Rig<WavetableEngine>;
using enginetest::Params;
using enginetest::RenderBlocks;

int16_t WaveSample(int wave, int n) { return osc::wav_integrated_waves[wave * 132 + n]; }

// A user block whose map is given and whose user wave k holds built-in wave
// (k * 7 + 3) mod 192, so each user wave is recognisable.
std::vector<uint8_t> UserBlock(const std::vector<uint8_t>& map) {
  std::vector<uint8_t> block(WavetableEngine::kUserDataSize, 0);
  std::memcpy(block.data(), map.data(), map.size());
  for (int k = 0; k < 15; ++k)
    std::memcpy(block.data() + 64 + 264 * k, osc::BuiltInWave((k * 7 + 3) % 192), 264);
  // The partial sixteenth wave: samples the engine must never play.
  for (int n = 0; n < 36; ++n) {
    const int16_t v = static_cast<int16_t>(n % 2 ? 30000 : -30000);
    std::memcpy(block.data() + 4024 + 2 * n, &v, 2);
  }
  return block;
}

std::vector<uint8_t> MapOf(uint8_t value) { return std::vector<uint8_t>(64, value); }

std::vector<uint8_t> IdentityMap() {
  std::vector<uint8_t> map(64);
  for (int i = 0; i < 64; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  return map;
}

const uint8_t* Bytes(int wave) { return reinterpret_cast<const uint8_t*>(osc::BuiltInWave(wave)); }

// Settles the smoothing and the filtered position on fixed controls.
enginetest::Rendered Settle(Rig& rig, const osc::EngineParameters& p, int measured_blocks) {
  RenderBlocks(rig, p, 800);
  return RenderBlocks(rig, p, measured_blocks);
}

}  // namespace

TEST(WavetableWaves, EveryWaveIsAZeroMeanRunningSumWithPeakStep1024) {
  for (int w = 0; w < osc::kNumBuiltInWaves; ++w) {
    int largest = 0;
    double mean = 0.0;
    for (int n = 0; n < 128; ++n) {
      const int step = WaveSample(w, (n + 1) % 128) - WaveSample(w, n);
      largest = std::max(largest, std::abs(step));
      mean += WaveSample(w, n) / 128.0;
    }
    EXPECT_EQ(largest, 1024) << "wave " << w;
    EXPECT_LE(std::fabs(mean), 0.5) << "wave " << w;
    for (int n = 0; n < 4; ++n)
      EXPECT_EQ(WaveSample(w, 128 + n), WaveSample(w, n)) << "guard of wave " << w;
  }
}

TEST(WavetableWaves, FirstEightWavesAreSinesOfHarmonicsOneToEight) {
  for (int h = 1; h <= 8; ++h) {
    double peak = 0.0;
    for (int n = 0; n < 128; ++n) peak = std::max(peak, std::fabs(std::sin(2.0 * M_PI * h * n / 128.0)));
    for (int n = 0; n < 128; ++n) {
      const int step = WaveSample(h - 1, n) - WaveSample(h - 1, (n + 127) % 128);
      EXPECT_NEAR(step, 1024.0 * std::sin(2.0 * M_PI * h * n / 128.0) / peak, 1.0)
          << "harmonic " << h << " sample " << n;
    }
  }
}

TEST(WavetableEngine, BankThreeWithoutUserDataIsAFixedPick) {
  Rig rig;
  const int known[][2] = {{0, 0}, {1, 101}, {2, 10}, {3, 111}, {63, (101 * 63) % 192}};
  for (const auto& k : known)
    EXPECT_EQ(rig.engine.slot_wave(192 + k[0]), Bytes(k[1])) << "slot " << 192 + k[0];
  for (int s = 0; s < 192; ++s) ASSERT_EQ(rig.engine.slot_wave(s), Bytes(s)) << s;
}

TEST(WavetableEngine, WaveMapSelectsBuiltInAndUserWaves) {
  struct Case { uint8_t map; int offset; };  // offset < 0: built-in wave -offset - 1
  const Case cases[] = {
      {0, -1}, {191, -192}, {192, 64}, {193, 64 + 264}, {206, 64 + 14 * 264},
      // No whole sixteenth wave fits the block: its map values play wave 14.
      {207, 64 + 14 * 264}, {255, 64 + 14 * 264},
  };
  for (const auto& c : cases) {
    const auto block = UserBlock(MapOf(c.map));
    const uint8_t* expected = c.offset < 0 ? Bytes(-c.offset - 1) : block.data() + c.offset;
    EXPECT_EQ(WavetableEngine::MappedWave(block.data(), c.map), expected) << int(c.map);
    Rig rig(48000.0f, block.data());
    EXPECT_EQ(rig.engine.slot_wave(255), expected) << int(c.map);
  }
}

TEST(WavetableEngine, IdentityMapMakesBankThreeEqualBankZero) {
  const auto block = UserBlock(IdentityMap());
  Rig user(48000.0f, block.data());
  for (int i = 0; i < 64; ++i) EXPECT_EQ(user.engine.slot_wave(192 + i), user.engine.slot_wave(i));

  // Harmonics 3.5 / 6.9999 sits on bank 3 alone (half quantised); harmonics
  // 0 on bank 0. At whole and half positions quantisation moves nothing, so
  // once the positions have settled both play the same blend.
  const float harmonics_bank3 = 3.5f / 6.9999f;
  for (float x : {0.0f, 2.5f, 6.0f}) {
    const float timbre = x / 6.9999f;
    const float morph = 4.0f / 6.9999f;
    Rig bank0(48000.0f, block.data());
    Rig bank3(48000.0f, block.data());
    const auto a = Settle(bank0, Params(45.0f, timbre, morph, 0.0f), 50);
    const auto b = Settle(bank3, Params(45.0f, timbre, morph, harmonics_bank3), 50);
    EXPECT_TRUE(bank3.engine.z_filtered() >= 3.0f && bank3.engine.z_filtered() < 4.0f);
    for (size_t i = 0; i < a.out.size(); ++i)
      ASSERT_NEAR(a.out[i], b.out[i], 2e-3f) << "x " << x << " sample " << i;
  }
}

TEST(WavetableEngine, SineRowPlaysHarmonicsOfTheNote) {
  // Harmonics 0: bank 0 alone; morph 0: the row of sines. Timbre k / 6.9999
  // settles on wave k (harmonic k + 1); the fundamental comes out at 0.95.
  for (int k : {0, 2, 7}) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
      Rig rig(rate);
      const auto r = Settle(rig, Params(36.0f, static_cast<float>(k) / 6.9999f, 0.0f, 0.0f),
                            static_cast<int>(rate) / 12);
      const double f = dsplib::NoteToCyclesPerSample(36.0f, rate) * rate;
      EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.out, rate), (k + 1) * f, 0.01 * f)
          << "wave " << k << " at " << rate;
      if (k != 0) continue;
      float peak = 0.0f;
      for (float v : r.out) peak = std::max(peak, std::fabs(v));
      EXPECT_NEAR(peak, 0.95f, 0.01f) << "at " << rate;
    }
  }
}

TEST(WavetableEngine, FullHarmonicsQuantisesBackOnBankZero) {
  // At harmonics 1 the position steps: timbre 2.3 / 6.9999 plays wave 2
  // alone (harmonic 3), where bank 0 without quantisation would blend waves
  // 2 and 3.
  Rig quantised;
  const auto r = Settle(quantised, Params(36.0f, 2.3f / 6.9999f, 0.0f, 1.0f), 4000);
  EXPECT_NEAR(quantised.engine.x_filtered(), 2.0f, 1e-4f);
  EXPECT_GE(quantised.engine.z_filtered(), 6.9998f);
  const double f = dsplib::NoteToCyclesPerSample(36.0f, 48000.0f) * 48000.0;
  EXPECT_NEAR(quorvextest::zeroCrossingFrequency(r.out, 48000.0), 3.0 * f, 0.01 * f);
  float peak = 0.0f;
  for (float v : r.out) peak = std::max(peak, std::fabs(v));
  EXPECT_NEAR(peak, 0.95f, 0.01f);
}

TEST(WavetableEngine, FullControlsReachTheCubesEdgeWithoutLeavingIt) {
  // Timbre, morph and harmonics at 1 with full quantisation drive every
  // filtered position to 7.0; the cell must stay 6.
  Rig rig;
  const auto r = Settle(rig, Params(50.0f, 1.0f, 1.0f, 1.0f), 100);
  EXPECT_GE(rig.engine.x_filtered(), 6.9999f);
  EXPECT_GE(rig.engine.y_filtered(), 6.9999f);
  for (float v : r.out) ASSERT_TRUE(std::isfinite(v));
  // Slot 63 (bank 0, row 7, column 7) alone: the brightest buzz wave.
  EXPECT_GT(enginetest::Rms(r.out.data(), r.out.size()), 0.05f);
}

TEST(WavetableEngine, AuxIsMainInThirtySecondSteps) {
  Rig rig;
  const auto r = Settle(rig, Params(57.0f, 0.4f, 0.7f, 0.3f), 100);
  for (size_t i = 0; i < r.out.size(); ++i) {
    const float k = r.aux[i] * 32.0f;
    ASSERT_EQ(k, std::trunc(k));
    ASSERT_EQ(k, std::trunc(r.out[i] * 32.0f)) << i;
  }
}

TEST(WavetableEngine, SizeZeroRenderMovesOnlyTheBlockSmoothing) {
  Rig rig;
  RenderBlocks(rig, Params(60.0f, 0.2f, 0.2f, 0.2f), 10);
  const auto& e = rig.engine;
  const float phase = e.phase(), x = e.x_filtered(), frequency = e.ramp_frequency();
  const float xs = e.x_smoothed();
  bool flag = false;
  rig.engine.Render(Params(72.0f, 0.9f, 0.9f, 0.9f), nullptr, nullptr, 0, &flag);
  EXPECT_EQ(e.phase(), phase);
  EXPECT_EQ(e.x_filtered(), x);
  EXPECT_EQ(e.ramp_frequency(), frequency);
  EXPECT_NEAR(e.x_smoothed(), xs + (0.9f * 6.9999f - xs) * 0.2f, 1e-6f);
}

TEST(WavetableEngine, SampleRateChangeRestarts) {
  Rig rig;
  RenderBlocks(rig, Params(60.0f, 0.5f, 0.5f, 0.5f), 20);
  rig.engine.SetSampleRate(96000.0f);
  EXPECT_EQ(rig.engine.phase(), 0.0f);
  EXPECT_EQ(rig.engine.x_smoothed(), 0.0f);
  EXPECT_FLOAT_EQ(rig.engine.ramp_frequency(), 0.00114888896f * 0.5f);
}

TEST(WavetableEngine, ExtremeRatesStayFinite) {
  EXPECT_LE(enginetest::PeakAtExtremeRates<WavetableEngine>(), 400.0f);
}

// A note above a quarter of the rate (the top notes at 8 and 11.025 kHz)
// plays at a quarter of the rate, as in the other oscillators, and the phase
// stays within one cycle, so every read lies inside the wave; notes below the
// limit, and the top note at 44.1 kHz, keep their pitch. The sine wave makes
// the pitch countable. Both sample loops.
TEST(WavetableEngine, NotesAboveAQuarterOfTheRateStopThere) {
  struct Case {
    float rate, pitch;
    double hz;
  };
  const Case cases[] = {{8000.0f, 120.0f, 2000.0},  // 8,396 Hz asked
                        {8000.0f, 96.0f, 2000.0},   // 2,099 Hz asked
                        {8000.0f, 94.0f, enginetest::NoteHz(94.0)},
                        {11025.0f, 120.0f, 2756.25},
                        {11025.0f, 96.0f, enginetest::NoteHz(96.0)},
                        {44100.0f, 120.0f, enginetest::NoteHz(120.0)}};
  const std::pair<WavetableEngine::Loop, const char*> loops[] = {
      {WavetableEngine::Loop::kPlain, "plain loop"},
      {WavetableEngine::Loop::kEightLanes, "eight lanes"}};
  for (const auto& [loop, name] : loops) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << name << ", pitch " << c.pitch << " at " << c.rate);
      Rig rig(c.rate);
      rig.engine.set_loop(loop);
      const auto p = Params(c.pitch, 0.0f, 0.0f, 0.0f);
      std::vector<float> out;
      float block[12], aux[12];
      const int blocks = static_cast<int>(c.rate) / 12;
      for (int b = 0; b < 2 * blocks; ++b) {
        rig.Render(p, block, aux);
        ASSERT_GE(rig.engine.phase(), 0.0f) << "block " << b;
        ASSERT_LT(rig.engine.phase(), 1.0f) << "block " << b;
        if (b >= blocks) out.insert(out.end(), block, block + 12);
      }
      EXPECT_NEAR(quorvextest::zeroCrossingFrequency(out, c.rate), c.hz, 0.01 * c.hz);
    }
  }
}

TEST(WavetableEngine, SweepWithUserBankStaysFinite) {
  std::vector<uint8_t> map(64);
  for (int i = 0; i < 64; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(150 + i);
  const auto block = UserBlock(map);
  const auto r = enginetest::Sweep<WavetableEngine>(20, block.data());
  EXPECT_TRUE(r.finite) << r.worst;
  EXPECT_LE(r.peak, 400.0f);
}

TEST(WavetableEngine, MusicalRangeStaysNearFullScale) {
  // Notes from 65 Hz up, controls held or moving as a slow LFO would.
  struct Case { float pitch; bool moving; float limit; };
  const Case cases[] = {
      {36.0f, false, 1.1f}, {60.0f, false, 1.1f}, {96.0f, false, 1.1f}, {120.0f, false, 1.1f},
      {36.0f, true, 1.7f},  {60.0f, true, 1.2f},  {96.0f, true, 1.1f},
  };
  for (const auto& c : cases)
    for (float rate : {44100.0f, 48000.0f, 96000.0f})
      EXPECT_LE(enginetest::PeakAtNote<WavetableEngine>(rate, c.pitch, c.moving), c.limit)
          << "pitch " << c.pitch << (c.moving ? " moving" : " held") << " at " << rate;
}

// Under AddressSanitizer these read right up to the end of exact heap
// allocations: any read past a wave or the slot table is reported.
TEST(WavetableEngineBounds, UserBlockAtTheEndOfItsAllocationWithEveryMapValue) {
  for (int value = 0; value < 256; ++value) {
    const auto contents = UserBlock(MapOf(static_cast<uint8_t>(value)));
    std::unique_ptr<uint8_t[]> block(new uint8_t[WavetableEngine::kUserDataSize]);
    std::memcpy(block.get(), contents.data(), contents.size());
    Rig rig(48000.0f, block.get());
    float out[12], aux[12];
    // Bank 3 at every corner, and a sweep across the whole cube at a high
    // note so the phase visits every read position.
    for (float c : {0.0f, 0.5f, 1.0f}) {
      const auto p = Params(100.0f, c, 1.0f - c, 3.5f / 6.9999f);
      for (int b = 0; b < 60; ++b) rig.Render(p, out, aux);
    }
    for (int b = 0; b < 300; ++b) {
      const float u = static_cast<float>(b) / 299.0f;
      rig.Render(Params(100.0f + 0.1f * static_cast<float>(b % 7), u, u, u), out, aux);
    }
    for (float v : out) ASSERT_TRUE(std::isfinite(v)) << value;
  }
}

TEST(WavetableEngineBounds, PositionsAtTheEdgeKeepTheirCellInsideTheCube) {
  const float cases[][2] = {{0.0f, 0}, {-1e-6f, 0}, {3.5f, 3}, {6.9999f, 6}, {7.0f, 6}, {7.5f, 6}};
  for (const auto& c : cases)
    EXPECT_EQ(WavetableEngine::Cell(c[0]), static_cast<int>(c[1])) << c[0];
}

TEST(WavetableEngineBounds, SlotTableAtTheEndOfAnExactArena) {
  constexpr size_t kTable = WavetableEngine::kNumSlots * sizeof(const uint8_t*);
  std::unique_ptr<uint8_t[]> arena(new uint8_t[kTable]);
  dsplib::BufferAllocator allocator(arena.get(), kTable);
  WavetableEngine engine;
  engine.Init(&allocator);
  EXPECT_EQ(allocator.used(), kTable);
  EXPECT_EQ(allocator.free(), 0u);
  engine.LoadUserData(nullptr);
  engine.SetSampleRate(48000.0f);
  engine.Reset();
  float out[12], aux[12];
  bool flag = false;
  // Full timbre and morph with full quantisation put x and y at 7.0: on
  // banks 3 and 2 (harmonics 4.5 / 6.9999) the corner past them would be slot
  // 264, past the table.
  for (float harmonics : {4.5f / 6.9999f, 1.0f}) {
    for (int b = 0; b < 3000; ++b)
      engine.Render(Params(40.0f + static_cast<float>(b % 50), 1.0f, 1.0f, harmonics), out, aux,
                    12, &flag);
    EXPECT_GE(engine.x_filtered(), 6.9999f);
    EXPECT_GE(engine.y_filtered(), 6.9999f);
    for (float v : out) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(WavetableEngine, ArenaHoldsTheSlotTableOnly) {
  Rig rig;
  EXPECT_EQ(rig.allocator.used(), 2048u);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(rig.engine.slot_table()), rig.arena.bytes);
  for (int s = 0; s < 256; ++s) ASSERT_NE(rig.engine.slot_wave(s), nullptr) << s;
}

// The cube is read four waves at a time; every lane must hold the wave it
// stands for and round as the wave-by-wave blend does. User waves sit at odd
// addresses and at the end of their block, so the lanes see unaligned reads.
TEST(WavetableEngine, CubeReadMatchesTheWaveByWaveBlendBitForBit) {
  std::vector<uint8_t> map(64);
  for (int i = 0; i < 64; ++i)
    map[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 3 ? 192 + i % 15 : (5 * i) % 192);
  const auto contents = UserBlock(map);
  std::unique_ptr<uint8_t[]> block(new uint8_t[WavetableEngine::kUserDataSize + 1]);
  std::memcpy(block.get() + 1, contents.data(), contents.size());
  Rig rig(48000.0f, block.get() + 1);
  const uint8_t* const* waves = rig.engine.slot_table();
  const auto read = [](const uint8_t* wave, int n, float t) {
    float x[4];
    for (int k = 0; k < 4; ++k) {
      int16_t v;
      std::memcpy(&v, wave + 2 * (n + k), 2);
      x[k] = static_cast<float>(v);
    }
    return dsplib::HermiteFourPoint(x[0], x[1], x[2], x[3], t);
  };
  uint32_t seed = 12345u;
  const auto unit = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int trial = 0; trial < 20000; ++trial) {
    const int xi = trial % 7, yi = (trial / 7) % 7, zi = (trial / 49) % 7;
    const int banks[2] = {zi < 4 ? zi : 7 - zi, zi < 3 ? zi + 1 : 6 - zi};
    const int n = (trial * 37) % 128;
    const float t = unit(), xr = unit(), yr = unit(), zr = unit();
    float bank_value[2];
    for (int k = 0; k < 2; ++k) {
      const int base = banks[k] * 64 + yi * 8 + xi;
      const float v00 = read(waves[base], n, t), v01 = read(waves[base + 1], n, t);
      const float v10 = read(waves[base + 8], n, t), v11 = read(waves[base + 9], n, t);
      const float row0 = v00 + (v01 - v00) * xr;
      const float row1 = v10 + (v11 - v10) * xr;
      bank_value[k] = row0 + (row1 - row0) * yr;
    }
    const float expected = bank_value[0] + (bank_value[1] - bank_value[0]) * zr;
    const float got = WavetableEngine::ReadCube(waves, banks[0] * 64 + yi * 8 + xi,
                                                banks[1] * 64 + yi * 8 + xi, n, t, xr, yr, zr);
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof(float)), 0) << trial;
    // The same read in one eight-lane pass (ReadCube where there is none).
    const float wide = WavetableEngine::ReadCubeEightLanes(
        waves, banks[0] * 64 + yi * 8 + xi, banks[1] * 64 + yi * 8 + xi, n, t, xr, yr, zr);
    ASSERT_EQ(std::memcmp(&expected, &wide, sizeof(float)), 0) << "eight lanes, " << trial;
  }
}

// The output worked out piece by piece, four samples per vector, gives the
// bits of the one-sample form: block sizes 1, odd and longer than a piece,
// controls moving, extremes of pitch, 22.05-192 kHz, a user bank.
TEST(WavetableEngine, OutputByPiecesMatchesSampleBySampleBitForBit) {
  struct Case { float rate; size_t sizes[3]; float low_pitch, high_pitch; bool user; };
  const Case cases[] = {{48000.0f, {12, 12, 12}, 24.0f, 96.0f, false},
                        {22050.0f, {1, 7, 3}, -119.0f, 60.0f, false},
                        {44100.0f, {33, 5, 64}, 60.0f, 120.0f, true},
                        {96000.0f, {4, 13, 31}, 0.0f, 127.0f, false},
                        {192000.0f, {32, 1, 100}, 36.0f, 84.0f, true}};
  std::vector<uint8_t> map(64);
  for (int i = 0; i < 64; ++i) map[static_cast<size_t>(i)] = static_cast<uint8_t>(192 + i % 16);
  const auto contents = UserBlock(map);
  for (size_t index = 0; index < std::size(cases); ++index) {
    const Case& c = cases[index];
    const uint8_t* user = c.user ? contents.data() : nullptr;
    Rig pieces(c.rate, user), reference(c.rate, user);
    reference.engine.set_sample_by_sample(true);
    std::vector<float> out_a(128), aux_a(128), out_b(128), aux_b(128);
    for (int b = 0; b < 1500; ++b) {
      const size_t size = c.sizes[b % 3];
      const float x = static_cast<float>(b) / 1500.0f;
      const osc::EngineParameters p =
          Params(c.low_pitch + (c.high_pitch - c.low_pitch) * x, 0.5f + 0.6f * std::sin(13.0f * x),
                 0.5f + 0.6f * std::sin(29.0f * x), 0.5f + 0.5f * std::sin(7.0f * x));
      pieces.Render(p, out_a.data(), aux_a.data(), size);
      reference.Render(p, out_b.data(), aux_b.data(), size);
      ASSERT_EQ(std::memcmp(out_a.data(), out_b.data(), size * sizeof(float)), 0)
          << "case " << index << " block " << b;
      ASSERT_EQ(std::memcmp(aux_a.data(), aux_b.data(), size * sizeof(float)), 0)
          << "case " << index << " block " << b;
    }
  }
}
