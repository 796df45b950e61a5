#pragma once

#include "Float4.h"
#include "StateVariableFilter.h"

namespace dsplib {

// StateVariableFilter::Process for four filters side by side.
using StateVariableLanes = StateVariableOutputs<Float4>;

inline StateVariableLanes ProcessLanes(Float4 x, Float4 g, Float4 r, Float4 h, Float4& s1,
                                       Float4& s2) {
  return StateVariableStep(x, g, r, h, s1, s2);
}

}  // namespace dsplib
