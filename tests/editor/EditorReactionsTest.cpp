// The editor's parameter reactions: engines, effect pages, the arpeggiator's
// hold release, playback forwarding, and that opening the editor or loading a
// state changes no parameter.

#include "GuiTestSupport.h"
#include "EditorBinaryData.h"

#include "editor/AutomatedKnob.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

// Each test opens an editor on a processor, sets parameters as a host would through
// OpenEditor::set, and pumps the message loop with settle so the editor's posted reactions and
// timers run. It then reads widget state straight from the editor's public panels. Table-driven
// tests walk their rows in one editor with SCOPED_TRACE, so a failure names its row and each row
// also tests the change away from the row before it. Later tests build the processor before the
// editor with processorWith and setPlain, and compare stateOf blocks to show that opening,
// restoring, loading and lane playback write no parameter. EngineCase is one expected row per
// engine index.
struct EngineCase {
  int engine;
  bool adsr;
  const char* lpgName;
  bool lpgColour;
  bool userDataButton;
  const char* userDataTitle;
  double harmonicsStep;
};

// The rows run in order in one editor. settle(60) gives the posted engine reaction time to land
// before anything is read. The harmonics step 0.03125 expected for engine 19 is 1/32.
TEST(EditorReactions, EngineChoiceSetsKnobsButtonsAndSteps) {
  const EngineCase cases[] = {
      {0, true, "LPG DECAY", true, false, nullptr, 0.001},
      {5, true, "LPG DECAY", true, true, "WAVETABLE", 0.001},
      {12, false, "DECAY", false, false, nullptr, 0.001},
      {19, true, "DECAY", false, true, "DX7 BANK", 0.03125},
  };
  OpenEditor e;
  e.settle();
  auto& synth = *e->synthPanel;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.engine);
    e.set("Osc Engine", static_cast<float>(c.engine));
    e.settle(60);
    EXPECT_EQ(e->currentEngine, c.engine);
    EXPECT_EQ(synth.engineSelector->selectedIndex, c.engine);
    for (auto* k : {synth.attackKnob.get(), synth.decayKnob.get(), synth.sustainKnob.get(), synth.releaseKnob.get()})
      EXPECT_EQ(k->isEnabled(), c.adsr);
    EXPECT_EQ(synth.lpgDecayKnob->nameLabel.getText(), c.lpgName);
    EXPECT_EQ(synth.lpgColorKnob->isEnabled(), c.lpgColour);
    // Exactly one of the user-data button and the init button is expected to show for every
    // engine.
    EXPECT_EQ(e->presetList->userDataButton->isVisible(), c.userDataButton);
    EXPECT_EQ(e->presetList->initButton->isVisible(), !c.userDataButton);
    // Only rows that show the user-data button carry a title to compare.
    if (c.userDataTitle != nullptr) {
      EXPECT_EQ(e->presetList->userDataButton->getButtonText(), c.userDataTitle);
    }
    EXPECT_DOUBLE_EQ(synth.harmonicsSlider->getInterval(), c.harmonicsStep);
  }
}

// One expected row per effect page and modulation choice. The Delay page appears twice, differing
// only in its sync flag. Only the filter row expects an empty page caption.
struct PageCase {
  int page, mod;
  bool delaySynced;
  const char* caption;
  const char* x;
  const char* y;
  const char* pageCaption;
};

