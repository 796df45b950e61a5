// The recorder strip and its dialog: arming, playing, recording a knob and an
// XY pad, Delete All and Delete Last, and how message-box answers are mapped.

#include "GuiTestSupport.h"

#include "editor/AutomatedKnob.h"
#include "editor/AutomationComponent.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

// Every test reaches the recorder's buttons through the header; the recorded data itself is read
// from the processor's automationManager.
AutomationComponent& recorderOf(OpenEditor& e) { return *e->header->automationComponent; }

// A lane is numbered by its parameter's index in the processor, so the tests index m.lanes with
// this value and cast it to size_t.
int laneOf(OpenEditor& e, const char* id) { return e.parameter(id).getParameterIndex(); }

// One click on Record arms recording, turns on playback, sets the mod wheel to 1 (full depth) and
// sets recordOn on each knob, each XY pad and the engine selector. A second click only disarms.
TEST(Recorder, ArmingStartsPlaybackAtFullDepthAndArmsEveryWidget) {
  OpenEditor e;
  e.settle();
  auto& strip = recorderOf(e);
  strip.recordButton->triggerClick();
  e.settle(60);
  EXPECT_TRUE(e.processor->automationManager.recordArmed.load());
  EXPECT_TRUE(e->header->recordingArmed);
  EXPECT_EQ(e.plain("Global Autom Active"), 1.0f);
  EXPECT_TRUE(e->header->playbackActive);
  EXPECT_EQ(e.plain("Keyb ModWheel"), 1.0f);
  for (auto& [id, knob] : e->automatedKnobs) EXPECT_TRUE(knob->recordOn) << id;
  for (auto* pad : e->xyControls) EXPECT_TRUE(pad->recordOn);
  EXPECT_TRUE(e->synthPanel->engineSelector->recordOn);

  // Disarming leaves playback and the wheel as they are.
  strip.recordButton->triggerClick();
  e.settle(60);
  EXPECT_FALSE(e.processor->automationManager.recordArmed.load());
  EXPECT_EQ(e.plain("Global Autom Active"), 1.0f);
  EXPECT_EQ(e.plain("Keyb ModWheel"), 1.0f);
  for (auto& [id, knob] : e->automatedKnobs) EXPECT_FALSE(knob->recordOn) << id;
}

TEST(Recorder, HistoryKeepsTheNewestMoveAndAnXyPairAsOneEntry) {
  OpenEditor e;
  e.settle();
  auto& strip = recorderOf(e);
  auto& m = e.processor->automationManager;
  // Armed on the manager directly. startRecordingParameter checks this flag, and the next test
  // shows that nothing is kept without it.
  m.recordArmed = true;
  strip.startRecordingParameter("Osc Attack");
  strip.stopRecordingParameter("Osc Attack");
  strip.startRecordingParameter("Osc Decay");
  strip.stopRecordingParameter("Osc Decay");
  strip.startRecordingParameter("Osc Attack");  // moved again: its entry becomes the newest
  strip.stopRecordingParameter("Osc Attack");
  // Attack, Decay, then Attack again leaves two entries, not three: a repeated parameter moves its
  // entry to the back instead of adding a new one.
  ASSERT_EQ(m.history.size(), 2u);
  EXPECT_EQ(m.history.back(), std::vector<int>{laneOf(e, "Osc Attack")});

  // A dragMove then a dragEnd records both of the pad's lanes as one entry, so history grows from
  // 2 to 3 and the last entry holds two lanes. The group flags are cleared once the drag ends.
  e->synthPanel->xyPad->updateHost(0.5f, 0.5f, dragMove);
  e->synthPanel->xyPad->updateHost(0.5f, 0.5f, dragEnd);
  ASSERT_EQ(m.history.size(), 3u);
  EXPECT_EQ(m.history.back().size(), 2u);
  EXPECT_FALSE(m.groupRecording);
  EXPECT_FALSE(m.groupOpen);

  // Delete Last takes the pad's two lanes together, then the knob's.
  guitest::DialogRecorder dialogs;
  // The pad's lanes are looked up from the parameter names it writes, so the test follows whatever
  // the pad is bound to.
  const int x = laneOf(e, e->synthPanel->xyPad->xParaName.toRawUTF8());
  const int y = laneOf(e, e->synthPanel->xyPad->yParaName.toRawUTF8());
  // Choice 2 is Delete Last, the third button of the clear dialog. History is [Decay, Attack, {x,
  // y}]: the first call clears x and y together, the second clears Attack, and Decay keeps its
  // data.
  strip.handleClearChoice(2);
  EXPECT_FALSE(m.lanes[static_cast<size_t>(x)].hasData);
  EXPECT_FALSE(m.lanes[static_cast<size_t>(y)].hasData);
  EXPECT_TRUE(m.lanes[static_cast<size_t>(laneOf(e, "Osc Attack"))].hasData);
  strip.handleClearChoice(2);
  EXPECT_FALSE(m.lanes[static_cast<size_t>(laneOf(e, "Osc Attack"))].hasData);
  EXPECT_TRUE(m.lanes[static_cast<size_t>(laneOf(e, "Osc Decay"))].hasData);
}

