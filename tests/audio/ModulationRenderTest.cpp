// LFOs, MPE and the arpeggiator through the whole render: parameters set as
// a host sets them, MIDI in, and what each voice's engine is given out.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AudioTestRig.h"
#include "ProcessorInternals.h"

namespace {

using audiotest::ProbeEngine;
using audiotest::ProcessorRig;
using juce::MidiMessage;

void set(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// A rig whose probes render a sine and remember what they were given.
struct SineRig : ProcessorRig {
  SineRig() {
    for (auto& e : engines) e->signal = ProbeEngine::Signal::Sine;
  }
  const osc::EngineParameters& given(int voice) const { return engines[static_cast<size_t>(voice)]->last; }
};

// Every MPE depth, fed by its source on one note's channel, reaches that
// note's voice and destination; a second note on another channel hears none
// of it.
TEST(ModulationRender, MpeExpressionReachesItsOwnVoiceOnly) {
  const char* sources[3] = {"pitchBend", "pressure", "timbreCC74"};
  const char* destinations[8] = {"Frequency", "Harmo", "Timbre", "Morph", "Filter", "Lfo1Speed", "Engine", "Gain"};
  for (int s = 0; s < 3; ++s) {
    for (int d = 0; d < 8; ++d) {
      const std::string id = std::string("MPE ") + sources[s] + "To" + destinations[d];
      SineRig rig;
      auto& p = *rig.processor;
      set(p, "MPE Keys", 1.0f);
      const float depth = d == 0 ? 12.0f : (d == 7 ? -0.5f : 0.25f);
      set(p, id.c_str(), depth);
      set(p, "Osc Engine", 5.0f);

      // Voice 0 plays 60 on channel 2, voice 1 plays 67 on channel 5; only
      // channel 2 moves, to +1.
      juce::MidiBuffer midi;
      midi.addEvent(MidiMessage::noteOn(2, 60, (juce::uint8)100), 0);
      midi.addEvent(MidiMessage::noteOn(5, 67, (juce::uint8)100), 0);
      if (s == 0) midi.addEvent(MidiMessage::pitchWheel(2, 16383), 1);
      if (s == 1) midi.addEvent(MidiMessage::channelPressureChange(2, 127), 1);
      if (s == 2) midi.addEvent(MidiMessage::controllerEvent(2, 74, 127), 1);
      rig.render(48, midi);

      const auto& moved = rig.given(0);
      const auto& still = rig.given(1);
      const auto& v0 = internals(p).voices[0];
      const auto& v1 = internals(p).voices[1];
      SCOPED_TRACE(id);
      ASSERT_EQ(v0.getNote(), 60);
      ASSERT_EQ(v1.getNote(), 67);
      EXPECT_NEAR(moved.pitch, d == 0 ? 72.0f : 60.0f, 1e-4f);
      EXPECT_NEAR(still.pitch, 67.0f, 1e-4f);
      EXPECT_NEAR(moved.harmonics, d == 1 ? 0.75f : 0.5f, 1e-6f);
      EXPECT_NEAR(still.harmonics, 0.5f, 1e-6f);
      EXPECT_NEAR(moved.timbre, d == 2 ? 0.75f : 0.5f, 1e-6f);
      EXPECT_NEAR(still.timbre, 0.5f, 1e-6f);
      EXPECT_NEAR(moved.morph, d == 3 ? 0.75f : 0.5f, 1e-6f);
      EXPECT_NEAR(still.morph, 0.5f, 1e-6f);
      EXPECT_NEAR(v0.getFilterModulation(), d == 4 ? 0.25f : 0.0f, 1e-6f);
      EXPECT_EQ(v1.getFilterModulation(), 0.0f);
      // LFO 1 at its default 1 Hz, plus 18 Hz x 0.25.
      EXPECT_NEAR(internals(p).modulationManager.increment(0, 0) * 48000.0f, d == 5 ? 5.5f : 1.0f, 1e-3f);
      EXPECT_NEAR(internals(p).modulationManager.increment(1, 0) * 48000.0f, 1.0f, 1e-3f);
      // Engine 5 moved by 0.25 x 23 = 5.75 engines: engine 11 (slot 19).
      EXPECT_EQ(v0.getCurrentEngine(), d == 6 ? 19 : 13);
      EXPECT_EQ(v1.getCurrentEngine(), 13);
      // Gain -0.5: (1 - 0.5)^4.
      EXPECT_NEAR(v0.getMpeGain(), d == 7 ? 0.0625f : 1.0f, 1e-6f);
      EXPECT_EQ(v1.getMpeGain(), 1.0f);
    }
  }
}

// With "MPE Keys" off the expression messages change nothing, and switching
// it off returns every voice to its unmodulated values.
TEST(ModulationRender, MpeOffIgnoresExpressionAndClearsIt) {
  SineRig rig;
  auto& p = *rig.processor;
  set(p, "MPE pressureToTimbre", 0.4f);
  juce::MidiBuffer midi;
  midi.addEvent(MidiMessage::noteOn(3, 60, (juce::uint8)100), 0);
  midi.addEvent(MidiMessage::channelPressureChange(3, 127), 1);
  rig.render(24, midi);
  EXPECT_NEAR(rig.given(0).timbre, 0.5f, 1e-6f);

  set(p, "MPE Keys", 1.0f);
  juce::MidiBuffer pressure;
  pressure.addEvent(MidiMessage::noteOn(3, 62, (juce::uint8)100), 0);
  pressure.addEvent(MidiMessage::channelPressureChange(3, 127), 1);
  rig.render(24, pressure);
  EXPECT_NEAR(rig.given(1).timbre, 0.9f, 1e-6f);
  set(p, "MPE Keys", 0.0f);
  rig.render(12);
  EXPECT_NEAR(rig.given(1).timbre, 0.5f, 1e-6f);
}

// "LFO n Type" names the shape by its integer part, in the order Sine,
// Triangle, RampUp, RampDown, Pulse, S&H.
TEST(ModulationRender, LfoTypeValuesPickTheirShapes) {
  struct Case {
    float type;
    float expectedAtQuarter;  // value at phase 0.25; NaN: the held random level
  };
  const float held = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {{0.5f, 1.0f},  {0.99f, 1.0f}, {1.0f, 0.0f},  {2.5f, -0.5f},
                        {3.0f, 0.5f},  {4.99f, 1.0f}, {5.0f, held},  {5.5f, held}};
  for (const auto& c : cases) {
    PluginProcessor p;
    p.parameterChanged("LFO 2 Type", c.type);
    p.parameterChanged("LFO 2 Frequency", 0.02f);
    p.parameterChanged("LFO 2 Phase", 0.25f);
    internals(p).modulationManager.prepare(48000.0);
    internals(p).modulationManager.process();
    const float expected = std::isnan(c.expectedAtQuarter)
                               ? internals(p).modulationManager.display(0, 1).sampleValue.load()
                               : c.expectedAtQuarter;
    EXPECT_NEAR(internals(p).modulationManager.output(0, 1), expected, 1e-3f) << "type " << c.type;
  }
}

// An LFO on every destination moves the engine parameters and the pan of
// the voices, each voice by its own LFOs.
TEST(ModulationRender, LfosModulateTheirDestinations) {
  SineRig rig;
  auto& p = *rig.processor;
  set(p, "LFO 1 Type", 4.0f);  // pulse
  set(p, "LFO 1 Frequency", 0.02f);
  set(p, "LFO Freq Amount", 2.0f);
  set(p, "LFO Timbre Amount", 0.2f);
  set(p, "LFO Harmonics Amount", 0.2f);
  set(p, "LFO Morph Amount", 0.2f);
  set(p, "LFO Cutoff Amount", 0.3f);
  // Only LFO 1 is on (its default), so it takes every destination whole.
  juce::MidiBuffer midi;
  midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
  rig.render(48, midi);
  const auto& given = rig.given(0);
  // Pulse +1 at its start: an LFO in place of the amount adds 0.9975 x value.
  EXPECT_NEAR(given.pitch, 60.0f + 0.9975f * 2.0f, 1e-4f);
  EXPECT_NEAR(given.timbre, 0.5f + 0.9975f * 0.2f, 1e-5f);
  EXPECT_NEAR(given.morph, 0.5f + 0.9975f * 0.2f, 1e-5f);
  EXPECT_NEAR(given.harmonics, 0.7f, 1e-5f);
  EXPECT_NEAR(internals(p).voices[0].getFilterModulation(), 0.3f, 1e-6f);

  // Pan +1 sends a voice's "A" output to the right only (heard without the
  // voice filter and the limiter, which would carry the left side's tail).
  set(p, "Filter On", 0.0f);
  set(p, "Limiter On", 0.0f);
  set(p, "LFO Pan Amount", 1.0f);
  rig.render(48);
  juce::AudioBuffer<float> buffer(2, 48);
  juce::MidiBuffer none;
  p.processBlock(buffer, none);
  EXPECT_LT(buffer.getMagnitude(0, 0, 48), 1e-4f);
  EXPECT_GT(buffer.getMagnitude(1, 0, 48), 0.01f);
}

// The arpeggiator plays held notes in the render, 1/16 notes apart at
// 120 BPM, on the host's grid while its transport plays.
struct GridHead : juce::AudioPlayHead {
  double ppq = 0.0;
  double bpm = 120.0;
  bool playing = true;
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(playing);
    info.setBpm(bpm);
    info.setPpqPosition(ppq);
    return info;
  }
};

// Renders in blocks of 12 and lists, for every step, the sample (from the
// call on) at which the newest voice took a new note, and that note.
std::vector<std::pair<int, int>> arpeggiate(ProcessorRig& rig, GridHead* head, int samples) {
  auto& p = *rig.processor;
  std::vector<std::pair<int, int>> starts;
  auto newestNote = [&p] {
    const int newest = internals(p).activeVoices.last();
    return newest >= 0 ? internals(p).voices[newest].getNote() : -1;
  };
  int lastNote = newestNote();
  for (int s = 0; s < samples; s += 12) {
    juce::AudioBuffer<float> buffer(2, 12);
    juce::MidiBuffer none;
    p.processBlock(buffer, none);
    if (head != nullptr) head->ppq += 12.0 * head->bpm / (60.0 * rig.sampleRate);
    if (newestNote() != lastNote) {
      lastNote = newestNote();
      starts.push_back({s, lastNote});
    }
  }
  return starts;
}

TEST(ModulationRender, ArpeggiatorPlaysHeldNotesInsteadOfSwallowingThem) {
  ProcessorRig rig(48000.0, 480, 0.05f);
  auto& p = *rig.processor;
  set(p, "Arpeggiator", 1.0f);
  set(p, "Arp Mode", 0.0f);  // up
  set(p, "Arp Rate", 1.0f);  // 1/16
  juce::MidiBuffer midi;
  midi.addEvent(MidiMessage::noteOn(1, 64, (juce::uint8)30), 0);
  midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)30), 0);
  midi.addEvent(MidiMessage::noteOn(1, 67, (juce::uint8)30), 0);
  rig.render(12, midi);
  auto starts = arpeggiate(rig, nullptr, 24000);
  ASSERT_GE(starts.size(), 4u);
  // Up from the lowest note, which sounded in the first block; then 6000
  // samples a step, always at velocity 100 whatever the keys' velocity.
  const int expected[] = {64, 67, 60, 64};
  const int newest = internals(p).activeVoices.last();
  ASSERT_GE(newest, 0);
  EXPECT_NEAR(internals(p).voices[newest].getVelocityGain(), 100.0f / 127.0f * 0.8f + 0.2f, 1e-6f);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(starts[i].second, expected[i]) << i;
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(starts[i].first - starts[i - 1].first, 6000) << i;

  // Keys up: after the block, everything is released and the pattern rewinds.
  juce::MidiBuffer up;
  for (int n : {60, 64, 67}) up.addEvent(MidiMessage::noteOff(1, n), 0);
  rig.render(12, up);
  rig.render(48000);
  for (int v = 0; v < tevra::kNumVoices; ++v) EXPECT_TRUE(internals(p).voices[v].isIdle()) << v;
}

