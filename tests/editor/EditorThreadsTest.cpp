// Parameter changes made off the message thread, by a host thread and by lane
// playback on the audio thread, reach the widgets without our code posting,
// allocating or locking there: the listeners only store into the mailbox.

#include "GuiTestSupport.h"

#include <atomic>
#include <thread>

#include "audio/AllocationProbe.h"
#include "editor/AutomatedKnob.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

struct PlayingHead : juce::AudioPlayHead {
  std::atomic<juce::int64> time{0};
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(120.0);
    info.setTimeInSamples(time.load());
    return info;
  }
};

// The locks the render and a parameter change may take on any thread: the
// keyboard state's and the MIDI collector's, and JUCE's listener locks (with
// its own test for the message thread), seen by moving every parameter away
// and back on the message thread, where nothing posts.
[[maybe_unused]] void allowRenderLocks(probe::AllowedLocks& allowed, PluginProcessor& p) {
  allowed.collect([&p] {
    juce::MidiBuffer scratch;
    scratch.ensureSize(4096);
    p.keyboardState.processNextMidiBuffer(scratch, 0, 16, true);
    p.midiCollector.removeNextBlockOfMessages(scratch, 16);
    for (auto* parameter : p.getParameters()) {
      const float v = parameter->getValue();
      parameter->sendValueChangedMessageToListeners(v < 0.5f ? 1.0f : 0.0f);
      parameter->sendValueChangedMessageToListeners(v);
    }
  });
}

using probe::Tally;

TEST(EditorThreads, LanePlaybackAndHostThreadsReachTheWidgetsWithoutPostingOrAllocating) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  OpenEditor e;
  e.settle();
  auto& p = *e.processor;
  PlayingHead head;
  p.setPlayHead(&head);
  p.prepareToPlay(48000.0, 480);

  // Two recorded lanes, played back at full depth.
  juce::XmlElement lanes("QuorvexParameters");
  juce::StringArray attack, harmonics;
  for (int i = 0; i < 1024; ++i) {
    attack.add(juce::String(0.1 + 2.0 * (i % 256) / 256.0, 3));
    harmonics.add(juce::String((i % 128) / 128.0, 3));
  }
  lanes.setAttribute("Automation___Osc_Attack", attack.joinIntoString(", "));
  lanes.setAttribute("Automation___Osc_Harmonics", harmonics.joinIntoString(", "));
  p.automationManager.loadAutomationsFromPreset(&lanes);
  e.set("Keyb ModWheel", 1.0f);
  e.set("Global Autom Active", 1.0f);
  e.settle(60);

  probe::AllowedLocks allowed;
  allowRenderLocks(allowed, p);

  std::atomic<bool> stop{false}, audioDone{false};
  Tally audio, host;
  std::thread audioThread([&] {
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    for (int b = 0; b < 400; ++b) {
      probe::Scope s;
      p.processBlock(buffer, midi);
      audio.add(allowed);
      head.time += 480;
    }
    audioDone = true;
  });
  std::thread hostThread([&] {
    auto& tree = p.getValueTreeState();
    auto* timbreTwin = tree.getParameter("Aut-Osc Timbre");
    auto* phase = tree.getParameter("Automation Phase Feedback");
    for (int i = 0; !stop.load(); ++i) {
      const float x = static_cast<float>(i % 100) / 100.0f;
      probe::Scope s;
      timbreTwin->setValueNotifyingHost(x);
      phase->setValueNotifyingHost(x);
      host.add(allowed);
    }
  });
  // The message thread keeps working meanwhile, as it would in a host.
  while (!audioDone.load()) guitest::pump(10);
  audioThread.join();
  stop = true;
  hostThread.join();

  EXPECT_EQ(audio.allocations, 0);
  EXPECT_EQ(audio.frees, 0);
  EXPECT_EQ(audio.foreignLocks, 0);
  EXPECT_EQ(host.allocations, 0);
  EXPECT_EQ(host.frees, 0);
  EXPECT_EQ(host.foreignLocks, 0);

  // Everything arrives on the message thread.
  e.settle(120);
  auto& synth = *e->synthPanel;
  EXPECT_NEAR(synth.attackKnob->getValue(), e.plain("Aut-Osc Attack"), 1e-3);
  EXPECT_FLOAT_EQ(synth.timbreKnob->automationValue, e.plain("Aut-Osc Timbre"));
  EXPECT_FLOAT_EQ(e->header->progress, e.plain("Automation Phase Feedback"));
  p.setPlayHead(nullptr);
  p.releaseResources();
#endif
}

}  // namespace