TEST(EditorReactions, EffectPagesBindThePadAndShowTheirControls) {
  const PageCase cases[] = {
      {0, 0, false, "Filter", "Filter Freq", "Filter Reso", ""},
      {1, 0, false, "Distortion", "Dist Strenght", "Dist Input", "Pow"},
      {2, 0, false, "Chorus", "Chorus Rate", "Chorus Depth", "FEEDBACK"},
      {2, 1, false, "Phaser", "Phaser Rate", "Phaser Depth", "FEEDBACK"},
      {3, 0, true, "Delay", "Delay SyncedTime", "Delay Feedback", "SPREAD"},
      {3, 0, false, "Delay", "Delay Time", "Delay Feedback", "SPREAD"},
      {4, 0, false, "Reverb", "Reverb Time", "Reverb Damping", "SPREAD"},
  };
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.page) + "/" + juce::String(c.mod) + (c.delaySynced ? " synced" : ""));
    // Modulation and sync are set before the page, so switching the page is what must rebind the
    // pad with the values already in place.
    e.set("FX Modulation Select", static_cast<float>(c.mod));
    e.set("Delay Synced", c.delaySynced ? 1.0f : 0.0f);
    e.set("FX Selection", static_cast<float>(c.page));
    e.settle(60);
    // The pad shows its caption in upper case, so the row's caption is upper-cased before
    // comparing.
    EXPECT_EQ(fx.fxPad->engineLabel.getText(), juce::String(c.caption).toUpperCase());
    EXPECT_EQ(fx.fxPad->xParaName, c.x);
    EXPECT_EQ(fx.fxPad->yParaName, c.y);
    EXPECT_EQ(fx.fxSliderLabel.getText(), c.pageCaption);
    EXPECT_EQ(fx.distModelSlider->isVisible(), c.page == 1);
    EXPECT_EQ(fx.filterOnButton->isVisible(), c.page == 0);
    // On the chorus page the modulation choice picks which feedback slider shows: 0 shows the
    // chorus one, 1 shows the phaser one.
    EXPECT_EQ(fx.chorusFeedbackSlider->isVisible(), c.page == 2 && c.mod == 0);
    EXPECT_EQ(fx.phaserFeedbackSlider->isVisible(), c.page == 2 && c.mod == 1);
    EXPECT_EQ(fx.delaySpreadSlider->isVisible(), c.page == 3);
    EXPECT_EQ(fx.reverbDiffusionSlider->isVisible(), c.page == 4);
    if (c.page == 2) {
      EXPECT_EQ(fx.padIconData, c.mod == 0 ? EditorData::fx03c_svg : EditorData::fx03f_svg);
    }
  }
  // The LFO page hides every page control and leaves the pad as it was.
  e.set("FX Selection", 5.0f);
  e.settle(60);
  EXPECT_FALSE(fx.reverbDiffusionSlider->isVisible());
  // The loop ended on the Reverb row, so an unchanged pad still names the reverb time on its x
  // axis.
  EXPECT_EQ(fx.fxPad->xParaName, "Reverb Time");
  EXPECT_TRUE(fx.lfoPads[0]->isVisible());
}

// The sync flag changes while the filter page shows. The pad must stay on the filter, and it picks
// up the unsynced delay time only once page 3 is chosen.
TEST(EditorReactions, DelaySyncedOnAnotherPageWaitsForTheDelayPage) {
  OpenEditor e;
  e.settle();
  e.set("FX Selection", 0.0f);
  e.settle(40);
  e.set("Delay Synced", 0.0f);
  e.settle(40);
  EXPECT_EQ(e->fxPanel->fxPad->xParaName, "Filter Freq");
  e.set("FX Selection", 3.0f);
  e.settle(40);
  EXPECT_EQ(e->fxPanel->fxPad->xParaName, "Delay Time");
}

// The first pass turns the arpeggiator on and the second turns it off. Hold is set first each
// time, and either change must drop it to 0. The arp mode knob follows the arpeggiator's state.
TEST(EditorReactions, ArpeggiatorChangedLiveReleasesHoldEitherWay) {
  OpenEditor e;
  e.settle();
  for (const float arp : {1.0f, 0.0f}) {
    e.set("Keyb Note Hold", 1.0f);
    e.settle(40);
    e.set("Arpeggiator", arp);
    e.settle(60);
    EXPECT_EQ(e.plain("Keyb Note Hold"), 0.0f) << "arpeggiator " << arp;
    EXPECT_EQ(e->fxPanel->arpModeKnob->isEnabled(), arp != 0.0f);
  }
}

