/*
 * Calls PluginProcessor::parameterChanged and its helpers directly and checks the render-side
 * state they write: mode flags, pitch bend, automation depth and length, per-voice parameters, and
 * the user data handed to voices. It also checks ParameterLookup, which maps an ID to its index in
 * getParameters(), both for the parameter's own string and for an equal copy. Finally it checks
 * UserDataHandOver: a writer fills back() and then calls publish(), while a reader's take() gets
 * whole snapshots or null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "ProcessorInternals.h"
#include "ProcessorTestUtils.h"

using namespace testutil;

TEST(ParameterDispatch, ModeSwitchesReachTheRender) {
  PluginProcessor p;
  EXPECT_TRUE(internals(p).polyMode.load());
  set(p, "Global Polyphony", 0.0f);
  EXPECT_FALSE(internals(p).polyMode.load());
  set(p, "Arpeggiator", 1.0f);
  EXPECT_TRUE(internals(p).arpOn.load());
  set(p, "Keyb PitchBend Range Up", 7.0f);
  set(p, "Keyb PitchBend", -4096.0f);
  EXPECT_EQ(internals(p).pitchBendRangeUp.load(), 7);
  EXPECT_FLOAT_EQ(internals(p).pitchBendValue.load(), -4096.0f);
  set(p, "Keyb ModWheel", 0.4f);
  // The mod wheel value goes straight into the automation depth.
  EXPECT_FLOAT_EQ(p.automationManager.depth, 0.4f);
  set(p, "Global Automation Len", 2.0f);
  // A value of 2 gives 4 bars, so the stored length is not the raw parameter value.
  EXPECT_EQ(p.automationManager.lengthInBars, 4);
}

// Lanes and hand-edited documents can carry anything; table indices stay in
// their tables and nothing is applied from a NaN.
TEST(ParameterDispatch, WildLaneValuesStayInsideTheTables) {
  const float wild[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -3.0f, 99.5f};
  const char* ids[] = {"Osc Engine",          "Osc Output",        "Arp Mode",       "Arp Rate",
                       "Arp Octave",          "Arp Skip",          "Dist Model",     "Delay SyncedTime",
                       "LFO 2 Sync Fraction", "LFO 3 Type",        "LFO 1 Retrigger", "Global Automation Len",
                       "Keyb PitchBend Range Up", "Keyb PitchBend", "Filter Reso",   "Global Gain"};
  PluginProcessor p;
  for (const char* id : ids)
    for (float v : wild) p.parameterChanged(id, v);
  // After every wild value, the bend range stays within 0..12, the bend value stays finite and the
  // length stays within 1..4 bars.
  EXPECT_GE(internals(p).pitchBendRangeUp.load(), 0);
  EXPECT_LE(internals(p).pitchBendRangeUp.load(), 12);
  EXPECT_TRUE(std::isfinite(internals(p).pitchBendValue.load()));
  EXPECT_GE(p.automationManager.lengthInBars, 1);
  EXPECT_LE(p.automationManager.lengthInBars, 4);
}

TEST(ParameterDispatch, EngineChangeAsksForThatEnginesUserData) {
  PluginProcessor p;
  // Take whatever is already pending, so the later takes see only what these steps post.
  p.takeUserDataForVoices();
  std::array<uint8_t, 4096> bank{};
  bank[118] = 'Z';
  set(p, "Osc Engine", 20.0f);
  p.updateOscUserData(bank);
  // With engine 20 selected, the bank lands in user-data field 2, and byte 118 alone is enough for
  // voice 0's patch name there to read Z.
  EXPECT_EQ(p.userDataManager.getPatchName(2, 0), "Z");
  set(p, "Osc Engine", 5.0f);
  // Engine 5 has no stored bank, yet a snapshot is still posted, with hasData false.
  const auto* wavetable = p.takeUserDataForVoices();
  ASSERT_NE(wavetable, nullptr);
  EXPECT_FALSE(wavetable->hasData);
  p.parameterChanged("Osc Engine", 20.0f);  // as the render does during playback
  const auto* fm = p.takeUserDataForVoices();
  ASSERT_NE(fm, nullptr);
  EXPECT_TRUE(fm->hasData);
  EXPECT_EQ(fm->bytes, bank);
  set(p, "Osc Engine", 0.0f);
  // After engine 0 is selected, take() returns null.
  EXPECT_EQ(p.takeUserDataForVoices(), nullptr);
}

// The listener gets the parameter's own ID object (found by address), anyone
// else a copy of their own (found by hash); both reach the same index.
TEST(ParameterDispatch, EveryIdFindsItsIndexHoweverItIsSpelt) {
  PluginProcessor p;
  ParameterLookup lookup;
  lookup.build(p.getParameters());
  const auto& all = p.getParameters();
  for (int i = 0; i < all.size(); ++i) {
    const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID*>(all[i])->paramID;
    EXPECT_EQ(lookup.indexOf(id), i) << id;
    const juce::String copy(id.toStdString());
    // The copy must own separate characters; otherwise the lookup would match by address and the
    // hash path would go untested.
    ASSERT_NE(copy.getCharPointer().getAddress(), id.getCharPointer().getAddress());
    EXPECT_EQ(lookup.indexOf(copy), i) << id;
  }
  // Wrong case, a trailing space, the twin of a parameter that has none, and a double prefix all
  // miss and give -1.
  for (const char* unknown : {"", "Osc timbre", "Osc Timbre ", "Aut-Osc Output", "Aut-Aut-Osc Engine"})
    EXPECT_EQ(lookup.indexOf(unknown), -1) << unknown;
}

// Each voice row of the table lands on its own voice parameter; a twin's
// change lands nowhere.
TEST(ParameterDispatch, VoiceRowsWriteTheirOwnVoiceParameter) {
  namespace params = quorvex::params;
  PluginProcessor p;
  int voiceRows = 0;
  for (int r = 0; r < params::kNumFixedParameters; ++r) {
    const auto& row = params::kFixedParameters[r];
    if (row.target != params::Target::Voice) continue;
    ++voiceRows;
    const auto id = static_cast<tevra::VoiceParamId>(row.arg);
    const float value = id == tevra::VoiceParamId::Output ? 2.0f : 0.37f;
    p.parameterChanged(row.id, value);
    // Every voice must hold the row's value. The twin write that follows must leave voice 3 as it
    // was.
    for (const auto& voice : internals(p).voices) EXPECT_FLOAT_EQ(voice.getParameter(id), value) << row.id;
    const auto twin = juce::String("Aut-") + row.id;
    if (p.parameters.getParameter(twin) == nullptr) continue;
    p.parameterChanged(twin, 0.9f);
    EXPECT_FLOAT_EQ(internals(p).voices[3].getParameter(id), value) << twin;
  }
  // A change in this count means the table gained or lost a voice row.
  EXPECT_EQ(voiceRows, 15);
  p.parameterChanged("Osc Engine", 16.0f);
  EXPECT_FLOAT_EQ(internals(p).voices[0].getParameter(tevra::VoiceParamId::Engine), 0.0f)
      << "engine 16 lives in slot 0";
}

// The amount rows' destinations are the XY destinations of the LFO tables.
TEST(ParameterDispatch, AmountRowsFollowTheDestinationOrder) {
  PluginProcessor p;
  const auto& destinations = LFOConfig::getModulatedParams();
  ASSERT_EQ(p.lfoAmountParameterIds.size(), static_cast<int>(destinations.size()));
  for (size_t d = 0; d < destinations.size(); ++d)
    EXPECT_EQ(p.lfoAmountParameterIds[static_cast<int>(d)], destinations[d]) << d;
  EXPECT_EQ(p.lfoLayoutParameterIds.size(), 22);
}

TEST(ParameterDispatch, FactoryBanksAreNamedFromTheStart) {
  PluginProcessor p;
  for (int bank = 0; bank < 3; ++bank) EXPECT_FALSE(p.userDataManager.getPatchName(bank, 0).isEmpty()) << bank;
}

// The render never sees a block half rewritten, however fast new data come.
TEST(UserDataHandOverTest, ReaderNeverSeesATornBlock) {
  UserDataHandOver handOver;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 1; round < 3000; ++round) {
      auto& back = handOver.back();
      for (auto& field : back.fields) {
        // Each round fills every byte of every field with the round number, so any byte that
        // differs from the first shows a snapshot mixing two rounds.
        field.bytes.fill((uint8_t)round);
        field.hasData = true;
      }
      handOver.publish();
    }
    done = true;
  });
  int taken = 0, torn = 0;
  // Keep reading until the writer is done and at least one snapshot was taken, so the test cannot
  // pass on zero reads.
  while (!done.load() || taken == 0) {
    if (const auto* snapshot = handOver.take()) {
      ++taken;
      const auto first = snapshot->fields[0].bytes[0];
      for (const auto& field : snapshot->fields)
        for (auto byte : field.bytes) torn += byte != first;
    }
  }
  writer.join();
  EXPECT_GT(taken, 0);
  EXPECT_EQ(torn, 0);
}