TEST(ModulationRender, ArpeggiatorFollowsTheHostsTempoAndPosition) {
  ProcessorRig rig(48000.0, 480, 0.05f);
  auto& p = *rig.processor;
  GridHead head;
  head.ppq = 0.1;
  p.setPlayHead(&head);
  set(p, "Arpeggiator", 1.0f);
  set(p, "Arp Rate", 1.0f);  // 1/16
  juce::MidiBuffer midi;
  midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
  midi.addEvent(MidiMessage::noteOn(1, 72, (juce::uint8)100), 0);
  rig.render(12, midi);
  head.ppq += 12.0 / 24000.0;
  auto starts = arpeggiate(rig, &head, 30000);
  ASSERT_GE(starts.size(), 5u);
  // The grid's 1/16 notes: beat 0.25 lies 0.15 beats = 3600 samples from the
  // start, and the first rendered block here began 12 samples in.
  EXPECT_NEAR(static_cast<double>(starts[0].first), 3600.0 - 12.0, 12.0);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i].first - starts[i - 1].first, 6000, 12) << i;

  head.bpm = 96.0;  // 7500 samples a step
  starts = arpeggiate(rig, &head, 40000);
  ASSERT_GE(starts.size(), 4u);
  for (size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i].first - starts[i - 1].first, 7500, 12) << i;
  p.setPlayHead(nullptr);
}

}  // namespace
