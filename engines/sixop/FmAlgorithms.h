#pragma once

#include <cstddef>
#include <cstdint>

#include "sixop/FmOperator.h"

namespace osc {
namespace fm {

typedef void (*RenderFn)(Operator* ops, const float* f, const float* a,
                         float* fb_state, int fb_amount, const float* modulation,
                         float* out, size_t size);

// The 32 operator wirings, each compiled once into a short list of renderer
// calls so that chains never touch a bus between their operators.
template <int num_operators>
class Algorithms {
 public:
  static constexpr int kNumAlgorithms = 32;

  struct RendererSpecs {
    int32_t n;
    int32_t modulator;
    bool additive;
    RenderFn render_fn;
  };

  struct RenderCall {
    RenderFn render_fn;
    int32_t n;
    int32_t input_index;
    int32_t output_index;
    // The call is a chain closed by the feedback loop (RenderOperators with
    // modulator n - 1): engines rendered together run these side by side.
    bool feedback;
    bool additive;
  };

  void Init() {
    for (int a = 0; a < kNumAlgorithms; ++a) Compile(a);
  }

  void Compile(int algorithm);

  const RenderCall& render_call(int algorithm, int op) const {
    return render_call_[algorithm & 31][op];
  }

  // A modulator writes to a bus other than the output bus.
  bool is_modulator(int algorithm, int op) const {
    return (opcodes_[algorithm & 31][op] & 3) != 0;
  }

  static const uint8_t opcodes_[kNumAlgorithms][num_operators];
  static const RendererSpecs renderers_[];

 private:
  RenderCall render_call_[kNumAlgorithms][num_operators] = {};
};

template <>
const uint8_t Algorithms<6>::opcodes_[32][6];
template <>
const Algorithms<6>::RendererSpecs Algorithms<6>::renderers_[];
template <>
void Algorithms<6>::Compile(int algorithm);

}  // namespace fm
}  // namespace osc
