// What the editor shows is what plays: the header's playhead while lanes
// play, the synth pad's handle while one of its axes plays a lane, the LFO
// page's parts showing one LFO, help mode changing nothing, and the compare
// snapshot and the modified mark after a restore. Journeys through the
// editor's lifetimes, with the render run by hand where lanes must play.

#include "GuiTestSupport.h"

#include "PlayingTransport.h"
#include "ProcessorInternals.h"
#include "editor/AutomatedKnob.h"
#include "editor/AutomationComponent.h"
#include "editor/HelpModeLayer.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/LFOConfig.h"
#include "processor/NameTables.h"
#include "processor/PresetManager.h"

#include <map>
#include <optional>
#include <thread>

using guitest::OpenEditor;

namespace {

// 480 samples at 48 kHz make one block 10 ms of audio.
constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

// The render on the test's thread, with a host transport that plays.
struct Render {
  // Render holds a reference to the processor, so it must be destroyed before the processor; the
  // destructor clears the play head and releases resources in the reverse order of the
  // constructor.
  PluginProcessor& p;
  quorvextest::PlayingTransport head{kRate};
  juce::AudioBuffer<float> buffer{2, kBlock};
  juce::MidiBuffer midi;
  explicit Render(PluginProcessor& processor) : p(processor) {
    p.setPlayHead(&head);
    p.prepareToPlay(kRate, kBlock);
  }
  ~Render() {
    p.setPlayHead(nullptr);
    p.releaseResources();
  }
  // Renders `blocks` blocks, letting the message loop run between them.
  void play(int blocks) {
    for (int b = 0; b < blocks; ++b) {
      buffer.clear();
      p.processBlock(buffer, midi);
      head.samples += kBlock;
      // The message loop runs after every fourth block, so 40 blocks give the editor's timers ten
      // chances to see the playback move.
      if (b % 4 == 3) guitest::pump(10);
    }
  }
};

// Pixels of the playhead's colours in a picture of the header's playhead.
int playheadPixels(HeaderComponent& header) {
  auto& bar = *header.playhead;
  const auto image = bar.createComponentSnapshot(bar.getLocalBounds(), true, 1.0f);
  int lit = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x) {
      const auto c = image.getPixelAt(x, y);
      if (c == juce::Colour(0xFF00FF9B) || c == colRed) ++lit;
    }
  return lit;
}

}  // namespace

// ---------------------------------------------------------------------------
// The playhead

TEST(ShownIsPlayed, AnEditorOpenedWhileLanesPlayShowsThePlayheadEveryTime) {
  auto processor = std::make_unique<PluginProcessor>();
  // Automation playback is switched on before the editor exists, so each editor opens onto lanes
  // that are already playing.
  processor->getValueTreeState().getParameter(pid::GlobalAutomActive)->setValueNotifyingHost(1.0f);
  OpenEditor e(std::move(processor));
  Render render(*e.processor);
  // Two lifetimes: each one ends by closing and reopening the editor, so the second pass checks an
  // editor opened while playing was already going on.
  for (int lifetime = 0; lifetime < 2; ++lifetime) {
    SCOPED_TRACE(lifetime);
    e.settle();
    auto& header = *e->header;
    EXPECT_TRUE(header.automationComponent->playButton->getToggleState());
    EXPECT_TRUE(header.playbackActive);
    render.play(40);
    e.settle(60);
    EXPECT_TRUE(header.playhead->isPlaying);
    EXPECT_GT(header.playhead->progress, 0.0f);
    EXPECT_GT(playheadPixels(header), 0) << "the playhead shows without touching play";

    // Play off and on again through the button.
    header.automationComponent->playButton->triggerClick();
    e.settle(60);
    render.play(8);
    e.settle(60);
    EXPECT_FALSE(header.playbackActive);
    EXPECT_EQ(playheadPixels(header), 0);
    header.automationComponent->playButton->triggerClick();
    e.settle(60);
    render.play(8);
    e.settle(60);
    EXPECT_GT(playheadPixels(header), 0);
    e.close();
    e.open();
  }
}

// ---------------------------------------------------------------------------
// The synth pad during playback

