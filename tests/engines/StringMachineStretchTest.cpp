/*
 * Checks that StringMachineEngine matches the per-sample reference bit for bit across sample
 * rates, block sizes and moving controls, and that the comparison would catch two taps exchanged.
 * Mismatches runs an engine and a reference in separate rigs with identical parameters per block
 * and counts the output words that differ on either channel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EngineHarness.h"
#include "StringMachineEngine.h"
#include "StringMachineReference.h"

namespace {

using osc::StringMachineEngine;
using enginetest::StringMachineReference;

struct Case {
  const char* name;
  float sample_rate;
  std::vector<size_t> block_sizes;  // cycled through
  size_t samples;
  float pitch_sweep;  // semitones over the run; controls sweep too
  bool controls_move;
};

// Renders both with the same moving controls; counts samples whose bits differ.
size_t Mismatches(const Case& c, bool swap_taps) {
  auto engine = std::make_unique<enginetest::Rig<StringMachineEngine>>(c.sample_rate);
  auto reference = std::make_unique<enginetest::Rig<StringMachineReference>>(c.sample_rate);
  reference->engine.swap_taps = swap_taps;
  // The buffers hold 512 floats, so no entry in block_sizes may exceed 512; the largest is 511.
  std::vector<float> out(512), aux(512), ref_out(512), ref_aux(512);
  size_t done = 0, mismatches = 0, block = 0;
  while (done < c.samples) {
    // Block sizes cycle through the list, and the last block is cut to what remains, so every run
    // renders exactly c.samples.
    const size_t size = std::min(c.block_sizes[block++ % c.block_sizes.size()], c.samples - done);
    // t is taken at each block's start, so the controls step once per block, from 0 toward 1 over
    // the run.
    const float t = static_cast<float>(done) / static_cast<float>(c.samples);
    osc::EngineParameters p;
    p.pitch = 36.0f + c.pitch_sweep * t;
    if (c.controls_move) {
      p.timbre = 0.5f + 0.6f * std::sin(7.0f * t);  // beyond 0..1 at the peaks
      p.morph = t;
      p.harmonics = 1.0f - t;
    }
    engine->Render(p, out.data(), aux.data(), size);
    reference->Render(p, ref_out.data(), ref_aux.data(), size);
    for (size_t i = 0; i < size; ++i) {
      // memcmp rather than ==, so a differing sign of zero or NaN payload also counts.
      mismatches += std::memcmp(&out[i], &ref_out[i], sizeof(float)) != 0;
      mismatches += std::memcmp(&aux[i], &ref_aux[i], sizeof(float)) != 0;
    }
    done += size;
  }
  return mismatches;
}

const Case kCases[] = {
    {"blocks of 12 at 48 kHz", 48000.0f, {12}, 20000, 24.0f, true},
    {"single samples at 44.1 kHz", 44100.0f, {1}, 3000, 12.0f, true},
    {"odd blocks at 22.05 kHz", 22050.0f, {7, 13, 1, 31}, 20000, 60.0f, true},
    {"long blocks at 192 kHz", 192000.0f, {511, 17, 256}, 20000, 48.0f, true},
    {"96 kHz, still controls", 96000.0f, {12, 5}, 20000, 0.0f, false},
    // Past the slow sine's wrap of the phase (about 63,800 samples).
    {"both phases wrap", 48000.0f, {64, 3}, 70000, 30.0f, true},
};

TEST(StringMachineEngine, StretchedTapDelaysMatchWorkingThemOutEverySampleBitForBit) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Mismatches(c, false), 0u);
  }
}

TEST(StringMachineEngine, BitCheckNoticesTwoTapsSwapped) {
  // In the first case, swapping must alter well over a thousand of the 40,000 compared words
  // (20,000 samples on two channels).
  EXPECT_GT(Mismatches(kCases[0], true), 1000u);
}

}  // namespace
