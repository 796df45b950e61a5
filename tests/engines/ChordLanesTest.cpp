// The four-lane oscillators of the chord and string machine engines against
// the one-oscillator renders they stand for, bit for bit: per case a sample
// rate, a block-size pattern (1 and odd lengths included), the notes of the
// four lanes and extremes of gain, scan and registration, with the controls
// moving from block to block. Every lane plays a different note, so a lane
// swapped with another would fail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "ChordWavetableOscillator.h"
#include "DivideDownOscillator.h"
#include "dsplib/Pitch.h"

using osc::ChordWavetableOscillator;
using osc::DivideDownOscillator;

namespace {

struct LaneCase {
  float rate;
  size_t sizes[4];     // repeating block sizes
  float pitch[4];      // lane notes
  float spread;        // semitones every note sweeps over the run
  float gain_lo, gain_hi;
  float scan_lo, scan_hi;  // beyond 0..1 is clamped
};

const LaneCase kCases[] = {
    {48000.0f, {12, 12, 12, 12}, {36.0f, 43.0f, 48.0f, 55.0f}, 12.0f, 0.0f, 0.25f, 0.0f, 1.0f},
    {22050.0f, {1, 7, 3, 17}, {24.0f, 60.0f, 72.0f, 84.0f}, 30.0f, 0.0f, 1.0f, -0.5f, 1.5f},
    {44100.0f, {5, 32, 1, 9}, {-30.0f, 0.0f, 12.0f, 120.0f}, 20.0f, 0.25f, 0.25f, 0.2f, 0.4f},
    {96000.0f, {4, 13, 31, 2}, {48.0f, 52.0f, 55.0f, 59.0f}, 48.0f, 0.0f, 0.5f, 0.0f, 1.0f},
    {192000.0f, {32, 1, 11, 6}, {90.0f, 100.0f, 110.0f, 127.0f}, 24.0f, 0.0f, 0.3f, 0.9f, 1.0f},
    {48000.0f, {3, 8, 0, 15}, {-119.0f, 100.0f, 105.0f, 108.0f}, 6.0f, 1e-6f, 2.0f, -1.0f, 2.0f},
};

constexpr int kBlocks = 2500;
constexpr size_t kMaxBlock = 32;

// Moving control k of 0..1 at block b (different speed per k).
float Sweep(int b, int k) {
  return 0.5f + 0.5f * std::sin(0.0037f * static_cast<float>(b) * static_cast<float>(k + 1));
}

float LaneFrequency(const LaneCase& c, int block, int k) {
  const float pitch = c.pitch[k] + c.spread * Sweep(block, k + 3);
  return dsplib::NoteToCyclesPerSample(pitch, c.rate);
}

// Lane outputs must differ, or a swap of two lanes would pass unseen.
void ExpectLanesDiffer(const std::vector<float>* lanes, int count, size_t index) {
  for (int j = 0; j < count; ++j)
    for (int k = j + 1; k < count; ++k)
      EXPECT_NE(std::memcmp(lanes[j].data(), lanes[k].data(), lanes[j].size() * sizeof(float)), 0)
          << "case " << index << " lanes " << j << " and " << k << " are alike";
}

}  // namespace