namespace {

juce::Point<float> handleOf(const VeskoXYControl& pad) {
  const auto& d = *pad.dragger;
  const double W = pad.getWidth(), H = pad.getHeight(), w = d.getWidth(), h = d.getHeight();
  // Gives the handle's position as 0..1 over the distance it can travel, with y flipped so 1 is
  // the top; jmax keeps the divisor at least 1 when the handle is as big as the pad. For example,
  // a pad 200 wide with a handle 20 wide and x 90 gives 90/180 = 0.5.
  return {static_cast<float>(d.getX() / juce::jmax(1.0, W - w)), static_cast<float>(1.0 - d.getY() / juce::jmax(1.0, H - h))};
}

// Records a lane by moving a knob while the recorder is armed, as a user does.
void recordWithKnob(OpenEditor& e, Render& render, AutomatedKnob& knob, std::initializer_list<double> values) {
  // Arms the recorder, plays 4 blocks, and then holds each value for 25 blocks inside one press of
  // the knob, so every value ends up in the lane as part of one gesture.
  e->header->automationComponent->recordButton->triggerClick();
  e.settle(60);
  render.play(4);
  knob.mouseDown(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  for (const double v : values) {
    knob.setValue(v, juce::sendNotificationSync);
    render.play(25);
  }
  knob.mouseUp(guitest::mouseEvent(knob, {10.0f, 10.0f}));
  render.play(4);
  // The second click disarms the recorder, so the blocks played afterwards only play the lane.
  e->header->automationComponent->recordButton->triggerClick();
  e.settle(60);
}

}  // namespace

TEST(ShownIsPlayed, AnAxisWithoutALaneShowsItsParameterWhileTheOtherPlaysOne) {
  struct Case {
    const char* recorded;  // the lane, recorded on its slider
    bool swapX;            // recorded on the X pair (Harmonics / Morph), else the Y pair
    const char* still;     // the pad's other axis, set by hand
  };
  // One case records morph and keeps timbre still; the other does the opposite.
  const Case cases[] = {
      {pid::OscMorph, true, pid::OscTimbre},
      {pid::OscTimbre, false, pid::OscMorph},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recorded);
    OpenEditor e;
    e->setSize(1126, 790);
    e.settle(200);
    auto& synth = *e->synthPanel;
    auto& pad = *synth.xyPad;
    // The pad starts with morph on X and timbre on Y; the cases rely on this pairing.
    ASSERT_EQ(pad.xParaName, pid::OscMorph);
    ASSERT_EQ(pad.yParaName, pid::OscTimbre);
    e.set(pid::GlobalAutomationLen, 0.0f);  // a loop of one bar
    Render render(*e.processor);

    // The recorded parameter goes to its slider, is recorded there, and
    // comes back onto the pad.
    auto& axisButton = c.swapX ? *synth.xAxisButton : *synth.yAxisButton;
    axisButton.triggerClick();
    e.settle(60);
    auto* knob = e->automatedKnobs[c.recorded];
    ASSERT_NE(knob, nullptr);
    ASSERT_TRUE(knob->isVisible());
    // More than the one-bar loop, so the lane moves all the way round.
    recordWithKnob(e, render, *knob, {0.1, 0.3, 0.5, 0.7, 0.9, 0.2, 0.4, 0.6, 0.8});
    axisButton.triggerClick();
    e.settle(60);
    ASSERT_TRUE(pad.xParaName == c.recorded || pad.yParaName == c.recorded);

    e.set(c.still, 0.6f);
    // The still axis is remembered as its 0..1 value, which is the unit that handleOf returns.
    const float still = e.parameter(c.still).getValue();
    render.play(20);
    e.settle(100);
    for (int look = 0; look < 3; ++look) {
      render.play(13);
      e.settle(70);
      const auto handle = handleOf(pad);
      // After the swaps, which handle coordinate belongs to which parameter is read from the pad's
      // names and not assumed.
      const float shownStill = pad.yParaName == c.still ? handle.y : handle.x;
      const float shownLane = pad.yParaName == c.still ? handle.x : handle.y;
      EXPECT_NEAR(shownStill, still, 0.02f) << "look " << look;
      // The lane axis is compared with the "Aut-" twin's plain value mapped to 0..1 through the
      // recorded parameter's range; the looser 0.05 allows for the lane moving between the render
      // and the read.
      EXPECT_NEAR(shownLane, e.parameter(c.recorded).convertTo0to1(e.plain(juce::String("Aut-") + c.recorded)), 0.05f)
          << "look " << look;
    }
    // Playing the lane must leave the still parameter's value exactly where it was set by hand.
    EXPECT_NEAR(e.parameter(c.still).getValue(), still, 1e-6f) << "the sound's value stays";
    guitest::snapshot(synth, juce::String("xy_pad_one_lane_") + (c.swapX ? "morph" : "timbre"));
  }
}

// ---------------------------------------------------------------------------
// The LFO page shows one LFO

