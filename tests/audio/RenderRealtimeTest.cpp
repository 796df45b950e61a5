// The render thread neither allocates, frees nor takes locks of its own while
// it renders a busy scenario (see AllocationProbe.h).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "AllocationProbe.h"
#include "AudioTestRig.h"
#include "ProcessorInternals.h"

namespace {

using juce::MidiMessage;

// A host transport that stops, restarts, reports a tempo of 0 and negative
// times, and sometimes no position at all.
struct ScriptedPlayHead : juce::AudioPlayHead {
  int block = 0;
  juce::Optional<PositionInfo> getPosition() const override {
    if (block % 7 == 6) return {};
    PositionInfo info;
    info.setIsPlaying((block / 5) % 2 == 0);
    info.setBpm(block % 4 == 0 ? 0.0 : 90.0 + block % 3);
    info.setTimeInSamples(static_cast<int64_t>(block - 20) * 480);
    return info;
  }
};

TEST(RenderRealtime, BusyRenderNeitherAllocatesNorFreesNorTakesLocksOfItsOwn) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  {
    // The probe itself sees what it should.
    probe::Scope s;
    void* volatile a = std::malloc(24);
    std::free(a);
    auto* volatile b = new std::string(100, 'x');
    delete b;
    EXPECT_EQ(probe::allocations, 3);  // malloc, the string and its characters
    EXPECT_EQ(probe::frees, 3);
  }
  audiotest::ProcessorRig rig(48000.0, 480, 0.05f);
  auto& p = *rig.processor;
  ScriptedPlayHead head;
  p.setPlayHead(&head);
  // Every effect runs, the voice filters and the limiter too (on by default).
  for (const char* id : {"Dist Mix", "FX Modulation Mix", "Delay Mix", "Reverb Mix"}) {
    auto* mix = p.getValueTreeState().getParameter(id);
    ASSERT_NE(mix, nullptr) << id;
    mix->setValueNotifyingHost(0.5f);
  }
  auto* modulationSelect = p.getValueTreeState().getParameter("FX Modulation Select");
  ASSERT_NE(modulationSelect, nullptr);

  // Locks the render may take: the keyboard state's, the collector's and the
  // listener locks of the parameters it sets.
  pthread_mutex_t* allowed[probe::kMaxLocks];
  int allowedCount = 0;
  auto allow = [&] {
    for (int i = 0; i < probe::lockCount && allowedCount < probe::kMaxLocks; ++i)
      allowed[allowedCount++] = probe::locks[i];
  };
  {
    juce::MidiBuffer scratch;
    scratch.ensureSize(4096);
    {
      probe::Scope s;
      p.getKeyboardState().processNextMidiBuffer(scratch, 0, 16, true);
      internals(p).midiCollector.removeNextBlockOfMessages(scratch, 16);
      // The tree's adapters only lock their listener list when the value
      // really changes, so move each parameter away and back.
      for (auto* parameter : p.getParameters()) {
        const float v = parameter->getValue();
        parameter->sendValueChangedMessageToListeners(v < 0.5f ? 1.0f : 0.0f);
        parameter->sendValueChangedMessageToListeners(v);
      }
      allow();
    }
  }

  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  midi.ensureSize(4096);
  std::vector<uint8_t> userData(4096, 7);
  int measuredAllocations = 0;
  int measuredFrees = 0;
  int foreignLocks = 0;
  int lockCalls = 0;

