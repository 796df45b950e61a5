/*
 * Turns each algorithm's six opcode bytes into a row of renderer calls. Compile walks the
 * operators in order, takes the longest run in which each operator only feeds the next, derives a
 * modulator code, and looks up a matching RenderOperators instance in renderers_. When none
 * matches, that operator is rendered alone. Only the entry at a run's first operator is written,
 * and the run's last operator supplies the output bus and the additive flag.
 */
#include "sixop/FmAlgorithms.h"

namespace osc {
namespace fm {

namespace {

// Opcode fields.
constexpr uint8_t kDestinationMask = 0x03;
constexpr uint8_t kAdditive = 0x04;
constexpr uint8_t kSourceShift = 4;
constexpr uint8_t kSourceMask = 0x03;
constexpr uint8_t kFeedbackSource = 0x40;
// A source of 3 is the feedback loop; 0 means unmodulated, and any other value names a bus.
constexpr int kSourceFeedback = 3;

inline int Destination(uint8_t opcode) { return opcode & kDestinationMask; }
inline int Source(uint8_t opcode) { return (opcode >> kSourceShift) & kSourceMask; }
inline bool IsAdditive(uint8_t opcode) { return (opcode & kAdditive) != 0; }
inline bool FeedsLoop(uint8_t opcode) { return (opcode & kFeedbackSource) != 0; }

}  // namespace

// Each byte holds the destination bus in bits 0-1, add-to-bus in bit 2, the source in bits 4-5,
// and in bit 6 whether this operator feeds the loop.
template <>
const uint8_t Algorithms<6>::opcodes_[32][6] = {
    {0x71, 0x11, 0x11, 0x14, 0x01, 0x14},
    {0x01, 0x11, 0x11, 0x14, 0x71, 0x14},
    {0x71, 0x11, 0x14, 0x01, 0x11, 0x14},
    {0x31, 0x11, 0x54, 0x01, 0x11, 0x14},
    {0x71, 0x14, 0x01, 0x14, 0x01, 0x14},
    {0x31, 0x54, 0x01, 0x14, 0x01, 0x14},
    {0x71, 0x11, 0x05, 0x14, 0x01, 0x14},
    {0x01, 0x11, 0x75, 0x14, 0x01, 0x14},
    {0x01, 0x11, 0x05, 0x14, 0x71, 0x14},
    {0x01, 0x05, 0x14, 0x71, 0x11, 0x14},
    {0x71, 0x05, 0x14, 0x01, 0x11, 0x14},
    {0x01, 0x05, 0x05, 0x14, 0x71, 0x14},
    {0x71, 0x05, 0x05, 0x14, 0x01, 0x14},
    {0x71, 0x05, 0x11, 0x14, 0x01, 0x14},
    {0x01, 0x05, 0x11, 0x14, 0x71, 0x14},
    {0x71, 0x11, 0x02, 0x25, 0x05, 0x14},
    {0x01, 0x11, 0x02, 0x25, 0x75, 0x14},
    {0x01, 0x11, 0x11, 0x75, 0x05, 0x14},
    {0x71, 0x14, 0x14, 0x01, 0x11, 0x14},
    {0x01, 0x05, 0x14, 0x71, 0x14, 0x14},
    {0x01, 0x14, 0x14, 0x71, 0x14, 0x14},
    {0x71, 0x14, 0x14, 0x14, 0x01, 0x14},
    {0x71, 0x14, 0x14, 0x01, 0x14, 0x04},
    {0x71, 0x14, 0x14, 0x14, 0x04, 0x04},
    {0x71, 0x14, 0x14, 0x04, 0x04, 0x04},
    {0x71, 0x05, 0x14, 0x01, 0x14, 0x04},
    {0x01, 0x05, 0x14, 0x71, 0x14, 0x04},
    {0x04, 0x71, 0x11, 0x14, 0x01, 0x14},
    {0x71, 0x14, 0x01, 0x14, 0x04, 0x04},
    {0x04, 0x71, 0x11, 0x14, 0x04, 0x04},
    {0x71, 0x14, 0x04, 0x04, 0x04, 0x04},
    {0x74, 0x04, 0x04, 0x04, 0x04, 0x04},
};

// These are the only run shapes Compile can emit; the null entry ends every search.
template <>
const Algorithms<6>::RendererSpecs Algorithms<6>::renderers_[] = {
    {1, -2, false, &RenderOperators<1, -2, false>},
    {1, -2, true, &RenderOperators<1, -2, true>},
    {1, -1, false, &RenderOperators<1, -1, false>},
    {1, -1, true, &RenderOperators<1, -1, true>},
    {1, 0, false, &RenderOperators<1, 0, false>},
    {1, 0, true, &RenderOperators<1, 0, true>},
    {3, 2, true, &RenderOperators<3, 2, true>},
    {2, 1, true, &RenderOperators<2, 1, true>},
    {0, 0, false, nullptr},
};

namespace {

RenderFn FindRenderer(int n, int modulator, bool additive) {
  // Linear scan up to the sentinel; returns nullptr unless all three fields match.
  for (const auto* r = Algorithms<6>::renderers_; r->render_fn != nullptr; ++r) {
    if (r->n == n && r->modulator == modulator && r->additive == additive) {
      return r->render_fn;
    }
  }
  return nullptr;
}

}  // namespace

template <>
void Algorithms<6>::Compile(int algorithm) {
  const uint8_t* o = opcodes_[algorithm];
  RenderCall* row = render_call_[algorithm];
  int i = 0;
  while (i < 6) {
    // Longest run of operators where each one only feeds the next.
    int n = 1;
    // If no break occurs, the run takes every operator left; at i = 5, n stays 1.
    if (i <= 4) {
      n = 6 - i;
      for (int k = 1; i + k <= 5; ++k) {
        const uint8_t previous = o[i + k - 1];
        const int source = Source(o[i + k]);
        if (IsAdditive(previous) || Destination(previous) != source) {
          // Breaking at k ends the run after k operators, unless the breaking operator reads the
          // bus the first one writes, in which case n becomes 1.
          n = source == Destination(o[i]) ? 1 : k;
          break;
        }
      }
    }

    int modulator = -1;
    const int source = Source(o[i]);
    if (source == kSourceFeedback) {
      // -3 marks a feedback input with no operator in the span feeding the loop; no entry in
      // renderers_ has -3, so such a run always falls back to a single operator.
      modulator = -3;
      const int span = n > 1 ? n : 1;
      for (int j = 0; j < span; ++j) {
        if (FeedsLoop(o[i + j])) modulator = j;
      }
    } else if (source != 0) {
      modulator = -2;
    }
    const bool additive = IsAdditive(o[i + n - 1]);

    // For example, row 3 {0x31, 0x11, 0x54, ...}: the run from 0 stops at additive 0x54 with n =
    // 3, and 0x54 feeds the loop, so modulator = 2 and additive is true, which matches {3, 2,
    // true}.
    RenderFn fn = FindRenderer(n, modulator, additive);
    if (fn != nullptr) {
      row[i] = {fn, n, source, Destination(o[i + n - 1]), modulator >= 0, additive};
      i += n;
      continue;
    }

    // No renderer for the whole run: render this operator alone.
    int single_modulator = -1;
    if (source == kSourceFeedback) {
      single_modulator = FeedsLoop(o[i]) ? 0 : -3;
    } else if (source != 0) {
      single_modulator = -2;
    }
    fn = FindRenderer(1, single_modulator, IsAdditive(o[i]));
    if (fn != nullptr) {
      row[i] = {fn, 1, source, Destination(o[i]), single_modulator >= 0, IsAdditive(o[i])};
    }
    // Moves past this operator whether or not a single renderer was found.
    i += 1;
  }
}

}  // namespace fm
}  // namespace osc
