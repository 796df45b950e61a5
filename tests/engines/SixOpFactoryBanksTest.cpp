#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "EngineHarness.h"
#include "sixop/FmPatchesTable.h"
#include "sixop/SixOpEngine.h"

namespace {

using enginetest::Rig;

// Every factory patch as the voice plays it after switching to the slot:
// the note-on call of size 0, then the gate edge and held blocks. The patch
// must be heard within three calls, and stay finite and within the
// saturation while it rings.
TEST(SixOpFactoryBanks, EveryPatchSoundsWithinThreeCalls) {
  for (int bank = 0; bank < 3; ++bank) {
    for (int k = 0; k < 32; ++k) {
      const uint8_t* data = osc::fm_patches_table[bank];
      const std::string name(reinterpret_cast<const char*>(data + 128 * k + 118), 10);
      const std::string where = "bank " + std::to_string(bank) + " patch " +
                                std::to_string(k) + " '" + name + "'";
      Rig<osc::SixOpEngine> rig(48000.0f, data);
      osc::EngineParameters p;
      p.pitch = 60.0f;
      p.harmonics = (static_cast<float>(k) + 0.5f) / 32.64f;
      p.timbre = 0.5f;
      p.morph = 0.5f;
      p.accent_level = 0.8f;
      p.trigger_flags = osc::TriggerFreeRunning;
      rig.Render(p, nullptr, nullptr, 0);

      float out[12], aux[12];
      float early_peak = 0.0f;
      float peak = 0.0f;
      bool finite = true;
      for (int call = 0; call < 400; ++call) {
        p.trigger_flags = call == 0 ? (osc::TriggerEdge | osc::TriggerGateHigh)
                                    : (call < 300 ? osc::TriggerGateHigh : 0);
        rig.Render(p, out, aux);
        for (int i = 0; i < 12; ++i) {
          finite = finite && std::isfinite(out[i]) && out[i] == aux[i];
          peak = std::fmax(peak, std::fabs(out[i]));
          if (call < 3) early_peak = std::fmax(early_peak, std::fabs(out[i]));
        }
      }
      EXPECT_EQ(rig.engine.patch_index(), k) << where;
      EXPECT_TRUE(finite) << where;
      EXPECT_LE(peak, 1.0f) << where;
      // Slow attacks start near -70 dB; nothing stays at the silent floor.
      EXPECT_GT(early_peak, 1e-4f) << where;
    }
  }
}

}  // namespace
