#include <gtest/gtest.h>

#include "dsplib/ScopedFlushDenormals.h"

// The engines' flush-to-zero tests mean something only if the guard flushes,
// and their "without" halves only if it can also switch flushing off.
TEST(ScopedFlushDenormals, FlushesInsideItsScopeOnly) {
  if (!dsplib::ScopedFlushDenormals::kSupported) GTEST_SKIP();
  volatile float tiny = 1e-30f;
  volatile float scale = 1e-10f;
  EXPECT_NE(tiny * scale, 0.0f);
  {
    dsplib::ScopedFlushDenormals flush;
    EXPECT_EQ(tiny * scale, 0.0f);
    {
      dsplib::ScopedFlushDenormals plain(false);
      EXPECT_NE(tiny * scale, 0.0f);
    }
    EXPECT_EQ(tiny * scale, 0.0f);
  }
  EXPECT_NE(tiny * scale, 0.0f);
}