// An unarmed start and an unknown ID both leave history empty, so neither one creates an entry.
TEST(Recorder, StartingWhileNotArmedOrForAnUnknownIdDoesNothing) {
  OpenEditor e;
  e.settle();
  auto& strip = recorderOf(e);
  auto& m = e.processor->automationManager;
  strip.startRecordingParameter("Osc Attack");
  EXPECT_TRUE(m.history.empty());
  m.recordArmed = true;
  strip.startRecordingParameter("No Such Parameter");
  EXPECT_TRUE(m.history.empty());
  // Lane numbers past the lanes are ignored wherever they come from.
  m.startLaneRecording(AutomationManager::kNumLanes, "Osc Attack");
  // kNumLanes is one past the last valid lane, so both calls get lanes out of range.
  m.stopLaneRecording(AutomationManager::kNumLanes + 40);
  // An entry naming only a lane out of range: deleteLastRecording reports that nothing was deleted
  // but still drops the entry, as the next two checks show.
  m.history.push_back({AutomationManager::kNumLanes + 3});
  EXPECT_FALSE(m.deleteLastRecording());
  EXPECT_TRUE(m.history.empty());
}

// The buttons are expected in the order Cancel, Delete All, Delete Last. Their indices 0, 1 and 2
// lead to keeping both entries, clearing every lane's data and parameter ID, and dropping one
// entry.
TEST(Recorder, ClearDialogAsksAndMapsItsThreeAnswers) {
  OpenEditor e;
  e.settle();
  auto& strip = recorderOf(e);
  auto& m = e.processor->automationManager;
  m.recordArmed = true;
  strip.startRecordingParameter("Osc Attack");
  strip.stopRecordingParameter("Osc Attack");
  strip.startRecordingParameter("Osc Decay");
  strip.stopRecordingParameter("Osc Decay");

  guitest::DialogRecorder dialogs;
  strip.clearButton->triggerClick();
  e.settle(40);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Clear Automations");
  EXPECT_EQ(dialogs.shown[0].message, "Delete the most recent one or all recorded automation");
  EXPECT_EQ(dialogs.shown[0].buttons, juce::StringArray({"Cancel", "Delete All", "Delete Last"}));
  // Cancel: both recorded entries are still there.
  dialogs.answer(0);
  EXPECT_EQ(m.history.size(), 2u);

  strip.clearButton->triggerClick();
  e.settle(40);
  dialogs.answer(2);
  EXPECT_EQ(m.history.size(), 1u);

  strip.clearButton->triggerClick();
  e.settle(40);
  dialogs.answer(1);
  EXPECT_TRUE(m.history.empty());
  for (const auto& lane : m.lanes) {
    EXPECT_FALSE(lane.hasData);
    EXPECT_TRUE(lane.parameterID.isEmpty());
  }
}

// The recorder is declared outside the editor's scope, so the stored answer can still be given
// after the editor has been destroyed.
TEST(Recorder, ClosingWithTheDialogOpenMakesItsAnswerHarmless) {
  guitest::DialogRecorder dialogs;
  {
    OpenEditor e;
    e.settle();
    recorderOf(e).clearButton->triggerClick();
    e.settle(40);
  }
  ASSERT_EQ(dialogs.shown.size(), 1u);
  dialogs.answer(1);  // the editor is gone: nothing to do, nothing touched
}