TEST(ChordLanes, WavetableFourAtOnceMatchOneByOneBitForBit) {
  for (size_t index = 0; index < std::size(kCases); ++index) {
    const LaneCase& c = kCases[index];
    ChordWavetableOscillator lanes[4], single[4];
    for (int k = 0; k < 4; ++k) {
      lanes[k].Init();
      single[k].Init();
    }
    // Lanes start from different states: lane k runs k blocks alone first.
    for (int k = 0; k < 4; ++k)
      for (int b = 0; b < k; ++b) {
        float scratch[kMaxBlock] = {};
        lanes[k].Render(LaneFrequency(c, b, k), 0.1f, 0.3f, scratch, 5);
        single[k].Render(LaneFrequency(c, b, k), 0.1f, 0.3f, scratch, 5);
      }
    std::vector<float> a[4], b[4];
    for (int block = 0; block < kBlocks; ++block) {
      const size_t size = c.sizes[block % 4];
      const float scan = c.scan_lo + (c.scan_hi - c.scan_lo) * Sweep(block, 0);
      float frequencies[4], amplitudes[4];
      for (int k = 0; k < 4; ++k) {
        frequencies[k] = LaneFrequency(c, block, k);
        amplitudes[k] = c.gain_lo + (c.gain_hi - c.gain_lo) * Sweep(block, k + 1);
      }
      // Outputs start non-zero, as they do when other slots added first.
      float out_a[4][kMaxBlock], out_b[4][kMaxBlock];
      for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < kMaxBlock; ++i)
          out_a[k][i] = out_b[k][i] = 0.01f * static_cast<float>(i);
      float* const outs[4] = {out_a[0], out_a[1], out_a[2], out_a[3]};
      ChordWavetableOscillator* const four[4] = {&lanes[0], &lanes[1], &lanes[2], &lanes[3]};
      ChordWavetableOscillator::RenderFour(four, frequencies, amplitudes, scan, outs, size);
      for (int k = 0; k < 4; ++k) {
        single[k].Render(frequencies[k], amplitudes[k], scan, out_b[k], size);
        a[k].insert(a[k].end(), out_a[k], out_a[k] + size);
        b[k].insert(b[k].end(), out_b[k], out_b[k] + size);
      }
    }
    for (int k = 0; k < 4; ++k) {
      ASSERT_EQ(a[k].size(), b[k].size());
      EXPECT_EQ(std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)), 0)
          << "case " << index << " lane " << k;
      const float got = lanes[k].phase(), want = single[k].phase();
      EXPECT_EQ(std::memcmp(&got, &want, sizeof(got)), 0) << "case " << index << " lane " << k;
    }
    ExpectLanesDiffer(a, 4, index);
  }
}

// Divide-down lanes into separate outputs and into two shared ones (the
// string machine's out, aux, out, aux).
TEST(ChordLanes, DivideDownFourAtOnceMatchOneByOneBitForBit) {
  for (const bool shared : {false, true}) {
    for (size_t index = 0; index < std::size(kCases); ++index) {
      const LaneCase& c = kCases[index];
      DivideDownOscillator lanes[4], single[4];
      for (int k = 0; k < 4; ++k) {
        lanes[k].Init();
        single[k].Init();
      }
      std::vector<float> a[4], b[4];
      for (int block = 0; block < kBlocks; ++block) {
        const size_t size = c.sizes[block % 4];
        float registration[DivideDownOscillator::kNumRegistrations];
        for (int j = 0; j < DivideDownOscillator::kNumRegistrations; ++j)
          registration[j] = c.scan_lo + (c.scan_hi - c.scan_lo) * Sweep(block, j + 2);
        float frequencies[4], gains[4];
        for (int k = 0; k < 4; ++k) {
          frequencies[k] = LaneFrequency(c, block, k);
          gains[k] = c.gain_lo + (c.gain_hi - c.gain_lo) * Sweep(block, k + 1);
        }
        float out_a[4][kMaxBlock], out_b[4][kMaxBlock];
        for (int k = 0; k < 4; ++k)
          for (size_t i = 0; i < kMaxBlock; ++i)
            out_a[k][i] = out_b[k][i] = 0.01f * static_cast<float>(i);
        float* const outs[4] = {out_a[0], out_a[1], out_a[shared ? 0 : 2], out_a[shared ? 1 : 3]};
        DivideDownOscillator::RenderFour(lanes, frequencies, gains, registration, outs, size);
        for (int k = 0; k < 4; ++k)
          single[k].Render(frequencies[k], gains[k], registration, out_b[shared ? k % 2 : k],
                           size);
        for (int k = 0; k < 4; ++k) {
          a[k].insert(a[k].end(), out_a[k], out_a[k] + size);
          b[k].insert(b[k].end(), out_b[k], out_b[k] + size);
        }
      }
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(float)), 0)
            << "case " << index << " output " << k << (shared ? " shared" : "");
        const float got[] = {lanes[k].master_phase(), lanes[k].master_frequency(),
                             lanes[k].amplitude(0), lanes[k].amplitude(1),
                             lanes[k].amplitude(2), lanes[k].amplitude(3)};
        const float want[] = {single[k].master_phase(), single[k].master_frequency(),
                              single[k].amplitude(0), single[k].amplitude(1),
                              single[k].amplitude(2), single[k].amplitude(3)};
        EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << "case " << index << " lane " << k;
      }
      ExpectLanesDiffer(a, shared ? 2 : 4, index);
    }
  }
}