namespace {

juce::MemoryBlock stateOf(PluginProcessor& p) {
  juce::MemoryBlock block;
  p.getStateInformation(block);
  return block;
}

// As a host restores a project.
void restore(PluginProcessor& p, const juce::MemoryBlock& state) {
  p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

// Which LFO each part of the LFO page shows: -1 none, 9 the mix view.
struct LfoShown {
  int column = -1, selector = -1, pad = -1, rings = -1;
};

LfoShown lfoShown(FXComponent& fx) {
  LfoShown s;
  // Column and pad each hold the last index that is visible; a column counts only when all four of
  // its widgets are visible.
  for (size_t i = 0; i < 4; ++i) {
    const auto& set = fx.lfoPanelLeft->widgets[i];
    if (set.fadeKnob->isVisible() && set.phaseKnob->isVisible() && set.syncButton->isVisible() &&
        set.retriggerButton->isVisible())
      s.column = static_cast<int>(i);
    if (fx.lfoPanelRight->lfoButtons[i]->getToggleState()) s.selector = static_cast<int>(i);
    if (fx.lfoPads[i]->isVisible()) s.pad = static_cast<int>(i);
  }
  // When the Mix button is lit, the selector reads 9 whatever LFO button is also lit.
  if (fx.lfoPanelRight->mixButton->getToggleState()) s.selector = 9;
  // The rings must be the shown LFO's share, knob by knob.
  auto& bottom = *fx.lfoPanelBottom;
  s.rings = bottom.selectedLFO;
  for (size_t d = 0; d < bottom.knobs.size(); ++d) {
    const auto& k = *bottom.knobs[d];
    // In the mix view, and for any knob at 0, the expected ring depth is 0; otherwise it is that
    // knob's weight for the shown LFO.
    const float expected = bottom.mixShown || k.getValue() == 0.0 ? 0.0f : bottom.weights[d][static_cast<size_t>(s.rings)];
    // Any knob whose depth differs marks the rings as -2, so one wrong ring fails the comparison
    // with the expected LFO.
    if (std::abs(k.modulationDepth - expected) > 1e-6f) s.rings = -2;
  }
  return s;
}

void expectShown(FXComponent& fx, int lfo, bool mix, const char* when) {
  const auto s = lfoShown(fx);
  EXPECT_EQ(s.column, lfo) << when;
  EXPECT_EQ(s.rings, lfo) << when;
  EXPECT_EQ(s.selector, mix ? 9 : lfo) << when;
  // In the mix view the column and the rings still show the given LFO, but the selector reads 9
  // and no LFO pad is visible.
  EXPECT_EQ(s.pad, mix ? -1 : lfo) << when;
  // What the user turns in the column is that LFO's.
  EXPECT_EQ(fx.lfoPanelLeft->widgets[static_cast<size_t>(juce::jlimit(0, 3, lfo))].fadeKnob->paramID,
            LFOConfig::getLFOFadeNames()[static_cast<size_t>(juce::jlimit(0, 3, lfo))])
      << when;
}

// Wipes the user preset folder and writes two presets on construction, and deletes the folder on
// destruction, so each test using it starts and ends with a known set of user presets.
struct UserPreset {
  juce::File folder = PresetManager::getProductFolder().getChildFile("Presets");
  UserPreset() {
    folder.deleteRecursively();
    folder.createDirectory();
    // Row 0 on the distortion page, row 1 on the LFO page; both with all
    // four LFOs on.
    for (const float page : {1.0f, 5.0f}) {
      PluginProcessor p;
      for (const auto& id : LFOConfig::getLFOEnabledNames()) p.parameters.getParameter(id)->setValueNotifyingHost(1.0f);
      auto& selection = *p.parameters.getParameter(pid::FXSelection);
      selection.setValueNotifyingHost(selection.convertTo0to1(page));
      // A nonzero LFO Freq Amount gives the rings a depth to show, so a ring showing the wrong LFO
      // is caught.
      p.parameters.getParameter("LFO Freq Amount")->setValueNotifyingHost(0.7f);
      // Page 1 writes "Distorted.qvex" and page 5 writes "Four LFOs.qvex".
      p.createStateDocument()->writeTo(folder.getChildFile(page == 1.0f ? "Distorted.qvex" : "Four LFOs.qvex"));
    }
  }
  ~UserPreset() { folder.deleteRecursively(); }
};

}  // namespace

TEST(ShownIsPlayed, TheLfoPageShowsOneLfoWhateverSwitchesItOrLoadsAPreset) {
  UserPreset preset;
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle(200);
  auto& fx = *e->fxPanel;
  auto& list = *e->presetList;
  // The amount is set before the LFO page opens, so the rings have a share of LFO 1 to show.
  e.set("LFO Freq Amount", 0.5f);
  e.set(pid::FXSelection, 5.0f);
  e.settle(60);
  expectShown(fx, 0, false, "the LFO page opens on LFO 1");

  fx.lfoPanelRight->lfoButtons[1]->triggerClick();
  e.settle(60);
  expectShown(fx, 1, false, "LFO 2 chosen");

  // LFO 3 is switched off and then on through its parameter, not through the page, and the page
  // follows to LFO 3.
  e.set("LFO 3 Enabled", 0.0f);
  e.set("LFO 3 Enabled", 1.0f);
  e.settle(60);
  expectShown(fx, 2, false, "LFO 3 switched on elsewhere");
  guitest::snapshot(fx, "lfo_page_lfo3_switched_on");
  e.set("LFO 3 Enabled", 0.0f);
  e.settle(60);
  expectShown(fx, 2, false, "switched off again: the page stays");

  list.categorySelector->setValue(PresetManager::kUserPresets, juce::sendNotificationSync);
  // The user category lists exactly the two presets that UserPreset wrote.
  ASSERT_EQ(list.getNumRows(), 2);
  ASSERT_TRUE(list.loadPresetWithNumber(1));
  e.settle(60);
  expectShown(fx, 0, false, "a preset load");

  // The mix view: the column and the rings follow, the light stays on Mix.
  fx.lfoPanelRight->mixButton->triggerClick();
  e.settle(60);
  fx.modulationPad->enableButtons[3]->triggerClick();  // LFO 4 off (the preset had it on)
  fx.modulationPad->enableButtons[3]->triggerClick();  // and on again
  e.settle(60);
  expectShown(fx, 3, true, "LFO 4 switched on in the mix view");
  fx.lfoPanelRight->lfoButtons[0]->triggerClick();
  e.settle(60);
  expectShown(fx, 0, false, "LFO 1 chosen after the mix view");

  // A load on another effect page: that page stays; the LFO page then opens
  // on LFO 1 everywhere.
  fx.lfoPanelRight->lfoButtons[2]->triggerClick();
  e.settle(60);
  e.set(pid::FXSelection, 1.0f);
  e.settle(60);
  ASSERT_TRUE(list.loadPresetWithNumber(0));
  e.settle(60);
  EXPECT_TRUE(fx.fxPad->isVisible());
  EXPECT_FALSE(fx.lfoPanelLeft->isVisible());
  e.set(pid::FXSelection, 5.0f);
  e.settle(60);
  expectShown(fx, 0, false, "the LFO page after a load elsewhere");

  // A host restore is a load too.
  fx.lfoPanelRight->lfoButtons[3]->triggerClick();
  e.settle(60);
  const auto state = stateOf(*e.processor);
  restore(*e.processor, state);
  e.settle(60);
  expectShown(fx, 0, false, "a restore");
  guitest::snapshot(fx, "lfo_page_after_restore");
}

// ---------------------------------------------------------------------------
// Restores: the compare snapshot and the modified mark

namespace {

// A state as a project holds it: engine 3, timbre 0.25, named "Pad".
juce::MemoryBlock projectState() {
  PluginProcessor p;
  // The engine value is converted through the parameter's range, while timbre's 0.25 is set as a
  // 0..1 value directly.
  p.parameters.getParameter(pid::OscEngine)->setValueNotifyingHost(p.parameters.getParameter(pid::OscEngine)->convertTo0to1(3.0f));
  p.parameters.getParameter(pid::OscTimbre)->setValueNotifyingHost(0.25f);
  p.setCurrentPresetName("Pad");
  return stateOf(p);
}

// The four ways a restore can meet an editor: while it is open, from another thread, while it is
// closed, and in an instance before its editor exists.
enum class Reopen { restoreWithEditorOpen, restoreOnAHostThread, restoreWhileClosedThenOpen, newInstance };

}  // namespace

TEST(ShownIsPlayed, AfterARestoreEditsAreMarkedAndCompareReturnsToTheRestoredSound) {
  const auto state = projectState();
  for (const auto how : {Reopen::restoreWithEditorOpen, Reopen::restoreOnAHostThread,
                         Reopen::restoreWhileClosedThenOpen, Reopen::newInstance}) {
    SCOPED_TRACE(static_cast<int>(how));
    std::unique_ptr<OpenEditor> e;
    if (how == Reopen::newInstance) {
      // For a new instance the state is restored into a processor that has never had an editor,
      // and the editor is opened on it afterwards.
      auto p = std::make_unique<PluginProcessor>();
      restore(*p, state);
      e = std::make_unique<OpenEditor>(std::move(p));
    } else {
      e = std::make_unique<OpenEditor>();
      e->settle(300);
      // What was there before: another preset, edited.
      auto& before = *(*e)->presetList;
      // Before the restore, a different preset named "Old" is backed up and edited to engine 9, so
      // the restore has to clear the edit mark.
      before.backupCurrentPreset("Old");
      e->set(pid::OscEngine, 9.0f);
      e->settle(60);
      ASSERT_TRUE(before.isEdited);
      if (how == Reopen::restoreWithEditorOpen) restore(*e->processor, state);
      // The thread is joined at once; the editor's part of the restore still waits for the message
      // thread, which is why the check below pumps.
      if (how == Reopen::restoreOnAHostThread) std::thread([&] { restore(*e->processor, state); }).join();
      if (how == Reopen::restoreWhileClosedThenOpen) {
        e->close();
        restore(*e->processor, state);
        e->open();
      }
    }
    auto& ed = *e;
    auto& list = *ed->presetList;
    auto title = [&] { return ed->header->presetsHeader->presetsButton->title; };
    // A host's thread leaves the editor's part to the message thread.
    ASSERT_TRUE(guitest::pumpUntil([&] { return list.trackEdits && title().startsWith("Pad"); }, 2000))
        << "no snapshot after the restore";
    EXPECT_EQ(title(), "Pad");
    EXPECT_FALSE(list.isEdited);
    EXPECT_EQ(ed.plain(pid::OscEngine), 3.0f);

    // An edit after the restore marks the title as "Pad*" and turns the compare toggle on.
    ed.set(pid::OscEngine, 7.0f);
    ed.settle(60);
    EXPECT_EQ(title(), "Pad*");
    EXPECT_TRUE(list.compareButton->getToggleState());

    // The first compare click brings back the restored sound, engine 3 and timbre 0.25; the second
    // goes back to the edit with engine 7 and keeps the mark.
    list.compareButton->triggerClick();
    ed.settle(60);
    EXPECT_EQ(ed.plain(pid::OscEngine), 3.0f) << "Compare shows the restored sound";
    EXPECT_NEAR(ed.plain(pid::OscTimbre), 0.25f, 1e-6f);
    list.compareButton->triggerClick();
    ed.settle(60);
    EXPECT_EQ(ed.plain(pid::OscEngine), 7.0f) << "and back to the edit";
    EXPECT_EQ(title(), "Pad*");
  }
}

TEST(ShownIsPlayed, InitNamesTheSoundInTheHeaderAndAReopenedEditorAgrees) {
  OpenEditor e;
  e.settle(300);
  auto& list = *e->presetList;
  // Init puts "_Init" in the header and in the current name while leaving the name field empty;
  // closing and reopening the editor keeps the header title.
  list.initButton->triggerClick();
  e.settle(60);
  EXPECT_EQ(e->header->presetsHeader->presetsButton->title, "_Init");
  EXPECT_EQ(list.presetNameEditor->getText(), "") << "the name field waits for a new name";
  EXPECT_EQ(list.currentPresetName, "_Init");
  e.close();
  e.open();
  e.settle(60);
  EXPECT_EQ(e->header->presetsHeader->presetsButton->title, "_Init");
}

TEST(ShownIsPlayed, SavingAnEditedFactoryPresetAsksTheFactoryQuestionWhicheverListShows) {
  // A project saved before states named the preset's file: only its name.
  PluginProcessor source;
  source.setCurrentPreset("Airy Lead", {});
  const auto state = stateOf(source);
  // The same restored factory preset is saved from each of the three lists, so the question must
  // not depend on which list is showing.
  for (const int category : {static_cast<int>(PresetManager::kFactoryPresets), PresetManager::kFavouritesCategory,
                             static_cast<int>(PresetManager::kUserPresets)}) {
    SCOPED_TRACE(category);
    guitest::DialogRecorder dialogs;
    OpenEditor e;
    e.settle(300);
    auto& list = *e->presetList;
    list.categorySelector->setValue(category, juce::sendNotificationSync);
    restore(*e.processor, state);
    // Edits are tracked only once the restore has reached the message thread, so the edit waits
    // for that.
    ASSERT_TRUE(guitest::pumpUntil([&] { return list.trackEdits; }, 2000));
    e.set(pid::OscTimbre, 0.8f);
    e.settle(60);
    ASSERT_EQ(list.presetNameEditor->getText(), "Airy Lead*");
    list.saveButton->triggerClick();
    e.settle(40);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].message.contains("You cannot override Factory presets")) << dialogs.shown[0].message;
    EXPECT_TRUE(dialogs.shown[0].message.contains("'Airy Lead (U).qvex'")) << dialogs.shown[0].message;
    // Answer 1 declines, and the file the dialog offered must not exist afterwards.
    dialogs.answer(1);  // No: nothing written
    e.settle(20);
    EXPECT_FALSE(e->presetManager->getUserPresetFile("Airy Lead (U).qvex").existsAsFile());
  }
}