  for (int b = 0; b < 120; ++b) {
    // Everything the message thread and the host do between blocks.
    head.block = b;
    midi.clear();
    const int note = 48 + (b * 5) % 36;
    midi.addEvent(MidiMessage::noteOn(1 + b % 16, note, (juce::uint8)(60 + b % 60)), (b * 37) % 480);
    midi.addEvent(MidiMessage::noteOff(1 + (b + 15) % 16, 48 + ((b + 9) * 5) % 36), (b * 53) % 480);
    midi.addEvent(MidiMessage::pitchWheel(1, (b * 997) % 16384), 100);
    midi.addEvent(MidiMessage::controllerEvent(1, 1, b % 128), 200);
    midi.addEvent(MidiMessage::controllerEvent(2, 74, b % 128), 210);
    midi.addEvent(MidiMessage::channelPressureChange(2, b % 128), 220);
    if (b % 17 == 0) midi.addEvent(MidiMessage::programChange(1, b % 5), 300);
    if (b % 11 == 0) {
      const uint8_t sysex[] = {0x7e, 0x7f, 0x09, 0x01};
      midi.addEvent(MidiMessage::createSysExMessage(sysex, 4), 10);
    }
    if (b % 3 == 0)
      internals(p).midiCollector.addMessageToQueue(
          MidiMessage::noteOn(1, 90, 0.5f).withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
    if (b % 4 == 0) p.getKeyboardState().noteOn(1, 30 + b % 12, 0.8f);
    if (b % 4 == 2) p.getKeyboardState().noteOff(1, 30 + (b - 2) % 12, 0.0f);
    if (b % 10 == 0) internals(p).requestHoldNoteChange(b % 20 == 0);
    if (b == 60) internals(p).polyMode = false;
    if (b == 80) internals(p).polyMode = true;
    if (b == 90) internals(p).arpOn = true;
    if (b == 100) internals(p).arpOn = false;
    if (b % 20 == 0) modulationSelect->setValueNotifyingHost(b % 40 == 0 ? 1.0f : 0.0f);
    internals(p).pitchBendValue = static_cast<float>((b * 331) % 16384 - 8192);
    internals(p).processPitchBend();
    for (int v = 0; v < tevra::kNumVoices; ++v) {
      auto& voice = internals(p).voices[v];
      voice.setParameter(tevra::VoiceParamId::Engine, static_cast<float>((b / 3 + v) % 24));
      if (b % 9 == v) voice.setUserData(userData.data(), true);
      voice.setParameter(tevra::VoiceParamId::Harmonics, static_cast<float>(b % 10) / 10.0f);
    }
    const int n = b % 13 == 0 ? 0 : (b % 5 == 0 ? 37 : 480);

    probe::Scope s;
    juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
    p.processBlock(view, midi);
    measuredAllocations += probe::allocations;
    measuredFrees += probe::frees;
    lockCalls += probe::lockCalls;
    for (int i = 0; i < probe::lockCount; ++i) {
      bool ok = false;
      for (int j = 0; j < allowedCount; ++j) ok = ok || allowed[j] == probe::locks[i];
      if (!ok) ++foreignLocks;
    }
  }

  EXPECT_EQ(measuredAllocations, 0);
  EXPECT_EQ(measuredFrees, 0);
  EXPECT_EQ(foreignLocks, 0);
  EXPECT_GT(lockCalls, 0) << "the probe should see the keyboard state's lock";
  p.setPlayHead(nullptr);
#endif
}

// Locks the render may take: the keyboard state's, the collector's and the
// listener locks of the parameters it sets. The tree's adapters compare the
// parameter's own value, so each value really moves away and back.
[[maybe_unused]] void allowRenderLocks(probe::AllowedLocks& allowed, PluginProcessor& p) {
  allowed.collect([&p] {
    juce::MidiBuffer scratch;
    scratch.ensureSize(4096);
    p.getKeyboardState().processNextMidiBuffer(scratch, 0, 16, true);
    internals(p).midiCollector.removeNextBlockOfMessages(scratch, 16);
    for (auto* x : p.getParameters()) {
      const float v = x->getValue();
      x->setValueNotifyingHost(v < 0.5f ? 1.0f : 0.0f);
      x->setValueNotifyingHost(v);
    }
  });
}

// What the measured scopes of a test saw, added up.
struct Tally : probe::Tally {
  void expectClean() const {
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(frees, 0);
    EXPECT_EQ(foreignLocks, 0);
  }
};

// A host that plays throughout, so that lanes record and play back.
struct PlayingHead : juce::AudioPlayHead {
  int block = 0;
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(block % 40 != 20);
    info.setBpm(140.0);
    info.setTimeInSamples(static_cast<int64_t>(block) * 480);
    return info;
  }
};

