// Parameter changes made off the message thread, by a host thread and by lane
// playback on the audio thread, reach the widgets without our code posting,
// allocating or locking there: the listeners only store into the mailbox.

#include "GuiTestSupport.h"

#include <atomic>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "MessagePump.h"
#include "PlayingTransport.h"
#include "ProcessorInternals.h"
#include "TwoLaneFixture.h"
#include "audio/AllocationProbe.h"
#include "editor/AutomatedKnob.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/VeskoHSlider.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

// The locks the render and a parameter change may take on any thread: the
// keyboard state's and the MIDI collector's, and JUCE's listener locks (with
// its own test for the message thread), seen by moving every parameter away
// and back on the message thread, where nothing posts.
[[maybe_unused]] void allowRenderLocks(probe::AllowedLocks& allowed, PluginProcessor& p) {
  allowed.collect([&p] {
    juce::MidiBuffer scratch;
    scratch.ensureSize(4096);
    p.getKeyboardState().processNextMidiBuffer(scratch, 0, 16, true);
    internals(p).midiCollector.removeNextBlockOfMessages(scratch, 16);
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
  quorvextest::PlayingTransport head;
  p.setPlayHead(&head);
  p.prepareToPlay(48000.0, 480);

  // Two recorded lanes, played back at full depth.
  quorvextest::loadTwoLanes(p);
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
      head.samples += 480;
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
  EXPECT_FLOAT_EQ(synth.timbreSlider->automationValue, e.plain("Aut-Osc Timbre"));
  EXPECT_FLOAT_EQ(e->header->playhead->progress, e.plain("Automation Phase Feedback"));
  p.setPlayHead(nullptr);
  p.releaseResources();
#endif
}

}  // namespace

// ---- a storm of parameter changes from the audio thread ----

namespace {

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Every widget bound to a parameter through an attachment, with its ID.
void collectBoundWidgets(juce::Component& c, std::vector<std::pair<juce::Component*, juce::String>>& out) {
  if (auto* knob = dynamic_cast<VeskoKnob*>(&c); knob != nullptr && knob->attachment != nullptr)
    out.emplace_back(knob, knob->paramID);
  if (auto* segments = dynamic_cast<SegmentsSlider*>(&c); segments != nullptr && segments->attachment != nullptr)
    out.emplace_back(segments, segments->paramID);
  if (auto* button = dynamic_cast<VeskoButton*>(&c); button != nullptr && button->attachment != nullptr)
    out.emplace_back(button, button->paramID);
  // Their sliders are hidden value models, no children.
  if (auto* depth = dynamic_cast<VeskoHSlider*>(&c); depth != nullptr && depth->attachment != nullptr)
    out.emplace_back(&depth->slider, depth->paramID);
  if (auto* keyboard = dynamic_cast<KeyboardComponent*>(&c)) {
    if (keyboard->pitchUpAttachment != nullptr) out.emplace_back(&keyboard->pitchUpSlider, pid::KeybPitchBendRangeUp);
    if (keyboard->pitchDownAttachment != nullptr)
      out.emplace_back(&keyboard->pitchDownSlider, pid::KeybPitchBendRangeDown);
  }
  for (auto* child : c.getChildren()) collectBoundWidgets(*child, out);
}

}  // namespace

// Host automation delivered on the audio thread, 100,000 changes with the
// editor open and the message thread held up meanwhile: nothing of ours
// waits in the message queue afterwards (our listeners only store into the
// mailbox; JUCE's attachments would post once each), the heap stays flat,
// and once the message thread runs every bound widget shows its parameter's
// last value.
TEST(EditorThreads, AStormFromTheAudioThreadQueuesNothingPerChangeAndEndsOnTheLastValues) {
  OpenEditor e;
  e.settle();
  auto& p = *e.processor;
  p.prepareToPlay(48000.0, 64);
  std::vector<juce::AudioProcessorParameter*> stormed;
  for (auto* parameter : p.getParameters())
    if (parameter->isAutomatable()) stormed.push_back(parameter);
  ASSERT_GT(stormed.size(), 100u);

  // How many messages were waiting once the storm was over, and how many of
  // them JUCE's timer thread may have posted: one left from before, its
  // next, and two more for every 300 ms that one waits undelivered.
  struct Waiting {
    int messages;
    int timerPosts;
  };
  auto storm = [&](int changes, unsigned seed) {
    const auto started = juce::Time::getMillisecondCounter();
    std::thread audio([&] {
      std::minstd_rand random(seed);
      std::uniform_real_distribution<float> unit(0.0f, 1.0f);
      juce::AudioBuffer<float> buffer(2, 64);
      juce::MidiBuffer midi;
      for (int i = 0; i < changes; ++i) {
        auto* parameter = stormed[random() % stormed.size()];
        const float v = unit(random);
        // As the plug-in wrappers deliver automation inside process.
        parameter->setValue(v);
        parameter->sendValueChangedMessageToListeners(v);
        if (i % 100 == 99) {
          buffer.clear();
          p.processBlock(buffer, midi);
        }
      }
    });
    audio.join();
    const auto held = static_cast<int>(juce::Time::getMillisecondCounter() - started);
    return Waiting{quorvextest::drainMessages(), 2 + 2 * (held / 300)};
  };

  const auto small = storm(1000, 1);
  EXPECT_LE(small.messages, small.timerPosts) << "posted from the audio thread after 1,000 changes";
  e.settle(100);
  const size_t heapBefore = heapInUse();
  const auto large = storm(100000, 2);
  EXPECT_LE(large.messages, large.timerPosts) << "posted from the audio thread after 100,000 changes";
  EXPECT_LT(large.messages, 1000);
  EXPECT_LE(large.messages, small.messages + 16) << "messages grow with the number of changes: " << small.messages
                                                 << " after 1,000, " << large.messages << " after 100,000";
  e.settle(200);
  const auto heapAfter = heapInUse();
  EXPECT_LT(heapAfter, heapBefore + 256 * 1024) << "heap grew by " << (heapAfter - heapBefore) << " bytes";

  // Lane playback would show the lanes' twins instead of the parameters.
  e.set(pid::GlobalAutomActive, 0.0f);
  e.settle(200);
  std::vector<std::pair<juce::Component*, juce::String>> widgets;
  collectBoundWidgets(*e, widgets);
  ASSERT_GT(widgets.size(), 50u);
  auto& tree = p.getValueTreeState();
  for (const auto& [widget, id] : widgets) {
    auto* parameter = tree.getParameter(id);
    ASSERT_NE(parameter, nullptr) << id;
    const float plain = tree.getRawParameterValue(id)->load();
    if (auto* slider = dynamic_cast<juce::Slider*>(widget)) {
      const double tolerance = juce::jmax(slider->getInterval() * 0.5 + 1e-6,
                                          1e-4 * (slider->getMaximum() - slider->getMinimum()));
      EXPECT_NEAR(slider->getValue(), plain, tolerance) << id;
    } else if (auto* button = dynamic_cast<juce::Button*>(widget)) {
      EXPECT_EQ(button->getToggleState(), plain >= 0.5f) << id;
    }
  }
  p.releaseResources();
}

// A tick whose hand-over and repaint run past two intervals (a storm on a
// slow or instrumented build) makes the next ones hand over fewer
// parameters, the rest following in later ticks; nothing is lost and every
// parameter ends on its last value; once a tick finds nothing raised,
// everything goes in one tick again.
TEST(EditorThreads, ALongTickHandsOverLessAndTheRestFollows) {
  PluginProcessor p;
  ParameterMailbox mailbox(p.getValueTreeState());
  const int n = mailbox.size();
  ASSERT_GT(n, 100);
  juce::Component shown;
  shown.setVisible(true);
  std::vector<int> perTick{0};
  std::vector<float> last(static_cast<size_t>(n), -1.0f);
  mailbox.setReaction([&](const ParameterMailbox::Change& c) {
    ++perTick.back();
    last[static_cast<size_t>(c.index)] = c.value;
  });
  // From another thread, as automation arrives: nothing is posted.
  auto raiseAll = [&](float value) {
    std::thread([&] {
      for (int i = 0; i < n; ++i) mailbox.store(i, value);
    }).join();
  };
  int slowTicks = 3;
  bool quietTick = false;
  mailbox.setTickWork([&] {
    if (perTick.back() == 0) {
      quietTick = true;
      return;
    }
    if (slowTicks > 0) {
      --slowTicks;
      juce::Thread::sleep(60);
      raiseAll(static_cast<float>(slowTicks));
    }
    perTick.push_back(0);
  });
  raiseAll(9.0f);
  mailbox.start(20, shown);
  for (int i = 0; i < 400 && !(slowTicks == 0 && quietTick); ++i) guitest::pump(10);
  ASSERT_TRUE(quietTick) << "the raised parameters never all arrived";
  ASSERT_GE(perTick.size(), 4u);
  EXPECT_EQ(perTick[0], n);
  EXPECT_LE(perTick[1], n / 2);
  EXPECT_LE(perTick[2], perTick[1] / 2);
  for (int i = 0; i < n; ++i) EXPECT_EQ(last[static_cast<size_t>(i)], 0.0f) << mailbox.idAt(i);

  perTick.assign(1, 0);
  raiseAll(5.0f);
  for (int i = 0; i < 100 && perTick.size() < 2; ++i) guitest::pump(10);
  ASSERT_GE(perTick.size(), 2u);
  EXPECT_EQ(perTick[0], n) << "a quiet tick did not restore the whole hand-over";
  mailbox.stop();
}
