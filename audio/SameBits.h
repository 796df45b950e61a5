#pragma once

#include "dsplib/SameBits.h"

namespace tevra {

using dsplib::SameBits;

}  // namespace tevra