TEST(Recorder, StripLayout) {
  OpenEditor e;
  auto& strip = recorderOf(e);
  strip.setSize(300, 30);
  // With 300 pixels split into thirds of 100, the first two buttons give up 2 pixels each as a
  // gap, and the last button keeps its full 100.
  EXPECT_EQ(strip.playButton->getBounds(), juce::Rectangle<int>(0, 0, 98, 30));
  EXPECT_EQ(strip.recordButton->getBounds(), juce::Rectangle<int>(100, 0, 98, 30));
  EXPECT_EQ(strip.clearButton->getBounds(), juce::Rectangle<int>(200, 0, 100, 30));
}

// Armed and playing with the host's transport running: a knob moved by the
// user writes its twin, the render records it, and the knob shows the mark.
struct PlayingHead : juce::AudioPlayHead {
  // Samples since the transport started. The render lambda advances it by one block of 480, which
  // is 10 ms at 48 kHz.
  juce::int64 time = 0;
  juce::Optional<PositionInfo> getPosition() const override {
    PositionInfo info;
    info.setIsPlaying(true);
    info.setBpm(120.0);
    info.setTimeInSamples(time);
    return info;
  }
};

TEST(Recorder, KnobMovementIsRecordedAndMarked) {
  OpenEditor e;
  e.settle();
  auto& p = *e.processor;
  PlayingHead head;
  // The processor keeps this pointer to a local object, which is why it is set back to null before
  // head goes out of scope.
  p.setPlayHead(&head);
  p.prepareToPlay(48000.0, 480);
  juce::AudioBuffer<float> buffer(2, 480);
  juce::MidiBuffer midi;
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      p.processBlock(buffer, midi);
      head.time += 480;
    }
  };

  recorderOf(e).recordButton->triggerClick();
  e.settle(60);
  render(4);

  auto& knob = *e->synthPanel->decayKnob;
  EXPECT_FALSE(knob.hasAutomationData);
  // The press starts the user's gesture. Each value is then held for 20 blocks, 9600 samples or
  // 0.2 s, so the render can record it.
  knob.mouseDown(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  // A synchronous notification makes the value reach the parameter before the next block is
  // rendered.
  knob.setValue(2.0, juce::sendNotificationSync);
  render(20);
  knob.setValue(2.5, juce::sendNotificationSync);
  render(20);
  knob.mouseUp(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  render(4);
  e.settle(60);

  EXPECT_TRUE(knob.checkAutomationData());
  EXPECT_TRUE(static_cast<bool>(knob.getProperties()["isAutomated"]));
  // The twin parameter ends at the last value the knob was set to.
  EXPECT_NEAR(e.plain("Aut-Osc Decay"), 2.5f, 1e-3f);
  const auto& lane = p.automationManager.lanes[static_cast<size_t>(laneOf(e, "Osc Decay"))];
  EXPECT_TRUE(lane.hasData);
  EXPECT_EQ(lane.parameterID, "Osc Decay");
  // head is destroyed before the processor, so the processor must not keep a pointer to it.
  p.setPlayHead(nullptr);
  p.releaseResources();
}

// The button labels in the order they appear, the button list the dialog is expected to show, the
// index pressed, and the bool the callback should receive.
struct ConfirmCase {
  const char* first;
  const char* second;
  const char* third;
  juce::StringArray shown;
  int pressed;
  bool answer;
};

// An empty third label leaves only two buttons. Only index 0 means true, so pressing 1, pressing 2
// or giving no answer (-1) all mean false.
TEST(Dialogs, ConfirmationShowsItsButtonsFirstToThirdAndMeansTrueOnlyForTheFirst) {
  const ConfirmCase cases[] = {
      {"Yes", "No", "", {"Yes", "No"}, 0, true},
      {"Yes", "No", "", {"Yes", "No"}, 1, false},
      {"Load Wavetable", "Open Wavetable Editor", "Cancel", {"Load Wavetable", "Open Wavetable Editor", "Cancel"}, 1, false},
      {"Load Wavetable", "Open Wavetable Editor", "Cancel", {"Load Wavetable", "Open Wavetable Editor", "Cancel"}, 2, false},
      {"Yes", "No", "", {"Yes", "No"}, -1, false},
  };
  juce::Component owner;
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.first) + " / " + juce::String(c.pressed));
    guitest::DialogRecorder dialogs;
    int calls = 0;
    // Starts as the opposite of the expected answer, so a callback that never runs fails the
    // check.
    bool answer = !c.answer;
    VeskoAlert::showConfirmationDialog(owner, "T", "M", [&](bool a) {
      ++calls;
      answer = a;
    }, c.second, c.first, c.third);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].buttons, c.shown);
    EXPECT_EQ(dialogs.shown[0].safeAnswer, c.shown.size() - 1) << "Escape means the last button";
    dialogs.answer(c.pressed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(answer, c.answer);
  }
}

