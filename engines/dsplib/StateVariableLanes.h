#pragma once

#include "Float4.h"

namespace dsplib {

// StateVariableFilter::Process for four filters side by side, term for term,
// so that every lane gives the scalar filter's bits.
struct StateVariableLanes {
  Float4 lp, bp, hp;
};

inline StateVariableLanes ProcessLanes(Float4 x, Float4 g, Float4 r, Float4 h, Float4& s1,
                                       Float4& s2) {
  const Float4 hp = (x - r * s1 - g * s1 - s2) * h;
  const Float4 bp = g * hp + s1;
  s1 = g * hp + bp;
  const Float4 lp = g * bp + s2;
  s2 = g * bp + lp;
  return {lp, bp, hp};
}

}  // namespace dsplib
