// The kernels written once over a lane type give, in every lane of four, the
// bits of their one-lane (float) form. The lane primitives they rest on
// (comparisons, selects, conversions, the sine table's reads) exist once per
// instruction set, so these tables run wherever the build has lanes: SSE2 on
// x86-64, NEON on arm64 (under qemu in CI), plain arrays in the scalar build.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "FloatBits.h"
#include "VariableShapeOscillator.h"
#include "dsplib/Interpolation.h"
#include "dsplib/LaneSelect.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Sine.h"

namespace {

using dsplib::Float4;
using enginetest::Bits;

// Each group of four inputs in lanes, lane k against the one-lane form of the
// same input.
template <class Four, class One>
void ExpectLanesMatch(const std::vector<float>& inputs, Four four, One one, const char* what) {
  std::vector<float> padded = inputs;
  while (padded.size() % 4 != 0) padded.push_back(padded.back());
  for (size_t i = 0; i < padded.size(); i += 4) {
    float lanes[4];
    four(Float4::Load(padded.data() + i)).Store(lanes);
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(Bits(lanes[k]), Bits(one(padded[i + k]))) << what << " at " << padded[i + k];
  }
}

// Phases inside and outside one cycle, negative ones on and off the whole
// numbers (they wrap by floor), signed zeros and the last float below 1.
const std::vector<float> kPhases = {
    0.0f,       -0.0f,       0.25f,        0.5f,        0.999999940f,  1.0f,    1.25f,
    7.75f,      -0.25f,      -1.0f,        -1.0e-9f,    -0.999999940f, -3.5f,   -1000.25f,
    12345.678f, 16777217.0f, -16777216.0f, 0.00195312f, 0.998046875f,  3.0e-39f};

TEST(LaneKernels, SineLookupsMatchTheScalarInEveryLane) {
  ExpectLanesMatch(
      kPhases, [](Float4 p) { return dsplib::SineLookupWrapped(p); },
      [](float p) { return dsplib::SineLookupWrapped(p); }, "SineLookupWrapped");
  ExpectLanesMatch(
      kPhases, [](Float4 p) { return dsplib::CosineLookup(p); },
      [](float p) { return dsplib::CosineLookup(p); }, "CosineLookup");
  std::vector<float> inside;
  for (float p : kPhases)
    if (p >= 0.0f && p < 1.0f) inside.push_back(p);
  ExpectLanesMatch(
      inside, [](Float4 p) { return dsplib::SineLookup(p); },
      [](float p) { return dsplib::SineLookup(p); }, "SineLookup");
}

TEST(LaneKernels, SineLookupKnownValues) {
  EXPECT_EQ(dsplib::SineLookup(0.25f), 1.0f);
  EXPECT_EQ(dsplib::CosineLookup(0.0f), 1.0f);
  EXPECT_EQ(dsplib::SineLookupWrapped(-0.75f), 1.0f);  // floor: -0.75 is 0.25
  EXPECT_EQ(dsplib::SineLookupWrapped(3.25f), 1.0f);
}

// Ties, signed zeros and NaN decide which operand a lane keeps: each lane
// keeps what std::min, std::max and the conditional operator keep.
TEST(LaneKernels, ComparisonsAndSelectsMatchTheScalarInEveryLane) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, nan, inf, -inf, 1.0e-40f};
  for (float b : values) {
    const Float4 b4 = Float4::Fill(b);
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Min(a, b4); },
        [&](float a) { return std::min(a, b); }, "Min");
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Max(a, b4); },
        [&](float a) { return std::max(a, b); }, "Max");
    const Float4 one = Float4::Fill(1.0f), zero = Float4::Fill(0.0f);
    const auto pick = [&](bool m) { return m ? 1.0f : 0.0f; };
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Select(dsplib::Less(a, b4), one, zero); },
        [&](float a) { return pick(dsplib::Less(a, b)); }, "Less");
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Select(dsplib::Greater(a, b4), one, zero); },
        [&](float a) { return pick(dsplib::Greater(a, b)); }, "Greater");
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Select(dsplib::GreaterEqual(a, b4), one, zero); },
        [&](float a) { return pick(dsplib::GreaterEqual(a, b)); }, "GreaterEqual");
    ExpectLanesMatch(
        values, [&](Float4 a) { return dsplib::Select(dsplib::NotEqual(a, b4), one, zero); },
        [&](float a) { return pick(dsplib::NotEqual(a, b)); }, "NotEqual");
    ExpectLanesMatch(
        values,
        [&](Float4 a) {
          const auto m = dsplib::Less(a, b4);
          const auto n = dsplib::GreaterEqual(a, zero);
          return dsplib::Select(dsplib::Or(dsplib::And(m, n), dsplib::AndNot(n, m)), one, zero);
        },
        [&](float a) {
          const bool m = a < b, n = a >= 0.0f;
          return pick((m && n) || (n && !m));
        },
        "And, AndNot, Or");
  }
  const std::vector<float> whole = {0.0f,    -0.0f,         0.5f,           -0.5f,        1.999f,
                                    -1.999f, 1.0e6f + 0.5f, -2147483520.0f, 2147483520.0f};
  ExpectLanesMatch(
      whole, [](Float4 a) { return dsplib::ToFloat(dsplib::TruncateToInt(a)); },
      [](float a) { return static_cast<float>(static_cast<int>(a)); }, "TruncateToInt");
  ExpectLanesMatch(
      values, [](Float4 a) { return dsplib::Abs(a); }, [](float a) { return std::fabs(a); }, "Abs");
  // No zero divisors: the sanitizer builds trap division by zero.
  const std::vector<float> divisors = {1.0f, -1.0f, 0.5f, 3.0f, nan, inf, -inf, 1.0e-30f};
  ExpectLanesMatch(
      divisors, [](Float4 a) { return dsplib::Divide(Float4::Fill(1.0f), a); },
      [](float a) { return 1.0f / a; }, "Divide");
}