// ---------------------------------------------------------------------------
// Help mode explains and changes nothing

namespace {

// Everything a press could change: every parameter and twin, the notes held,
// the preset and the favourites.
struct Untouched : juce::MidiKeyboardState::Listener {
  // The snapshot is taken in the constructor and compared in check; the listener is registered on
  // the processor's keyboard state and removed again in the destructor, so it must not outlive the
  // editor.
  OpenEditor& e;
  std::map<juce::String, float> values;
  juce::String preset;
  std::map<int, std::set<juce::String>> favourites;
  int notesStarted = 0;
  ~Untouched() override { e.processor->getKeyboardState().removeListener(this); }
  // Only note-ons are counted; any note started by a press fails check.
  void handleNoteOn(juce::MidiKeyboardState*, int, int, float) override { ++notesStarted; }
  void handleNoteOff(juce::MidiKeyboardState*, int, int, float) override {}
  explicit Untouched(OpenEditor& editor) : e(editor) {
    e.processor->getKeyboardState().addListener(this);
    for (auto* p : e.processor->getParameters())
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p)) values[withId->paramID] = p->getValue();
    preset = e.processor->getCurrentPresetName();
    favourites = e->presetManager->favourites;
  }
  void check(const juce::String& what) const {
    for (auto* p : e.processor->getParameters()) {
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p)) {
        // Values are compared exactly, in their 0..1 form, for every parameter that has an ID.
        EXPECT_EQ(p->getValue(), values.at(withId->paramID)) << what << ": " << withId->paramID;
      }
    }
    EXPECT_EQ(notesStarted, 0) << what;
    juce::MidiBuffer queued;
    // Drains up to 1 << 20 samples of MIDI queued in the processor's collector; any event means a
    // press sent a message. Draining also empties the queue.
    internals(*e.processor).midiCollector.removeNextBlockOfMessages(queued, 1 << 20);
    EXPECT_EQ(queued.getNumEvents(), 0) << what;
    EXPECT_EQ(e.processor->getCurrentPresetName(), preset) << what;
    EXPECT_EQ(e->presetManager->favourites, favourites) << what;
  }
};