// Runs setUp on a fresh processor before any editor exists, so the values are in place when the
// editor first reads them.
std::unique_ptr<PluginProcessor> processorWith(const std::function<void(PluginProcessor&)>& setUp) {
  auto p = std::make_unique<PluginProcessor>();
  setUp(*p);
  return p;
}

// Converts the plain value through the parameter's own range before setting it, notifying
// listeners as a host change would.
void setPlain(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

// Serialises the whole processor state. The tests compare these blocks for byte-for-byte equality.
juce::MemoryBlock stateOf(PluginProcessor& p) {
  juce::MemoryBlock block;
  p.getStateInformation(block);
  return block;
}

// Opening the editor, its start-up timer and its priming write nothing.
TEST(EditorReactions, OpeningTheEditorChangesNoParameter) {
  auto p = processorWith([](PluginProcessor& q) {
    setPlain(q, "Arpeggiator", 1.0f);
    setPlain(q, "Keyb Note Hold", 1.0f);
    setPlain(q, "Osc Frequency", 3.5f);  // off the octave grid the knob snaps to
    setPlain(q, "Osc Engine", 19.0f);
    setPlain(q, "Osc Harmonics", 0.37f);
    setPlain(q, "FX Selection", 3.0f);
  });
  // The snapshot is taken before the editor exists, so any write made while opening or settling
  // shows up as a difference.
  const auto before = stateOf(*p);
  OpenEditor e(std::move(p));
  e.settle(300);
  EXPECT_EQ(stateOf(*e.processor), before);
  // Hold stays on with the arpeggiator on, unlike a live arpeggiator change, which releases it.
  EXPECT_EQ(e.plain("Keyb Note Hold"), 1.0f);
}

// What a state restore or a preset load brings is what plays.
TEST(EditorReactions, StateRestoreAndPresetLoadKeepTheirHold) {
  auto source = processorWith([](PluginProcessor& q) {
    setPlain(q, "Arpeggiator", 1.0f);
    setPlain(q, "Keyb Note Hold", 1.0f);
  });
  const auto saved = stateOf(*source);
  // The same source state is kept both as a binary block and as a state document, so both load
  // paths restore identical values.
  const auto document = source->createStateDocument();
  const std::pair<const char*, std::function<void(PluginProcessor&)>> loads[] = {
      {"state restore", [&](PluginProcessor& p) { p.setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); }},
      {"preset load", [&](PluginProcessor& p) { ASSERT_TRUE(p.applyStateDocument(*document, "Held.qvex")); }},
  };
  for (const auto& [what, load] : loads) {
    SCOPED_TRACE(what);
    // Each load runs in a fresh editor, after its start-up has settled, so the editor's reaction
    // to the load is what gets tested.
    OpenEditor e;
    e.settle();
    load(*e.processor);
    e.settle(120);
    EXPECT_EQ(e.plain("Arpeggiator"), 1.0f);
    EXPECT_EQ(e.plain("Keyb Note Hold"), 1.0f);
    EXPECT_TRUE(e->fxPanel->arpModeKnob->isEnabled());
  }
}

// A change made by the host while a restore runs on another thread is still
// marked as loaded when the editor hands it over.
TEST(EditorReactions, StateRestoreOnAHostThreadKeepsItsHold) {
  auto source = processorWith([](PluginProcessor& q) {
    setPlain(q, "Arpeggiator", 1.0f);
    setPlain(q, "Keyb Note Hold", 1.0f);
  });
  const auto saved = stateOf(*source);
  OpenEditor e;
  e.settle();
  // The restore runs on a separate thread and is joined before settle, so the editor takes over
  // the change on the message thread while pumping.
  std::thread host([&] { e.processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize())); });
  host.join();
  e.settle(120);
  EXPECT_EQ(e.plain("Keyb Note Hold"), 1.0f);
}

