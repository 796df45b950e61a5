/*
 * Checks that RenderVariableShapeLanes produces the same samples and end state as calling Render
 * on each oscillator by itself, bit for bit. Each lane has its own oscillator, controls and
 * buffer. Every case turns its LaneSetups into new control targets for each block using sine
 * sweeps. It then renders 120 blocks through both paths at each of several block sizes. After
 * every block it compares each sample, a guard slot just past the block, and all the oscillator
 * fields. A second test checks that a zero-length call changes neither the oscillator nor the
 * buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FloatBits.h"
#include "VariableShapeLanes.h"

using osc::VariableShapeLane;
using osc::VariableShapeOscillator;

namespace {

using enginetest::Bits;

// Fixed settings for one lane, from which ExpectLanesMatchRender builds each block's controls.
// start_master_phase goes to Init on both oscillators of the lane, so they start out equal.
struct LaneSetup {
  bool sync;
  float start_master_phase;
  // Targets per block: base + depth * sin(rate * block + offset).
  float mf, f, f_depth, pw, pw_depth, ws, ws_depth, fifth;
};

// output_phase picks one template instantiation for all lanes of a case, so a single case cannot
// mix phase and waveform output.
struct Case {
  const char* name;
  bool output_phase;
  std::vector<LaneSetup> lanes;
  // Odd state forced onto lane 0 before the first block (phase past a
  // whole cycle, high already set), or none.
  float forced_phase;
  // Applied only when forced_phase is nonzero, so a forced phase of zero means no forcing at all.
  bool forced_high;
};

// Turns the runtime sync flag into Render's compile-time argument. It passes the lane's own
// control values, so the reference gets exactly what the lanes path got.
template <bool output_phase>
void RenderReference(VariableShapeOscillator& o, const VariableShapeLane& l, float* out,
                     size_t size) {
  if (l.sync) {
    o.Render<true, output_phase>(l.master_frequency, l.frequency, l.pulse_width, l.waveshape,
                                 l.fifth, out, size);
  } else {
    o.Render<false, output_phase>(l.master_frequency, l.frequency, l.pulse_width, l.waveshape,
                                  l.fifth, out, size);
  }
}

// Covers the smoothed control values as well as the phases. Those are where the next block ramps
// from, so a mismatch there would only show up as wrong samples a block later.
void ExpectSameState(const VariableShapeOscillator& a, const VariableShapeOscillator& b,
                     const std::string& where) {
  EXPECT_EQ(Bits(a.master_phase), Bits(b.master_phase)) << where;
  EXPECT_EQ(Bits(a.phase), Bits(b.phase)) << where;
  EXPECT_EQ(Bits(a.next_sample), Bits(b.next_sample)) << where;
  EXPECT_EQ(Bits(a.previous_pulse_width), Bits(b.previous_pulse_width)) << where;
  EXPECT_EQ(a.high, b.high) << where;
  EXPECT_EQ(Bits(a.master_frequency), Bits(b.master_frequency)) << where;
  EXPECT_EQ(Bits(a.frequency), Bits(b.frequency)) << where;
  EXPECT_EQ(Bits(a.pulse_width), Bits(b.pulse_width)) << where;
  EXPECT_EQ(Bits(a.waveshape), Bits(b.waveshape)) << where;
  EXPECT_EQ(Bits(a.fifth_control), Bits(b.fifth_control)) << where;
}

// Each lane against its own oscillator rendered alone: a lane that read
// another's controls or state, or wrote into another's buffer, fails.
template <bool output_phase>
void ExpectLanesMatchRender(const Case& c, size_t size) {
  const size_t count = c.lanes.size();
  // The fixed arrays of four mean a case may hold at most four lanes.
  VariableShapeOscillator lane_osc[4], reference[4];
  // Each buffer has one extra slot set to 7.0f; a check after each block catches any write past
  // size.
  std::vector<std::vector<float>> lane_out(count, std::vector<float>(size + 1, 7.0f));
  std::vector<float> expected(size + 1);
  for (size_t k = 0; k < count; ++k) {
    lane_osc[k].Init(c.lanes[k].start_master_phase);
    reference[k].Init(c.lanes[k].start_master_phase);
  }
  // Both copies get the same odd state, so they still start out identical.
  if (c.forced_phase != 0.0f) {
    lane_osc[0].phase = reference[0].phase = c.forced_phase;
    lane_osc[0].high = reference[0].high = c.forced_high;
  }
  for (int b = 0; b < 120; ++b) {
    const float x = static_cast<float>(b);
    VariableShapeLane lanes[4];
    for (size_t k = 0; k < count; ++k) {
      const LaneSetup& s = c.lanes[k];
      // Each lane is shifted 1.3 radians, so lanes get different controls in the same block; lane
      // 2, for example, is offset by 2.6.
      const float phase_offset = 1.3f * static_cast<float>(k);
      // Master frequency swings by 30% around mf, so 0.004 ranges from 0.0028 to 0.0052. fifth is
      // scaled between 0 and 1 by a cosine that has no lane offset.
      lanes[k] = {&lane_osc[k],
                  s.sync,
                  s.mf * (1.0f + 0.3f * std::sin(0.11f * x + phase_offset)),
                  s.f + s.f_depth * std::sin(0.07f * x + phase_offset),
                  s.pw + s.pw_depth * std::sin(0.5f * x + phase_offset),
                  s.ws + s.ws_depth * std::sin(0.3f * x + phase_offset),
                  s.fifth * (0.5f + 0.5f * std::cos(0.2f * x)),
                  lane_out[k].data()};
    }
    // The lanes are rendered first; the reference then reads its controls from the same lanes[k],
    // so both paths see identical targets.
    osc::RenderVariableShapeLanes<output_phase>(lanes, count, size);
    for (size_t k = 0; k < count; ++k) {
      // expected is reused for every lane and fully rewritten for each one.
      RenderReference<output_phase>(reference[k], lanes[k], expected.data(), size);
      const std::string where = std::string(c.name) + ", size " + std::to_string(size) +
                                ", block " + std::to_string(b) + ", lane " + std::to_string(k);
      for (size_t n = 0; n < size; ++n) {
        ASSERT_EQ(Bits(lane_out[k][n]), Bits(expected[n])) << where << ", sample " << n;
      }
      ASSERT_EQ(lane_out[k][size], 7.0f) << where << ": wrote past its block";
      // Run after every block, so state drift is caught in the block where it first appears.
      ExpectSameState(lane_osc[k], reference[k], where);
    }
  }
}

}  // namespace

// Each case runs at block sizes from 1 up to 48, including odd sizes such as 3 and 7.
TEST(VariableShapeLanes, EveryLaneMatchesItsOscillatorRenderedAlone) {
  const Case cases[] = {
      // The virtual analog engine's three synced slaves, pulse to triangle.
      {"three synced",
       false,
       {{true, 0.0f, 0.004f, 0.013f, 0.01f, 0.6f, 0.35f, 0.5f, 0.5f, 0.0f},
        {true, 0.25f, 0.0043f, 0.021f, 0.015f, 0.7f, 0.25f, 0.3f, 0.3f, 0.0f},
        {true, 0.0f, 0.004f, 0.009f, 0.006f, 0.2f, 0.18f, 1.0f, 0.0f, 0.0f}},
       0.0f,
       false},
      // Phase distortion: synced and free phase outputs at high rates.
      {"phase pair",
       true,
       {{true, 0.0f, 0.05f, 0.12f, 0.12f, 0.74f, 0.24f, 0.0f, 0.0f, 4.0f},
        {false, 0.0f, 0.05f, 0.12f, 0.12f, 0.74f, 0.24f, 0.0f, 0.0f, 4.0f}},
       0.0f,
       false},
      // Two free oscillators with nothing on the master, one past the
      // frequency clamp, one crawling at a sub-audio rate.
      {"free pair",
       false,
       {{false, 0.0f, 0.0f, 0.2f, 0.1f, 0.5f, 0.45f, 0.75f, 0.25f, 0.0f},
        {false, 0.0f, 0.0f, 0.0004f, 0.0003f, 0.5f, 0.49f, 1.0f, 0.0f, 0.0f}},
       0.0f,
       false},
      // All four lanes in use, synced and free mixed.
      {"four mixed",
       true,
       {{false, 0.0f, 0.003f, 0.01f, 0.008f, 0.5f, 0.4f, 0.2f, 0.2f, 1.0f},
        {true, 0.7f, 0.03f, 0.05f, 0.04f, 0.3f, 0.2f, 0.8f, 0.2f, 2.0f},
        {true, 0.1f, 0.2f, 0.1f, 0.2f, 0.9f, 0.1f, 0.5f, 0.5f, 0.5f},
        {false, 0.9f, 0.24f, 0.03f, 0.02f, 0.1f, 0.05f, 0.0f, 0.0f, 3.0f}},
       0.0f,
       false},
      // Lane 0 starts past a whole cycle: the wrap lands beyond its width
      // point and Render goes round its loop again.
      {"odd phase",
       false,
       {{true, 0.0f, 0.004f, 0.013f, 0.0f, 0.4f, 0.0f, 0.5f, 0.0f, 0.0f},
        {true, 0.2f, 0.005f, 0.03f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}},
       3.2f,
       true},
      {"odd phase, free",
       true,
       {{false, 0.0f, 0.004f, 0.013f, 0.0f, 0.4f, 0.0f, 0.5f, 0.0f, 1.0f},
        {true, 0.2f, 0.005f, 0.03f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 1.0f},
        {false, 0.0f, 0.002f, 0.3f, 0.0f, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f}},
       1.7f,
       false},
  };
  for (const Case& c : cases) {
    for (size_t size :
         {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{12}, size_t{24}, size_t{48}}) {
      if (c.output_phase) {
        ExpectLanesMatchRender<true>(c, size);
      } else {
        ExpectLanesMatchRender<false>(c, size);
      }
    }
  }
}

// Even with sync and phase output switched on, a size of zero must leave every field as it was and
// not touch the output.
TEST(VariableShapeLanes, SizeZeroChangesNothing) {
  VariableShapeOscillator o;
  o.Init(0.3f);
  o.phase = 0.4f;
  const VariableShapeOscillator before = o;
  float out = 5.0f;
  // Fields in order: oscillator, sync, master frequency, frequency, pulse width, waveshape, fifth,
  // output.
  const VariableShapeLane lane{&o, true, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, &out};
  osc::RenderVariableShapeLanes<true>(&lane, 1, 0);
  ExpectSameState(o, before, "size 0");
  EXPECT_EQ(out, 5.0f);
}
