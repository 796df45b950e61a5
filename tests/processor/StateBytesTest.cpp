// States saved by the build from before the parameter table drove the layout
// and the dispatch, kept byte for byte: the same actions must still save the
// same bytes, and each file must load and save back unchanged.

#include <gtest/gtest.h>

#include <functional>

#include "ProcessorTestUtils.h"

using namespace testutil;

namespace {

// Fills the lane's first steps with (i × 37 mod 101) / 100 times scale, so step 3 holds 0.10 ×
// scale; later steps keep what they had.
void lane(PluginProcessor& p, const juce::String& id, int steps, float scale) {
  auto& l = p.automationManager.lanes[(size_t)laneIndex(p, id)];
  l.parameterID = id;
  l.hasData = true;
  for (int i = 0; i < steps; ++i) l.values[(size_t)i] = scale * (float)((i * 37) % 101) / 100.0f;
}

struct Case {
  const char* file;
  std::function<void(PluginProcessor&)> act;
};

// Each case pairs a stored fixture with the actions that must reproduce it, so changing any value
// or call here changes the bytes expected.
const Case kCases[] = {
    {"defaults.state", [](PluginProcessor&) {}},
    {"moved.state",
     [](PluginProcessor& p) {
       set(p, "Osc Engine", 17.0f);
       set(p, "Global Gain", -7.3f);
       set(p, "Osc Frequency", 12.25f);
       set(p, "Osc Timbre", 0.125f);
       set(p, "Osc Attack", 0.4f);
       set(p, "Osc Output", 3.0f);
       set(p, "Global Polyphony", 0.0f);
       set(p, "Keyb PitchBend", 4000.0f);
       set(p, "Arp Mode", 6.0f);
       set(p, "Dist Model", 3.0f);
       set(p, "Filter On", 0.0f);
       set(p, "Delay SyncedTime", 7.0f);
       set(p, "LFO 2 Type", 4.2f);
       set(p, "LFO 3 Sync Fraction", 2.0f);
       set(p, "LFO Cutoff Amount", 0.6f);
       set(p, "MPE Keys", 1.0f);
       set(p, "MPE pressureToMorph", -0.5f);
       set(p, "MPE timbreCC74ToFrequency", 24.0f);
       set(p, "Global Standalone BPM", 97.5f);
       set(p, "Global Animations Level", 2.0f);
       // The preset name is part of the saved bytes too.
       p.setCurrentPresetName("Moved Around");
     }},
    {"lanes.state",
     [](PluginProcessor& p) {
       set(p, "Global Automation Len", 2.0f);  // 4 bars
       set(p, "Global Autom Active", 1.0f);
       lane(p, "Osc Timbre", 1024, 1.0f);
       lane(p, "Global Gain", 1024, -60.0f);
       lane(p, "LFO 1 X Pos", 300, 1.0f);
       lane(p, "Osc Engine", 1024, 23.0f);
       p.setCurrentPresetName("Four Bars");
     }},
    {"userdata.state",
     [](PluginProcessor& p) {
       // Four writes with stride 13 and seeds 1, 12, 23 and 34, one under each of engines 5, 18,
       // 19 and 20.
       const float engines[4] = {5.0f, 18.0f, 19.0f, 20.0f};
       for (int i = 0; i < 4; ++i) {
         set(p, "Osc Engine", engines[i]);
         p.updateOscUserData(userDataPattern(static_cast<uint8_t>(11 * i + 1), 13));
       }
       set(p, "Osc Harmonics", 0.77f);
     }},
};

// Read from the source tree; a missing file leaves the block empty, which the size check then
// reports.
juce::MemoryBlock fixture(const char* name) {
  juce::MemoryBlock bytes;
  juce::File(juce::String(QUORVEX_SOURCE_DIR) + "/tests/processor/data/" + name).loadFileAsData(bytes);
  return bytes;
}

}  // namespace

TEST(StateBytes, TheSameActionsSaveTheSameBytesAsBefore) {
  for (const auto& c : kCases) {
    const auto expected = fixture(c.file);
    ASSERT_GT(expected.getSize(), 0u) << "missing fixture " << c.file;
    PluginProcessor p;
    c.act(p);
    // Compared whole, byte for byte, with MemoryBlock equality.
    EXPECT_TRUE(save(p) == expected) << c.file << ": state bytes differ";
  }
}

TEST(StateBytes, EachSavedStateLoadsAndSavesBackUnchanged) {
  for (const auto& c : kCases) {
    PluginProcessor p;
    // Loading a fixture and saving must give its bytes back, so the load may not add, drop or
    // reorder anything.
    load(p, fixture(c.file));
    EXPECT_TRUE(save(p) == fixture(c.file)) << c.file;
  }
}
