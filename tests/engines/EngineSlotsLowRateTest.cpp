// Every slot at 8 and 11.025 kHz, where the top pitch lies near or above the
// sample rate: an oscillator that neither limits its frequency nor wraps its
// phase fully reads past its tables there. Run under AddressSanitizer in CI,
// so a read outside a wave or outside the user block stops the run.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "AdditiveEngine.h"
#include "ChiptuneEngine.h"
#include "ChordEngine.h"
#include "EngineHarness.h"
#include "EngineRenderChecks.h"
#include "FMEngine.h"
#include "GrainEngine.h"
#include "ModalEngine.h"
#include "NoiseEngine.h"
#include "ParticleEngine.h"
#include "PhaseDistortionEngine.h"
#include "StringEngine.h"
#include "StringMachineEngine.h"
#include "SwarmEngine.h"
#include "VirtualAnalogEngine.h"
#include "VirtualAnalogVCFEngine.h"
#include "WaveTerrainEngine.h"
#include "WaveshapingEngine.h"
#include "WavetableEngine.h"
#include "drums/BassDrumEngine.h"
#include "drums/HiHatEngine.h"
#include "drums/SnareDrumEngine.h"
#include "sixop/FmPatchesTable.h"
#include "sixop/SixOpEngine.h"
#include "speech/SpeechEngine.h"

namespace {

using enginetest::ExtremeRun;
using enginetest::PeakAtExtremeRates;

using PeakFn = float (*)(const ExtremeRun&);

struct SlotCase {
  int slot;
  PeakFn peak;
  const uint8_t* built_in;  // what the voice hands the slot without user data
  bool takes_user_data;
  float limit;  // the engine's bound from its own sweep
};

template <typename E>
float Peak(const ExtremeRun& run) {
  return PeakAtExtremeRates<E>(run);
}

// Internal slot order; the limits are each engine's standard sweep bound.
const SlotCase kSlots[] = {
    {0, Peak<osc::VirtualAnalogVCFEngine>, nullptr, false, 1.001f},
    {1, Peak<osc::PhaseDistortionEngine>, nullptr, false, 1.001f},
    {2, Peak<osc::SixOpEngine>, osc::syx_bank_0, true, 1.0f},
    {3, Peak<osc::SixOpEngine>, osc::syx_bank_1, true, 1.0f},
    {4, Peak<osc::SixOpEngine>, osc::syx_bank_2, true, 1.0f},
    {5, Peak<osc::WaveTerrainEngine>, nullptr, true, 1.15f},
    {6, Peak<osc::StringMachineEngine>, nullptr, false, 1.0f},
    {7, Peak<osc::ChiptuneEngine>, nullptr, false, 1.3f},
    {8, Peak<osc::VirtualAnalogEngine>, nullptr, false, 1.5f},
    {9, Peak<osc::WaveshapingEngine>, nullptr, false, 1.05f},
    {10, Peak<osc::FMEngine>, nullptr, false, 1.001f},
    {11, Peak<osc::GrainEngine>, nullptr, false, 2.5f},
    {12, Peak<osc::AdditiveEngine>, nullptr, false, 1.0f},
    {13, Peak<osc::WavetableEngine>, nullptr, true, 400.0f},
    {14, Peak<osc::ChordEngine>, nullptr, false, 100.0f},
    {15, Peak<osc::SpeechEngine>, nullptr, false, 6.0f},
    {16, Peak<osc::SwarmEngine>, nullptr, false, 1.05f},
    {17, Peak<osc::NoiseEngine>, nullptr, false, 1000.0f},
    {18, Peak<osc::ParticleEngine>, nullptr, false, 64.0f},
    {19, Peak<osc::StringEngine>, nullptr, false, 120.0f},
    {20, Peak<osc::ModalEngine>, nullptr, false, 400.0f},
    {21, Peak<osc::BassDrumEngine>, nullptr, false, 3.5f},
    {22, Peak<osc::SnareDrumEngine>, nullptr, false, 3.5f},
    {23, Peak<osc::HiHatEngine>, nullptr, false, 2.5f},
};

// A user block of exactly 4096 bytes on the heap, so that a read past its
// end is a sanitizer report: fixed random bytes, with a wave map that points
// every user-bank slot at a user wave, the last whole one (14) and the map
// values past it among them.
std::vector<uint8_t> UserBlock() {
  std::vector<uint8_t> block(osc::WavetableEngine::kUserDataSize);
  std::mt19937 random(20240611u);
  for (auto& b : block) b = static_cast<uint8_t>(random() & 0xFF);
  for (int i = 0; i < osc::WavetableEngine::kWaveMapSize; ++i)
    block[static_cast<size_t>(i)] = static_cast<uint8_t>(osc::WavetableEngine::kUserBank + i);
  return block;
}

}  // namespace

TEST(EngineSlotsAtLowRates, TopPitchStaysInsideTheTablesFiniteAndBounded) {
  static_assert(std::size(kSlots) == static_cast<size_t>(osc::kNumEngineSlots), "one row per slot");
  const auto user = UserBlock();
  for (int row = 0; row < osc::kNumEngineSlots; ++row) {
    const SlotCase& c = kSlots[row];
    ASSERT_EQ(c.slot, row);
    for (const bool with_user : {false, true}) {
      if (with_user && !c.takes_user_data) continue;
      ExtremeRun run;
      run.rates = {8000.0f, 11025.0f};
      run.pitches = {120.0f};
      run.trigger_sequences = {0, 1};  // free running; a note held after its edge
      run.user_data = with_user ? user.data() : c.built_in;
      const float peak = c.peak(run);
      EXPECT_LE(peak, c.limit) << osc::kEngineSlots[c.slot].name << " (slot " << c.slot << ")"
                               << (with_user ? ", user data" : ", built-in data");
    }
  }
}