// Recording and playback of lanes, state restores (with user data) on
// another thread while the render runs, and parameter changes delivered on
// the render thread itself, as a VST3 host and automation playback deliver
// them.
TEST(RenderRealtime, RecordingRestoresAndRenderThreadParameterChangesStayRealtime) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  audiotest::ProcessorRig rig(48000.0, 480, 0.05f);
  auto& p = *rig.processor;
  auto& tree = p.getValueTreeState();
  PlayingHead head;
  p.setPlayHead(&head);

  auto parameter = [&tree](const char* id) {
    auto* x = tree.getParameter(id);
    EXPECT_NE(x, nullptr) << id;
    return x;
  };

  // Two states that differ in their wavetable user data and both carry a
  // lane on "Osc Timbre".
  auto* timbre = parameter("Osc Timbre");
  auto* timbreTwin = parameter("Aut-Osc Timbre");
  const int lane = timbre->getParameterIndex();
  ASSERT_LT(lane, tevra::kNumAutomationLanes);
  auto setUpLane = [&] {
    auto& m = p.automationManager;
    const juce::SpinLock::ScopedLockType lock(m.laneLock);
    auto& l = m.lanes[static_cast<size_t>(lane)];
    l.parameterID = "Osc Timbre";
    l.sourceValue = tree.getRawParameterValue("Osc Timbre");
    l.twinValue = tree.getRawParameterValue("Aut-Osc Timbre");
    l.hasData = true;
    for (size_t i = 0; i < l.values.size(); ++i) l.values[i] = static_cast<float>(i % 256) / 256.0f;
  };
  parameter("Osc Engine")->setValueNotifyingHost(parameter("Osc Engine")->convertTo0to1(5.0f));
  parameter("Global Autom Active")->setValueNotifyingHost(1.0f);
  setUpLane();
  std::array<uint8_t, 4096> data{};
  data.fill(7);
  p.updateOscUserData(data);
  juce::MemoryBlock stateA, stateB;
  p.getStateInformation(stateA);
  data.fill(9);
  p.updateOscUserData(data);
  p.getStateInformation(stateB);
  setUpLane();

  probe::AllowedLocks allowed;
  allowRenderLocks(allowed, p);

  // Parameters the render thread changes inside the measured section.
  const char* const onRenderThread[] = {"Osc Engine",     "Global Automation Len", "Global Polyphony",
                                        "Arpeggiator",    "Keyb Note Hold",        "MPE Keys",
                                        "Osc Harmonics",  "Arp Mode",              "Keyb ModWheel",
                                        "Keyb PitchBend", "Keyb PitchBend Range Up", "Global Autom Active",
                                        "Delay Time",     "LFO 2 Type",            "MPE pressureToTimbre",
                                        // the voice filters and the output stage
                                        "Filter On",      "Filter Freq",           "Filter Reso",
                                        "Dist Mix",       "Dist Model",            "Dist Input",
                                        "FX Modulation Select", "FX Modulation Mix", "Chorus Rate",
                                        "Phaser Frequency", "Delay Mix",           "Delay Synced",
                                        "Delay SyncedTime", "Reverb Mix",          "Reverb Time",
                                        "Global Gain",    "Limiter On"};
  std::vector<juce::RangedAudioParameter*> renderSide;
  for (const char* id : onRenderThread)
    if (auto* x = tree.getParameter(id)) renderSide.push_back(x);
  ASSERT_EQ(renderSide.size(), std::size(onRenderThread));

  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  midi.ensureSize(4096);
  Tally tally;
  int restores = 0;
  int recordingBlocks = 0;

  for (int b = 0; b < 160; ++b) {
    head.block = b;
    midi.clear();
    midi.addEvent(juce::MidiMessage::noteOn(1, 40 + (b * 7) % 40, (juce::uint8)(30 + b % 90)), (b * 31) % 480);
    midi.addEvent(juce::MidiMessage::noteOff(1, 40 + ((b + 3) * 7) % 40), (b * 47) % 480);
    // Recording armed for a stretch, disarmed for another.
    p.automationManager.recordArmed.exchange(b % 50 < 30);
    p.automationManager.recordingParameter[static_cast<size_t>(lane)].exchange(b % 50 < 20);

    // Every few blocks the host restores a state on its own thread while the
    // render runs.
    std::thread restore;
    if (b % 6 == 3) {
      const auto& state = (b / 6) % 2 == 0 ? stateA : stateB;
      restore = std::thread([&p, &state] { p.setStateInformation(state.getData(), (int)state.getSize()); });
      ++restores;
    }

    {
      probe::Scope s;
      // The control moves while it is recorded: its twin is what records.
      timbreTwin->setValueNotifyingHost(static_cast<float>((b * 13) % 100) / 100.0f);
      for (size_t i = 0; i < renderSide.size(); ++i) {
        if ((static_cast<size_t>(b) + i) % 3 != 0) continue;
        auto* x = renderSide[i];
        const float v = static_cast<float>((b * 7 + static_cast<int>(i) * 5) % 11) / 10.0f;
        x->setValueNotifyingHost(v);
      }
      juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, 480);
      p.processBlock(view, midi);
      tally.add(allowed);
    }
    if (restore.joinable()) restore.join();
    if (p.automationManager.lanes[static_cast<size_t>(lane)].recordedSteps > 0) ++recordingBlocks;

    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 480; ++i) ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << b;
  }

  EXPECT_GT(restores, 20);
  EXPECT_GT(recordingBlocks, 0) << "the lane should have recorded";
  tally.expectClean();
  p.setPlayHead(nullptr);