TEST(Dialogs, ThreeButtonsPassTheirIndexAndAnythingElseAsTheSafeOne) {
  struct Case {
    int safe, pressed, expected;
  };
  // An index from 0 to 2 is passed through unchanged. Anything else becomes the safe index: {2, 3,
  // 2} turns 3 into 2, and {0, 7, 0} turns 7 into 0.
  const Case cases[] = {{0, 0, 0}, {0, 1, 1}, {0, 2, 2}, {0, 7, 0}, {0, -1, 0}, {2, 0, 0}, {2, -1, 2}, {2, 3, 2}};
  juce::Component owner;
  for (const auto& c : cases) {
    guitest::DialogRecorder dialogs;
    // A value no button yields, so a missing callback shows in the check.
    int got = -99;
    VeskoAlert::showThreeButtonDialog(owner, "T", "M", "A", "B", "C", [&](int r) { got = r; }, c.safe);
    dialogs.answer(c.pressed);
    EXPECT_EQ(got, c.expected) << "safe " << c.safe << ", pressed " << c.pressed;
  }
}

TEST(Dialogs, AnAnswerArrivesOnceAndNeverAfterTheEditorClosed) {
  guitest::DialogRecorder dialogs;
  int calls = 0;
  {
    OpenEditor e;
    VeskoAlert::showThreeButtonDialog(*e->header, "T", "M", "A", "B", "C", [&](int) { ++calls; }, 0);
    VeskoAlert::showThreeButtonDialog(*e->header, "T", "M", "A", "B", "C", [&](int) { ++calls; }, 0);
    dialogs.answer(1);
    // Two boxes are shown and then answered three times, yet calls only reaches 2: repeated
    // onResult calls on an answered box add nothing.
    dialogs.shown.front().onResult(1);
    dialogs.shown.front().onResult(1);
    EXPECT_EQ(calls, 2);
    VeskoAlert::showThreeButtonDialog(*e->header, "T", "M", "A", "B", "C", [&](int) { ++calls; }, 0);
  }
  // This box was shown before the editor closed; answering it now must leave calls at 2.
  dialogs.answer(1);
  EXPECT_EQ(calls, 2);
}

// An information box has a single OK button and no result callback. An empty message is kept as
// empty, and non-ASCII UTF-8 bytes come back equal to String::fromUTF8 of the same bytes.
TEST(Dialogs, InformationHasOneOkButtonAndTextsArriveAsUtf8) {
  guitest::DialogRecorder dialogs;
  juce::Component owner;
  VeskoAlert::showInfoDialog(owner, "Import success", "");
  VeskoAlert::showInfoDialog(owner, "Fehler \xc3\xa4", "\xe2\x80\x94");
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].buttons, juce::StringArray({"OK"}));
  EXPECT_EQ(dialogs.shown[0].message, "");
  EXPECT_FALSE(static_cast<bool>(dialogs.shown[0].onResult));
  EXPECT_EQ(dialogs.shown[1].title, juce::String::fromUTF8("Fehler \xc3\xa4"));
  EXPECT_EQ(dialogs.shown[1].message, juce::String::fromUTF8("\xe2\x80\x94"));
}

}  // namespace
