#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "FloatBits.h"
#include "WavetableEngine.h"
#include "WavetableWaves.h"
#include "dsplib/ScopedFlushDenormals.h"

using osc::WavetableEngine;

namespace {

using Rig = enginetest::Rig<WavetableEngine>;
using enginetest::Bits;
using enginetest::Params;

// A user block whose user waves are built-in ones, with a map that mixes
// built-in and user waves, copied to an odd address so every user wave read
// is unaligned.
struct OddUserBlock {
  std::unique_ptr<uint8_t[]> bytes{new uint8_t[WavetableEngine::kUserDataSize + 1]};
  const uint8_t* data() const { return bytes.get() + 1; }
  OddUserBlock() {
    uint8_t* block = bytes.get() + 1;
    std::memset(block, 0, WavetableEngine::kUserDataSize);
    for (int i = 0; i < 64; ++i) block[i] = static_cast<uint8_t>(i % 3 ? 192 + i % 16 : (7 * i) % 192);
    for (int k = 0; k < 15; ++k)
      std::memcpy(block + 64 + 264 * k, osc::BuiltInWave((k * 11 + 5) % 192), 264);
  }
};

// Every state the loop carries, bit for bit.
void ExpectSameState(const WavetableEngine& a, const WavetableEngine& b, const char* what) {
  EXPECT_EQ(Bits(a.phase()), Bits(b.phase())) << what;
  EXPECT_EQ(Bits(a.x_filtered()), Bits(b.x_filtered())) << what;
  EXPECT_EQ(Bits(a.y_filtered()), Bits(b.y_filtered())) << what;
  EXPECT_EQ(Bits(a.z_filtered()), Bits(b.z_filtered())) << what;
  EXPECT_EQ(Bits(a.ramp_frequency()), Bits(b.ramp_frequency())) << what;
}

}  // namespace

// The eight-lane loop (the cube in one pass, controls and positions side by
// side in one vector) against the plain loop it replaces, also sample by
// sample: block sizes 1, odd and past a piece, pitches off both ends,
// controls moving past their range and held at the cube's edges, 8-192 kHz
// (top notes past a quarter of the rate at 8 and 11.025 kHz), user waves at
// odd addresses, with and without flush-to-zero. Without AVX it falls back
// to the plain loop, which is then compared with itself.
TEST(WavetableEngineLanes, EightLaneLoopMatchesThePlainLoopBitForBit) {
  struct Case {
    float rate;
    size_t sizes[3];
    float low_pitch, high_pitch;
    float reach;  // controls swing over 0.5 +- reach; 0: swept to 1 and held
    bool user;
  };
  const Case cases[] = {{48000.0f, {12, 12, 12}, 24.0f, 96.0f, 0.6f, false},
                        {22050.0f, {1, 7, 3}, -200.0f, 300.0f, 0.8f, true},
                        {44100.0f, {33, 5, 64}, 60.0f, 140.0f, 0.6f, true},
                        {96000.0f, {4, 13, 31}, 0.0f, 127.0f, 0.5f, false},
                        {192000.0f, {32, 1, 100}, 36.0f, 84.0f, 0.7f, true},
                        {48000.0f, {12, 0, 12}, 100.0f, 127.0f, 0.0f, false},
                        {8000.0f, {12, 7, 33}, 90.0f, 130.0f, 0.7f, true},
                        {11025.0f, {5, 12, 1}, 100.0f, 120.0f, 0.0f, false}};
  struct Path {
    WavetableEngine::Loop loop;
    bool sample_by_sample;
  };
  const Path paths[] = {{WavetableEngine::Loop::kPlain, false},
                        {WavetableEngine::Loop::kEightLanes, false},
                        {WavetableEngine::Loop::kEightLanes, true}};
  constexpr size_t kPaths = std::size(paths);
  const OddUserBlock block;
  for (bool flush : {false, true}) {
    dsplib::ScopedFlushDenormals scoped(flush);
    for (size_t index = 0; index < std::size(cases); ++index) {
      const Case& c = cases[index];
      const uint8_t* user = c.user ? block.data() : nullptr;
      std::vector<std::unique_ptr<Rig>> rigs;
      std::vector<float> out[kPaths], aux[kPaths];
      for (size_t k = 0; k < kPaths; ++k) {
        rigs.push_back(std::make_unique<Rig>(c.rate, user));
        rigs[k]->engine.set_loop(paths[k].loop);
        rigs[k]->engine.set_sample_by_sample(paths[k].sample_by_sample);
        out[k].resize(128);
        aux[k].resize(128);
      }
      for (int b = 0; b < 1500; ++b) {
        const size_t size = c.sizes[b % 3];
        const float x = static_cast<float>(b) / 1500.0f;
        const float pitch = c.low_pitch + (c.high_pitch - c.low_pitch) * x;
        const float held = std::min(x * 5.0f, 1.0f);
        const osc::EngineParameters p =
            c.reach == 0.0f ? Params(pitch, held, held, held)
                            : Params(pitch, 0.5f + c.reach * std::sin(13.0f * x),
                                     0.5f + c.reach * std::sin(29.0f * x),
                                     0.5f + c.reach * std::sin(7.0f * x));
        for (size_t k = 0; k < kPaths; ++k) rigs[k]->Render(p, out[k].data(), aux[k].data(), size);
        for (size_t k = 1; k < kPaths; ++k) {
          ASSERT_EQ(std::memcmp(out[0].data(), out[k].data(), size * sizeof(float)), 0)
              << "flush " << flush << " case " << index << " block " << b << " path " << k;
          ASSERT_EQ(std::memcmp(aux[0].data(), aux[k].data(), size * sizeof(float)), 0)
              << "flush " << flush << " case " << index << " block " << b << " path " << k;
        }
      }
      for (size_t k = 1; k < kPaths; ++k)
        ExpectSameState(rigs[0]->engine, rigs[k]->engine, "eight lanes");
    }
  }
}