// After the backup, the playhead parameter and an Aut- twin must leave the preset unmarked. The
// first real parameter change marks it, and a second change keeps the single star.
TEST(EditorReactions, ChangesAfterABackupMarkThePresetOnce) {
  OpenEditor e;
  e.settle();
  auto& list = *e->presetList;
  list.backupCurrentPreset("Pad");
  e.set("Automation Phase Feedback", 0.25f);
  e.set("Aut-Osc Timbre", 0.25f);
  e.settle(60);
  EXPECT_FALSE(list.isEdited);
  e.set("Osc Timbre", 0.25f);
  e.settle(60);
  EXPECT_TRUE(list.isEdited);
  EXPECT_EQ(e->header->presetsHeader->presetsButton->title, "Pad*");
  EXPECT_TRUE(list.compareButton->getToggleState());
  e.set("Osc Timbre", 0.75f);
  e.settle(60);
  EXPECT_EQ(e->header->presetsHeader->presetsButton->title, "Pad*");
}

// With playback active, the Aut-Osc twins drive the widgets. The selector shows engine 12, which
// disables the attack knob as engine 12 does in the first test, while currentEngine and Osc Attack
// stay at 0 and the default.
TEST(EditorReactions, PlaybackValuesReachKnobsPadsAndTheEngineSelector) {
  OpenEditor e;
  e.settle();
  e.set("Global Autom Active", 1.0f);
  e.settle(60);
  e.set("Aut-Osc Attack", 1.5f);
  e.set("Aut-Osc Engine", 12.0f);
  e.settle(120);
  auto& synth = *e->synthPanel;
  EXPECT_NEAR(synth.attackKnob->getValue(), 1.5, 1e-6);
  EXPECT_EQ(synth.engineSelector->selectedIndex, 12);
  EXPECT_FALSE(synth.attackKnob->isEnabled());
  EXPECT_EQ(e->currentEngine, 0) << "the twin does not change the engine";
  // The expected default is the parameter's 0..1 default taken back through its range.
  EXPECT_EQ(e.plain("Osc Attack"), e.parameter("Osc Attack").convertFrom0to1(e.parameter("Osc Attack").getDefaultValue()));
  // Playback off: the knob returns to its parameter's value at the next tick.
  e.set("Global Autom Active", 0.0f);
  e.settle(120);
  EXPECT_NEAR(synth.attackKnob->getValue(), e.plain("Osc Attack"), 1e-6);
  EXPECT_EQ(synth.engineSelector->selectedIndex, 0);
}

// Playback ticks only what plays: a widget whose lane holds data from the
// start, any other from its first playback value (a lane recorded while
// playing); stopping returns each to its parameter and stops every timer.
TEST(EditorReactions, PlaybackTicksOnlyTheWidgetsThatPlay) {
  OpenEditor e;
  e.settle();
  juce::XmlElement lanes("QuorvexParameters");
  juce::StringArray values;
  // The lane holds 64 values of 0.1 + i/64 at three decimals: i = 0 gives "0.100" and i = 63 gives
  // "1.084". They are joined with commas.
  for (int i = 0; i < 64; ++i) values.add(juce::String(0.1 + i / 64.0, 3));
  lanes.setAttribute("Automation___Osc_Attack", values.joinIntoString(", "));
  e.processor->automationManager.loadAutomationsFromPreset(&lanes);
  // The editor is told of the loaded lane, as a preset change would tell it, before playback
  // starts.
  e->onPresetChanged();
  e.set("Global Autom Active", 1.0f);
  e.settle(60);
  auto& ed = *e;
  for (auto& [id, knob] : ed.automatedKnobs) {
    // Entries without a knob are skipped.
    if (knob == nullptr) continue;
    EXPECT_EQ(knob->isTimerRunning(), id == "Osc Attack") << id;
  }
  EXPECT_FALSE(ed.synthPanel->xyPad->isTimerRunning());
  EXPECT_FALSE(ed.synthPanel->engineSelector->isTimerRunning());

  auto& decay = *ed.synthPanel->decayKnob;
  // Decay has no recorded lane, so its timer should start only from this first playback value.
  e.set("Aut-Osc Decay", 2.0f);
  e.settle(120);
  EXPECT_TRUE(decay.isTimerRunning());
  EXPECT_NEAR(decay.getValue(), 2.0, 1e-6);

  e.set("Global Autom Active", 0.0f);
  e.settle(120);
  EXPECT_NEAR(decay.getValue(), e.plain("Osc Decay"), 1e-6);
  for (auto& [id, knob] : ed.automatedKnobs) {
    if (knob == nullptr) continue;
    EXPECT_FALSE(knob->isTimerRunning()) << id;
  }
}

