#pragma once

// The engines take the lane comparisons and selects from dsplib by name.
#include "dsplib/LaneSelect.h"

namespace osc {

using dsplib::Abs;
using dsplib::And;
using dsplib::AndNot;
using dsplib::Any;
using dsplib::Differ;
using dsplib::Divide;
using dsplib::Greater;
using dsplib::GreaterEqual;
using dsplib::Less;
using dsplib::Mask4;
using dsplib::Max;
using dsplib::Min;
using dsplib::Or;
using dsplib::Select;
using dsplib::Sqrt;

}  // namespace osc