juce::String ownText(juce::Component* c) {
  // Gives the tooltip for the three widget kinds that have one, and an empty string for any other
  // component.
  if (auto* b = dynamic_cast<VeskoButton*>(c)) return b->tooltip;
  if (auto* k = dynamic_cast<VeskoKnob*>(c)) return k->tooltip;
  if (auto* s = dynamic_cast<SegmentsSlider*>(c)) return s->tooltip;
  return {};
}

enum class Scene { synth, lfoPage, mixView, browser };

struct HelpCase {
  const char* what;
  Scene scene;
  std::function<juce::Component*(PluginEditor&)> control;
  juce::Point<float> at;   // as fractions of the control's size
  const char* text;        // part of the help text; null: the control's own help text
};

// Shows the browser only for the browser scene, and selects page 5 for the LFO and mix scenes and
// page 0 otherwise; the mix menu is set only after the page has settled.
void setScene(OpenEditor& e, Scene scene) {
  auto& fx = *e->fxPanel;
  e->presetList->setVisible(scene == Scene::browser);
  e.set(pid::FXSelection, scene == Scene::lfoPage || scene == Scene::mixView ? 5.0f : 0.0f);
  e.settle(40);
  if (scene == Scene::mixView) fx.showMixMenu(true);
  if (scene == Scene::lfoPage) fx.showMixMenu(false);
  e.settle(40);
}