TEST(EditorReactions, PlayheadAndLoopLength) {
  OpenEditor e;
  e.settle();
  e.set("Global Automation Len", 2.0f);  // "4"
  e.settle(60);
  // A phase of 0.5 is expected to show directly as playhead progress 0.5, over a loop of 4 bars.
  e.set("Automation Phase Feedback", 0.5f);
  e.settle(60);
  EXPECT_EQ(e->automationBars, 4);
  EXPECT_FLOAT_EQ(e->header->playhead->progress, 0.5f);
}

// Engines 18 to 20 name patches from banks 0 to 2, the bank being the engine minus 18. Each case
// gives the harmonics value and the patch index it should select.
TEST(EditorReactions, SixOperatorHarmonicsNameThePatch) {
  struct Case {
    int engine;
    float harmonics;
    int patch;  // of the engine's factory bank
  };
  const Case cases[] = {{18, 0.0f, 0}, {19, 1.0f, 31}, {20, 0.5f, 15}, {19, 0.2f, 6}, {18, 0.99f, 31}};
  OpenEditor e;
  e.settle();
  juce::String previous;
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.engine) + " at " + juce::String(c.harmonics));
    e.set("Osc Engine", static_cast<float>(c.engine));
    e.set("Osc Harmonics", c.harmonics);
    e.settle(60);
    const auto name = e.processor->userDataManager.getPatchName(c.engine - 18, c.patch);
    ASSERT_TRUE(name.isNotEmpty()) << "the factory banks name every patch";
    // Consecutive cases must differ in name, so a caption left over from the previous case cannot
    // pass.
    ASSERT_NE(name, previous) << "each case must show a caption of its own";
    EXPECT_EQ(e->synthPanel->xyPad->engineLabel.getText(), name.toUpperCase());
    previous = name;
  }
  // Index 32 is one past the highest patch used above and yields an empty name.
  EXPECT_EQ(e->getFmPatchName(19, 32), "");
}

TEST(EditorReactions, LfoSyncRebindsTheLfoPadAxis) {
  OpenEditor e;
  e.settle();
  e.set("LFO 2 Sync", 1.0f);
  e.settle(40);
  // LFO 2 is the second pad. Its sync flag switches the y axis between the sync fraction and the
  // free frequency.
  EXPECT_EQ(e->fxPanel->lfoPads[1]->yParaName, "LFO 2 Sync Fraction");
  e.set("LFO 2 Sync", 0.0f);
  e.settle(40);
  EXPECT_EQ(e->fxPanel->lfoPads[1]->yParaName, "LFO 2 Frequency");
}

TEST(EditorReactions, MpeKeysOnAtStartDisablesVelocityVolume) {
  auto p = processorWith([](PluginProcessor& q) { setPlain(q, "MPE Keys", 1.0f); });
  OpenEditor e(std::move(p));
  // There is no settle here: the settings page must reflect the MPE state as soon as the editor is
  // built.
  EXPECT_FALSE(e->settingsPage->velocityVolumeKnob->isEnabled());
  EXPECT_TRUE(e->settingsPage->velocityLpgKnob->isEnabled());
}

}  // namespace