TEST(LaneKernels, CorrectionsAndInterpolationMatchTheScalarInEveryLane) {
  const std::vector<float> t = {0.0f, 1.0e-7f, 0.1f, 0.25f, 0.5f, 0.7f, 0.999999940f};
  ExpectLanesMatch(
      t, [](Float4 x) { return dsplib::StepCorrectionCurrent(x); },
      [](float x) { return dsplib::StepCorrectionCurrent(x); }, "StepCorrectionCurrent");
  ExpectLanesMatch(
      t, [](Float4 x) { return dsplib::StepCorrectionFollowing(x); },
      [](float x) { return dsplib::StepCorrectionFollowing(x); }, "StepCorrectionFollowing");
  ExpectLanesMatch(
      t, [](Float4 x) { return dsplib::KinkCorrectionCurrent(x); },
      [](float x) { return dsplib::KinkCorrectionCurrent(x); }, "KinkCorrectionCurrent");
  ExpectLanesMatch(
      t, [](Float4 x) { return dsplib::KinkCorrectionFollowing(x); },
      [](float x) { return dsplib::KinkCorrectionFollowing(x); }, "KinkCorrectionFollowing");
  const float x0 = -1200.0f, x1 = 3.0f, x2 = 1024.0f, x3 = -7.5f;
  ExpectLanesMatch(
      t,
      [&](Float4 u) {
        return dsplib::HermiteFourPoint(Float4::Fill(x0), Float4::Fill(x1), Float4::Fill(x2),
                                        Float4::Fill(x3), u);
      },
      [&](float u) { return dsplib::HermiteFourPoint(x0, x1, x2, x3, u); }, "HermiteFourPoint");
}

// The variable-shape wave's formulas at a table of widths, shapes and
// phases: the side-by-side renders take them in four lanes, the oscillator's
// own step in one.
TEST(LaneKernels, VariableShapeFormulasMatchTheScalarInEveryLane) {
  using osc::VariableShape;
  const float widths[] = {0.02f, 0.3f, 0.5f, 0.95f};
  const float shapes[] = {0.0f, 0.25f, 0.5f, 0.5000001f, 0.75f, 1.0f};
  const std::vector<float> phases = {0.0f, 0.01f, 0.02f, 0.29f, 0.3f, 0.5f, 0.94f, 0.95f, 0.999f};
  for (float pw : widths)
    for (float ws : shapes) {
      const VariableShape<float> one(pw, ws);
      const VariableShape<Float4> four(Float4::Fill(pw), Float4::Fill(ws));
      ExpectLanesMatch(
          phases, [&](Float4 p) { return four.Naive(p); }, [&](float p) { return one.Naive(p); },
          "Naive");
      ExpectLanesMatch(
          phases, [&](Float4 f) { return four.SlopeJump(f); },
          [&](float f) { return one.SlopeJump(f); }, "SlopeJump");
      ExpectLanesMatch(
          phases,
          [&](Float4 m) {
            return osc::VariableShapeOutput<true, true>(m, Float4::Fill(pw), Float4::Fill(ws),
                                                        Float4::Fill(0.3f));
          },
          [&](float m) { return osc::VariableShapeOutput<true, true>(m, pw, ws, 0.3f); },
          "synced phase output");
      ExpectLanesMatch(
          phases,
          [&](Float4 m) {
            return osc::VariableShapeOutput<false, true>(m, Float4::Fill(pw), Float4::Fill(ws),
                                                         Float4::Fill(0.3f));
          },
          [&](float m) { return osc::VariableShapeOutput<false, true>(m, pw, ws, 0.3f); },
          "free phase output");
    }
}

}  // namespace

TEST(LaneKernels, ReportsThePathsBuilt) {
  // scripts/test.sh reads this line to check that each build runs the paths
  // it stands for.
  std::printf("kernels: %s\n", dsplib::KernelPaths());
  EXPECT_NE(dsplib::KernelPaths(), nullptr);
}