const std::vector<HelpCase>& helpCases() {
  using C = juce::Component;
  // The cases are grouped by scene, so the loop sets a scene only when the next case needs another
  // one; being static, the table is built once.
  static const std::vector<HelpCase> cases{
      {"synth pad", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->xyPad.get(); }, {0.2f, 0.8f}, "X: "},
      {"synth pad handle", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->xyPad->dragger.get(); }, {0.5f, 0.5f}, "X: "},
      {"engine strip", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->engineSelector.get(); }, {0.2f, 0.5f}, "play this engine"},
      {"output selector", Scene::synth, [](PluginEditor& e) -> C* { return e.header->outputSelector.get(); }, {0.9f, 0.5f}, nullptr},
      {"effect selector", Scene::synth, [](PluginEditor& e) -> C* { return e.fxPanel->fxSelector.get(); }, {0.3f, 0.5f}, nullptr},
      {"attack knob", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->attackKnob.get(); }, {0.5f, 0.6f}, nullptr},
      {"vertical slider", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->harmonicsSlider->isVisible() ? e.synthPanel->harmonicsSlider.get() : e.synthPanel->morphSlider.get(); }, {0.5f, 0.3f}, nullptr},
      {"axis button", Scene::synth, [](PluginEditor& e) -> C* { return e.synthPanel->yAxisButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"arp button", Scene::synth, [](PluginEditor& e) -> C* { return e.fxPanel->arpButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"hold button", Scene::synth, [](PluginEditor& e) -> C* { return e.fxPanel->holdButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"effects pad", Scene::synth, [](PluginEditor& e) -> C* { return e.fxPanel->fxPad.get(); }, {0.7f, 0.3f}, "X: "},
      {"mix knob", Scene::synth, [](PluginEditor& e) -> C* { return e.fxPanel->reverbMixKnob.get(); }, {0.5f, 0.6f}, nullptr},
      {"keyboard", Scene::synth, [](PluginEditor& e) -> C* { return &e.keyboard->keyboard; }, {0.3f, 0.8f}, "plays notes"},
      {"pitch wheel", Scene::synth, [](PluginEditor& e) -> C* { return e.keyboard->pitchWheel.get(); }, {0.5f, 0.2f}, nullptr},
      {"mod wheel", Scene::synth, [](PluginEditor& e) -> C* { return e.keyboard->modWheel.get(); }, {0.5f, 0.2f}, nullptr},
      {"octave button", Scene::synth, [](PluginEditor& e) -> C* { return e.keyboard->octaveUpButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"record button", Scene::synth, [](PluginEditor& e) -> C* { return e.header->automationComponent->recordButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"next preset", Scene::synth, [](PluginEditor& e) -> C* { return e.header->presetsHeader->nextButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"LFO pad", Scene::lfoPage, [](PluginEditor& e) -> C* { return e.fxPanel->lfoPads[0].get(); }, {0.3f, 0.6f}, "X: Shape, Y: Frequency"},
      {"LFO selector", Scene::lfoPage, [](PluginEditor& e) -> C* { return e.fxPanel->lfoPanelRight->lfoButtons[2].get(); }, {0.5f, 0.5f}, nullptr},
      {"LFO retrigger", Scene::lfoPage, [](PluginEditor& e) -> C* { return e.fxPanel->lfoPanelLeft->widgets[0].retriggerButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"LFO fade", Scene::lfoPage, [](PluginEditor& e) -> C* { return e.fxPanel->lfoPanelLeft->widgets[0].fadeKnob.get(); }, {0.5f, 0.6f}, nullptr},
      {"amount knob", Scene::lfoPage, [](PluginEditor& e) -> C* { return e.fxPanel->lfoPanelBottom->knobs[0].get(); }, {0.5f, 0.6f}, nullptr},
      {"modulation handle", Scene::mixView, [](PluginEditor& e) -> C* { return e.fxPanel->modulationPad->draggers[0].get(); }, {0.5f, 0.5f}, "modulation destination"},
      {"modulation pad", Scene::mixView, [](PluginEditor& e) -> C* { return e.fxPanel->modulationPad.get(); }, {0.5f, 0.5f}, "modulation destination"},
      {"modulation corner", Scene::mixView, [](PluginEditor& e) -> C* { return e.fxPanel->modulationPad->enableButtons[1].get(); }, {0.5f, 0.5f}, nullptr},
      {"preset row", Scene::browser, [](PluginEditor& e) -> C* { return &e.presetList->presetList; }, {0.3f, 0.03f}, "load it"},
      {"heart", Scene::browser, [](PluginEditor& e) -> C* { return e.presetList->presetList.getComponentForRowNumber(1); }, {0.97f, 0.5f}, "favourite"},
      {"preset name", Scene::browser, [](PluginEditor& e) -> C* { return e.presetList->presetNameEditor.get(); }, {0.5f, 0.5f}, "saved under"},
      {"category", Scene::browser, [](PluginEditor& e) -> C* { return e.presetList->categorySelector.get(); }, {0.5f, 0.05f}, nullptr},
      {"init button", Scene::browser, [](PluginEditor& e) -> C* { return e.presetList->initButton.get(); }, {0.5f, 0.5f}, nullptr},
      {"randomize button", Scene::browser, [](PluginEditor& e) -> C* { return e.presetList->randomizeButton.get(); }, {0.5f, 0.5f}, nullptr},
  };
  return cases;
}

// Visible up to the editor (without a display nothing is on screen).
bool shownInEditor(const juce::Component& c) {
  // Walks from the control up through each parent; any hidden one means the control is not shown.
  for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    if (!p->isVisible()) return false;
  return true;
}

void dismissHelp(OpenEditor& e) {
  // Closes a help box if one is showing, then settles so the next press starts with none open.
  if (e->helpBox != nullptr) e->helpBox->exitModalState(0);
  e.settle(20);
}

}  // namespace

// Each control is pressed (and dragged) where the window's mouse would
// reach it in help mode: on the layer over the window.
TEST(ShownIsPlayed, InHelpModeEveryKindOfControlExplainsItselfAndChangesNothing) {
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle(200);
  e.set("LFO Freq Amount", 0.5f);  // a modulation handle to press
  e.set(pid::OscTimbre, 0.3f);
  e.settle(40);
  auto& layer = *e->helpLayer;
  e->header->helpButton->triggerClick();
  e.settle(40);
  ASSERT_TRUE(e->helpMode);
  // Any box left over from switching help mode on is closed before the first case.
  dismissHelp(e);

  // The optional starts empty, so the first case always sets its scene.
  std::optional<Scene> shown;
  for (const auto& c : helpCases()) {
    if (shown != c.scene) setScene(e, c.scene);
    shown = c.scene;
    auto* control = c.control(*e);
    ASSERT_NE(control, nullptr) << c.what;
    ASSERT_TRUE(shownInEditor(*control)) << c.what;
    // The fraction becomes pixels in the control, for example 0.2 of a 200-wide control is x 40,
    // and is then mapped into the layer's coordinates.
    const juce::Point<float> local{c.at.x * static_cast<float>(control->getWidth()),
                                   c.at.y * static_cast<float>(control->getHeight())};
    const auto at = layer.getLocalPoint(control, local);
    // The snapshot is taken after the scene is set, so only the presses on this control are
    // checked against it.
    Untouched before(e);
    // The layer must claim the point, or the presses below would reach the control itself.
    ASSERT_TRUE(layer.hitTest(juce::roundToInt(at.x), juce::roundToInt(at.y))) << c.what;
    // Both a left and a right press go through down, drag, up and double-click, and each must end
    // with a help box.
    for (const bool right : {false, true}) {
      const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
      layer.mouseDown(guitest::mouseEvent(layer, at, mods));
      layer.mouseDrag(guitest::mouseEvent(layer, at + juce::Point<float>(25.0f, -15.0f), mods));
      layer.mouseUp(guitest::mouseEvent(layer, at + juce::Point<float>(25.0f, -15.0f), mods));
      layer.mouseDoubleClick(guitest::mouseEvent(layer, at, mods));
      e.settle(30);
      ASSERT_NE(e->helpBox, nullptr) << c.what;
      const auto text = e->helpBox->label().getText();
      if (c.text != nullptr)
        EXPECT_TRUE(text.contains(c.text)) << c.what << ": " << text;
      else
        EXPECT_EQ(text, ownText(control)) << c.what;
      EXPECT_TRUE(text.isNotEmpty()) << c.what;
      dismissHelp(e);
    }
    before.check(c.what);
  }

  // "?" and the product name still answer.
  setScene(e, Scene::synth);
  // The help and about buttons are not covered by the layer, so "?" can end help mode and the
  // product name stays clickable.
  for (auto* open : {static_cast<juce::Component*>(e->header->helpButton.get()),
                     static_cast<juce::Component*>(e->header->aboutButton.get())}) {
    const auto at = layer.getLocalPoint(open, open->getLocalBounds().getCentre());
    EXPECT_FALSE(layer.hitTest(at.x, at.y));
  }
  e->header->helpButton->triggerClick();
  e.settle(40);
  ASSERT_FALSE(e->helpMode);
  auto& pad = *e->synthPanel->xyPad;
  const auto centre = layer.getLocalPoint(&pad, pad.getLocalBounds().getCentre());
  // Once help mode is off the layer no longer claims the pad's centre, so presses reach the pad
  // again.
  EXPECT_FALSE(layer.hitTest(centre.x, centre.y)) << "out of help mode the pad takes its presses";
}

// The widgets' own presses, as probes or owners call them, also keep still in
// help mode.
TEST(ShownIsPlayed, InHelpModeAPressOnAPadTheEngineStripOrAKnobChangesNothing) {
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle(200);
  e.set("LFO Freq Amount", 0.5f);
  e.settle(40);
  // Help mode is set on the field directly, and the presses go straight to the widgets instead of
  // the layer.
  e->helpMode = true;
  Untouched before(e);
  // Each press is a down, a drag of 30 by 10 pixels and an up, and must leave a help box, which is
  // then closed.
  auto press = [&](juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) {
    c.mouseDown(guitest::mouseEvent(c, at, mods));
    c.mouseDrag(guitest::mouseEvent(c, at + juce::Point<float>(30.0f, 10.0f), mods));
    c.mouseUp(guitest::mouseEvent(c, at + juce::Point<float>(30.0f, 10.0f), mods));
    e.settle(30);
    EXPECT_NE(e->helpBox, nullptr);
    dismissHelp(e);
  };
  auto& pad = *e->synthPanel->xyPad;
  press(pad, {20.0f, 20.0f});
  press(*pad.dragger, {5.0f, 5.0f});
  auto& strip = *e->synthPanel->engineSelector;
  press(strip, {40.0f, 5.0f});
  press(strip, {40.0f, 5.0f}, juce::ModifierKeys::rightButtonModifier);
  // A right press on the engine strip in help mode must not open its menu.
  EXPECT_FALSE(strip.menuOpen);
  e.set(pid::FXSelection, 5.0f);
  e.settle(40);
  e->fxPanel->showMixMenu(true);
  e.settle(40);
  auto& mod = *e->fxPanel->modulationPad;
  // The press lands on the first handle's centre, taken from the handle's bounds.
  press(mod, mod.draggers[0]->getBounds().getCentre().toFloat());
  e.set(pid::FXSelection, 0.0f);
  e.settle(40);
  auto& knob = *e->synthPanel->attackKnob;
  // The knob gets a double-click, with no check for a help box.
  knob.mouseDoubleClick(guitest::mouseEvent(knob, {10.0f, 30.0f}));
  // One check covers every press above, so a change from any of them fails it.
  before.check("widgets' own presses");
}