#endif
}

// A host that plays (with a position and tempo) for a while, then stops.
struct SometimesPlayingHead : juce::AudioPlayHead {
  int block = 0;
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying((block / 30) % 2 == 0);
    info.setBpm(128.0 + block % 3);
    info.setPpqPosition(block * 480.0 * 128.0 / (60.0 * 48000.0) - (block % 45 == 44 ? 3.0 : 0.0));
    info.setTimeInSamples(static_cast<int64_t>(block) * 480);
    return info;
  }
};

// Four LFOs on all six destinations (every shape, synced and free, fading,
// one-shot and free-running), MPE expression on many channels through all
// 24 depths, and the arpeggiator in every mode, free and on a playing
// host's grid, with their parameters changed on the render thread.
TEST(RenderRealtime, LfosMpeAndArpeggiatorStayRealtime) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  audiotest::ProcessorRig rig(48000.0, 480, 0.05f);
  auto& p = *rig.processor;
  auto& tree = p.getValueTreeState();
  auto set = [&tree](const juce::String& id, float plain) {
    auto* x = tree.getParameter(id);
    ASSERT_NE(x, nullptr) << id;
    x->setValueNotifyingHost(x->convertTo0to1(plain));
  };
  const float shapes[4] = {5.2f, 1.0f, 4.0f, 0.5f};
  for (int i = 1; i <= 4; ++i) {
    const juce::String lfo = "LFO " + juce::String(i) + " ";
    set(lfo + "Enabled", 1.0f);
    set(lfo + "Type", shapes[i - 1]);
    set(lfo + "Frequency", 3.0f * static_cast<float>(i));
    set(lfo + "Retrigger", static_cast<float>(i % 3));
    set(lfo + "Fade In", 0.1f * static_cast<float>(i));
  }
  set("LFO 2 Sync", 1.0f);
  set("LFO 2 Sync Fraction", 15.0f);
  for (const char* amount : {"LFO Freq Amount", "LFO Timbre Amount", "LFO Morph Amount", "LFO Harmonics Amount",
                             "LFO Cutoff Amount", "LFO Pan Amount"})
    set(amount, 0.5f);
  set("MPE Keys", 1.0f);
  for (const char* source : {"pitchBend", "pressure", "timbreCC74"})
    for (const char* destination : {"Frequency", "Harmo", "Timbre", "Morph", "Filter", "Lfo1Speed", "Engine", "Gain"})
      set(juce::String("MPE ") + source + "To" + destination, 0.3f);
  set("Arpeggiator", 1.0f);
  set("Arp Octave", 2.0f);
  set("Arp Skip", 1.0f);
  set("Arp Rate", 0.0f);

  SometimesPlayingHead head;
  p.setPlayHead(&head);
  probe::AllowedLocks allowed;
  allowRenderLocks(allowed, p);

  // Parameters the render thread changes inside the measured section, with
  // the values they cycle through.
  struct Change {
    const char* id;
    std::vector<float> values;
  };
  const Change changes[] = {
      {"Arp Mode", {0, 1, 2, 3, 4, 5, 6}}, {"LFO 1 Phase", {0.0f, 0.3f, 0.7f}}, {"LFO 4 Retrigger", {0, 1, 2}},
      {"LFO 2 Type", {0.5f, 2.0f, 5.5f}},  {"Arp Rate", {0, 1, 2, 3}},          {"LFO Pan Amount", {0.0f, 1.0f}},
      {"LFO 3 Sync", {0, 1}},              {"MPE pressureToGain", {-1.0f, 0.5f}}, {"Global Polyphony", {1, 0}},
  };

  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  midi.ensureSize(4096);
  Tally tally;
  int blocksWithVoices = 0;

  for (int b = 0; b < 240; ++b) {
    head.block = b;
    midi.clear();
    for (int k = 0; k < 3; ++k) {
      const int channel = 1 + (b * 3 + k) % 16;
      const int note = 40 + (b * 7 + k * 5) % 40;
      if ((b + k) % 4 == 0) midi.addEvent(MidiMessage::noteOn(channel, note, (juce::uint8)(20 + b % 100)), 40 * k);
      if ((b + k) % 4 == 2) midi.addEvent(MidiMessage::noteOff(channel, 40 + ((b - 2) * 7 + k * 5) % 40), 40 * k + 7);
      midi.addEvent(MidiMessage::pitchWheel(channel, (b * 997 + k * 131) % 16384), 150 + k);
      midi.addEvent(MidiMessage::channelPressureChange(channel, (b * 13 + k) % 128), 250 + k);
      midi.addEvent(MidiMessage::controllerEvent(channel, 74, (b * 29 + k) % 128), 350 + k);
    }
    // Every key up now and then, so the arpeggio stops and starts over.
    if (b % 25 == 24)
      for (int n = 40; n < 80; ++n) midi.addEvent(MidiMessage::noteOff(1 + n % 16, n), 470);

    {
      probe::Scope s;
      for (size_t i = 0; i < std::size(changes); ++i) {
        if ((static_cast<size_t>(b) + i) % 4 != 0) continue;
        const auto& c = changes[i];
        auto* x = tree.getParameter(c.id);
        x->setValueNotifyingHost(x->convertTo0to1(c.values[static_cast<size_t>(b / 4) % c.values.size()]));
      }
      const int n = b % 11 == 5 ? 100 : 480;
      juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
      p.processBlock(view, midi);
      tally.add(allowed);
    }
    for (int ch = 0; ch < 2; ++ch)
      for (int i = 0; i < 480; ++i) ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i))) << b;
    bool anyActive = false;
    for (const auto& voice : internals(p).voices) anyActive = anyActive || voice.isActive();
    blocksWithVoices += anyActive;
  }

  tally.expectClean();
  EXPECT_GT(blocksWithVoices, 100) << "the arpeggiator should have played";
  p.setPlayHead(nullptr);
#endif
}

}  // namespace
