#pragma once

// The side-by-side filters' eight-lane kernels use the engines' AVX check.
#include "dsplib/AvxSupport.h"

#if defined(DSPLIB_AVX_KERNELS)
#define TEVRA_AVX_KERNELS 1

namespace tevra {

using dsplib::kHasAvx;

}  // namespace tevra
#endif
