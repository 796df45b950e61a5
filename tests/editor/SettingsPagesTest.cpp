// The settings overlay, the MPE page with its grid and depth sliders, the
// editor's preset hooks and host programs with the editor open.

#include "GuiTestSupport.h"

#include "editor/ColourPalette.h"
#include "editor/ParameterIds.h"
#include "panels/presets/MPESettingsComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "processor/PresetManager.h"

#include <thread>

using guitest::OpenEditor;

namespace {

// Counts change gestures of one parameter.
struct GestureCounter : juce::AudioProcessorParameter::Listener {
  // The counter registers itself in the constructor and removes itself in the destructor, so it
  // must not outlive the parameter it watches.
  juce::AudioProcessorParameter& parameter;
  int begins = 0, ends = 0;
  explicit GestureCounter(juce::AudioProcessorParameter& p) : parameter(p) { p.addListener(this); }
  ~GestureCounter() override { parameter.removeListener(this); }
  void parameterValueChanged(int, float) override {}
  // A starting gesture adds to begins and an ending one to ends, so a gesture that is opened and
  // never closed shows as one begin and zero ends.
  void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
};

}  // namespace

TEST(SettingsPage, ShowsFiveKnobsTheVersionAndTheManualInThePlugIn) {
  OpenEditor e;
  e.settle();
  auto& s = *e->settingsPage;
  int knobs = 0;
  // Only direct children of the inner settings page are counted, and only those that are
  // VeskoKnob.
  for (auto* child : s.settingsPage->getChildren())
    if (dynamic_cast<VeskoKnob*>(child) != nullptr) ++knobs;
  EXPECT_EQ(knobs, 5);
  // The BPM knob exists but has no parent, so it is not on the page.
  EXPECT_EQ(s.bpmKnob->getParentComponent(), nullptr);
  EXPECT_EQ(s.versionLabel->getText(), "Version: 2.0.10");
  EXPECT_TRUE(s.manualLink->isVisible());
  EXPECT_FALSE(s.websiteLink->isVisible()) << "no address configured";
  EXPECT_FALSE(s.instagramLink->isVisible());

  // A fixed size with an explicit resized call makes the layout positions independent of the
  // window the editor opened with.
  s.setSize(448, 700);
  s.resized();
  // Grid area x 26, y 98, width 394, height 489.
  EXPECT_EQ(s.velocityVolumeKnob->getX(), 26);
  EXPECT_EQ(s.velocityVolumeKnob->getY(), 98);
}

TEST(SettingsPage, AnimationLevelIsWrittenToTheSettingsFile) {
  OpenEditor e;
  e.settle();
  auto& s = *e->settingsPage;
  // The order 0, 2, 1 makes every step a change from the one before, so each write is a new value
  // and not the one already stored.
  for (int level : {0, 2, 1}) {
    s.animationLevelKnob->setValue(level, juce::sendNotificationSync);
    EXPECT_EQ(e->animationLevel, level);
    // A new PropertiesFile is opened for every level, so the level has to be on disk by the time
    // setValue returns and not only in the editor's memory.
    juce::PropertiesFile file(SettingsManager::getSettingsFileLocation(), SettingsManager::getOptions());
    EXPECT_EQ(file.getIntValue("animationLevel", -1), level);
  }
}

TEST(SettingsPage, PageSelectorSwitchesBetweenSettingsAndMpe) {
  OpenEditor e;
  e.settle();
  auto& s = *e->settingsPage;
  EXPECT_TRUE(s.settingsPage->isVisible());
  EXPECT_FALSE(s.mpeSettingsPage->isVisible());
  // Page 1 hides the settings page and shows the MPE page, while the selector itself stays visible
  // so the user can switch back.
  s.pageSelector->setValue(1, juce::sendNotificationSync);
  EXPECT_FALSE(s.settingsPage->isVisible());
  EXPECT_TRUE(s.mpeSettingsPage->isVisible());
  EXPECT_TRUE(s.pageSelector->isVisible());
}

TEST(MpePage, GridHoldsThreeSourcesByEightDestinationsWithTheirIds) {
  OpenEditor e;
  e.settle();
  auto& page = *e->mpePage();
  ASSERT_EQ(page.sourceHeaders.size(), 3u);
  ASSERT_EQ(page.destinationLabels.size(), 8u);
  ASSERT_EQ(page.modKnobs.size(), 3u);
  // The 36 grid items match the template of 4 columns by 9 rows.
  EXPECT_EQ(page.modGrid.items.size(), 36);
  EXPECT_EQ(page.modGrid.templateColumns.size(), 4);
  EXPECT_EQ(page.modGrid.templateRows.size(), 9);
  const char* sources[] = {"pitchBend", "timbreCC74", "pressure"};
  const char* destinations[] = {"Frequency", "Timbre", "Morph", "Harmo", "Engine", "Filter", "Lfo1Speed", "Gain"};
  juce::StringArray seen;
  for (size_t s = 0; s < 3; ++s) {
    ASSERT_EQ(page.modKnobs[s].size(), 8u);
    for (size_t d = 0; d < 8; ++d) {
      auto& slider = *page.modKnobs[s][d];
      // The ID joins source and destination, so source 2 with destination 7 is "MPE
      // pressureToGain".
      EXPECT_EQ(slider.paramID, juce::String("MPE ") + sources[s] + "To" + destinations[d]);
      // The first five destinations, Frequency to Engine, get the red bar and the last three get
      // the blue bar.
      EXPECT_EQ(slider.barColour, d < 5 ? colRed : colBlue);
      // Every ID built from the grid must name a real parameter of the processor's tree.
      EXPECT_NE(e.processor->parameters.getParameter(slider.paramID), nullptr) << slider.paramID;
      seen.add(slider.paramID);
    }
  }
  EXPECT_EQ(page.modKnobs[2][6]->tooltip, "Map Pressure (Z) to LFO 1 Speed");
  EXPECT_EQ(page.modKnobs[2][6]->shortName, "LFO1");
  // The lock's list holds "MPE Keys" and exactly the grid's 24 depths.
  ASSERT_EQ(mpeParamIds.size(), 25);
  EXPECT_EQ(mpeParamIds[0], "MPE Keys");
  // Entry 0 is "MPE Keys", so only entries 1 to 24 are looked up among the grid's IDs.
  for (int i = 1; i < 25; ++i) EXPECT_TRUE(seen.contains(mpeParamIds[i])) << mpeParamIds[i];
  // The second build leaves one table.
  page.createModKnobs();
  EXPECT_EQ(page.modGrid.items.size(), 36);
  // The child count stays at the headers, the labels and the 24 depth sliders plus three, so the
  // rebuild added nothing twice.
  EXPECT_EQ(page.getNumChildComponents(), 3 + 8 + 24 + 3);
}

TEST(MpePage, ResetAndDefaultsWithOneGesturePerSlider) {
  OpenEditor e;
  e.settle();
  auto& page = *e->mpePage();
  // MPE Keys is turned on and two depths are moved away from zero, so the reset has values to
  // clear and a key setting it must leave alone.
  e.set(pid::MPEKeys, 1.0f);
  e.set("MPE pressureToGain", 0.5f);
  e.set("MPE pitchBendToFrequency", -12.0f);
  // The counter is made after the sets, so only gestures caused by the reset are counted.
  GestureCounter gain(e.parameter("MPE pressureToGain"));
  page.resetButton->triggerClick();
  e.settle(20);
  for (const auto& id : mpeParamIds) {
    if (id != "MPE Keys") {
      EXPECT_FLOAT_EQ(e.plain(id), 0.0f) << id;
    }
  }
  // MPE Keys is not a depth, so the reset leaves it on.
  EXPECT_FLOAT_EQ(e.plain(pid::MPEKeys), 1.0f);
  EXPECT_EQ(gain.begins, 1);
  EXPECT_EQ(gain.ends, 1);

  // The defaults differ from the reset: pitch bend to frequency goes to 48, timbre to timbre and
  // pressure to morph go to 1, and pressure to gain stays 0.
  page.setToDefaultValues();
  EXPECT_FLOAT_EQ(e.plain("MPE pitchBendToFrequency"), 48.0f);
  EXPECT_FLOAT_EQ(e.plain("MPE timbreCC74ToTimbre"), 1.0f);
  EXPECT_FLOAT_EQ(e.plain("MPE pressureToMorph"), 1.0f);
  EXPECT_FLOAT_EQ(e.plain("MPE pressureToGain"), 0.0f);

  page.setSize(600, 500);
  page.resized();
  // At 600 by 500 the MPE-on button sits at the left edge, 140 wide and 38 high, with its top at y
  // 442.
  EXPECT_EQ(page.mpeOnButton->getBounds(), juce::Rectangle<int>(0, 442, 140, 38));
  EXPECT_EQ(page.lockButton->getRight(), 600);
  // The reset button's right edge is at 456, which leaves 144 pixels between it and the lock's
  // right edge.
  EXPECT_EQ(page.resetButton->getRight(), 600 - 140 - 4);
}

TEST(DepthSlider, PointerMapsAbsolutelyAndEachPressIsOneGesture) {
  OpenEditor e;
  e.settle();
  auto& page = *e->mpePage();
  auto& freq = *page.modKnobs[0][0];  // -48..48 in whole steps
  auto& morph = *page.modKnobs[2][2];  // -1..1
  // At a width of 206 the cases show a 3-pixel margin at each end: x 0 and 3 both give the minimum
  // and x 203 and 206 both give the maximum, so the track runs over 200 pixels.
  freq.setSize(206, 30);
  morph.setSize(206, 30);
  struct Case {
    VeskoHSlider* slider;
    float x;
    float expected;
  };
  // Traced through the 200-pixel track: x 103 is the middle and gives 0; each pixel is 0.48 of
  // frequency, so x 104 gives 0.48, which rounds to 0, and x 110 gives 3.36, which rounds to 3;
  // for morph, x 53 gives 50/200 of -1..1, which is -0.5, and x 153 gives 0.5.
  const Case cases[] = {{&freq, 0.0f, -48.0f},   {&freq, 3.0f, -48.0f},  {&freq, 203.0f, 48.0f},
                        {&freq, 206.0f, 48.0f},  {&freq, 103.0f, 0.0f},  {&freq, 104.0f, 0.0f},
                        {&freq, 110.0f, 3.0f},   {&morph, 53.0f, -0.5f}, {&morph, 153.0f, 0.5f}};
  for (const auto& c : cases) {
    // A new counter for each case, so each press, drag and release must make exactly one begin and
    // one end of its own.
    GestureCounter gestures(e.parameter(c.slider->paramID));
    const auto at = juce::Point<float>(c.x, 15.0f);
    // Down, drag and up all land on the same point, so the value comes from where the pointer is
    // and not from how far it moved.
    c.slider->mouseDown(guitest::mouseEvent(*c.slider, at));
    c.slider->mouseDrag(guitest::mouseEvent(*c.slider, at));
    c.slider->mouseUp(guitest::mouseEvent(*c.slider, at));
    EXPECT_NEAR(e.plain(c.slider->paramID), c.expected, 1e-4f) << c.slider->paramID << " at " << c.x;
    EXPECT_EQ(gestures.begins, 1);
    EXPECT_EQ(gestures.ends, 1);
  }
  // A double-click resets to the middle in a gesture of its own.
  GestureCounter gestures(e.parameter(morph.paramID));
  // The double-click is at x 10, far from the middle, yet the value goes to 0, the middle of
  // -1..1.
  morph.mouseDoubleClick(guitest::mouseEvent(morph, {10.0f, 15.0f}));
  EXPECT_FLOAT_EQ(e.plain(morph.paramID), 0.0f);
  EXPECT_EQ(gestures.begins, 1);
  // At exactly 0 the value label is hidden; a tiny move to 0.001 shows it again, written with two
  // decimals as "0.00".
  EXPECT_FALSE(morph.valueLabel.isVisible());
  e.set(morph.paramID, 0.001f);
  e.settle(40);
  EXPECT_TRUE(morph.valueLabel.isVisible());
  EXPECT_EQ(morph.valueLabel.getText(), "0.00");

  // In help mode a press changes nothing.
  e->helpMode = true;
  // In help mode a press at x 200 would otherwise set frequency near its maximum; the counter
  // proves that no gesture starts at all.
  GestureCounter none(e.parameter(freq.paramID));
  freq.mouseDown(guitest::mouseEvent(freq, {200.0f, 15.0f}));
  freq.mouseUp(guitest::mouseEvent(freq, {200.0f, 15.0f}));
  EXPECT_EQ(none.begins, 0);
  e->helpMode = false;
}

// ---- host programs and state restores with the editor open ----

TEST(EditorHooks, HostProgramSevenWithFiveUserPresetsLoadsTheFifthAndTheBrowserShowsIt) {
  // The user preset folder is emptied and filled with five presets, each written from a default
  // processor's state.
  const auto folder = PresetManager::getProductFolder().getChildFile("Presets");
  folder.deleteRecursively();
  folder.createDirectory();
  {
    // The writer lives in its own scope, so it is gone before the editor's processor opens.
    PluginProcessor writer;
    for (const char* name : {"P1", "P2", "P3", "P4", "P5"})
      writer.createStateDocument()->writeTo(folder.getChildFile(juce::String(name) + ".qvex"));
  }
  OpenEditor e;
  e.settle();
  e.processor->setCurrentProgram(7);
  e.settle(20);
  // Program 7 is reported back as program 4, and the browser shows the fifth preset, P5, selected
  // in row 4.
  EXPECT_EQ(e.processor->getCurrentProgram(), 4);
  EXPECT_EQ(e->presetList->currentPresetName, "P5");
  EXPECT_EQ(e->presetList->selectedRow, 4);

  // From a host thread: loaded on the message thread.
  std::thread host([&] { e.processor->setCurrentProgram(1); });
  host.join();
  // The call on the host thread returns before the load happens, so the message loop is pumped
  // until the program number reads 1.
  EXPECT_TRUE(guitest::pumpUntil([&] { return e.processor->getCurrentProgram() == 1; }));
  EXPECT_EQ(e->presetList->currentPresetName, "P2");
  folder.deleteRecursively();
}

// The source state has the name "Restored" and pressure to morph at 0.5, while the open editor has
// the MPE lock on and morph at -0.25.
TEST(EditorHooks, AStateRestoredOnAnotherThreadRunsTheHooksOnTheMessageThread) {
  PluginProcessor source;
  source.setCurrentPresetName("Restored");
  auto& morph = *source.parameters.getParameter("MPE pressureToMorph");
  // setValueNotifyingHost takes a 0..1 value, so the plain 0.5 is converted through the
  // parameter's range first.
  morph.setValueNotifyingHost(morph.convertTo0to1(0.5f));
  juce::MemoryBlock state;
  source.getStateInformation(state);

  OpenEditor e;
  e.settle();
  auto& page = *e->mpePage();
  // The lock is set on the page directly, not through its button.
  page.mpeLocked = true;
  e.set("MPE pressureToMorph", -0.25f);
  e->presetList->backupCurrentPreset("Before");  // edits are tracked
  e.settle(30);
  std::thread host([&] { e.processor->setStateInformation(state.getData(), static_cast<int>(state.getSize())); });
  host.join();
  EXPECT_TRUE(guitest::pumpUntil([&] { return e->presetList->currentPresetName == "Restored"; }));
  EXPECT_FLOAT_EQ(e.plain("MPE pressureToMorph"), -0.25f) << "the lock kept the value from before the restore";
  e.settle(60);
  // The name field shows "Restored" with no edit mark, so neither the restored values nor the
  // value the lock kept count as an edit.
  EXPECT_EQ(e->presetList->presetNameEditor->getText(), "Restored") << "neither the restore nor the lock is an edit";
}

// ---- the manual and the user-data button ----

namespace {

using guitest::OpenedUrls;

}  // namespace

TEST(Manual, TheManualLinkWritesTheManualAndOpensIt) {
  // OpenedUrls records each URL the editor asks to open, so the test can count and read them.
  OpenedUrls opened;
  OpenEditor e;
  e.settle();
  e->settingsPage->manualLink->triggerClick();
  e.settle(40);
  ASSERT_EQ(opened.urls.size(), 1u);
  // The manual is written to a Manual folder beside the settings file.
  const auto folder = SettingsManager::getSettingsFileLocation().getParentDirectory().getChildFile("Manual");
  const auto page = folder.getChildFile("manual.html");
  ASSERT_TRUE(page.existsAsFile());
  EXPECT_TRUE(page.loadFileAsString().contains("id=\"wavetables\""));
  EXPECT_TRUE(folder.getChildFile("manual_wavetable.svg").existsAsFile()) << "the pictures come along";
  // The opened URL can be either the local file itself or a string ending in the page's name;
  // either one passes.
  EXPECT_TRUE(opened.urls[0].getLocalFile() == page || opened.urls[0].toString(false).endsWith("manual.html"));
}

TEST(Manual, UserDataDialogsOfferTheLoaderAndTheManualSections) {
  OpenedUrls opened;
  guitest::DialogRecorder dialogs;
  OpenEditor e;
  e.settle();
  struct Case {
    float engine;
    const char* title;
    const char* section;
  };
  // Engines 5 and 18 take user data; engine 3 does not, yet its picker still shows the DX7 title.
  const Case cases[] = {{5.0f, "Import Wavetables", "#wavetables"},
                        {18.0f, "Import DX7 bank", "#dx7"},
                        {3.0f, "Import DX7 bank", "#dx7"}};
  for (const auto& c : cases) {
    e.set(pid::OscEngine, c.engine);
    e.settle(40);
    auto& list = *e->presetList;
    const bool takesData = c.engine == 5.0f || c.engine == 18.0f;
    // Exactly one of the user-data button and the Init button is visible for each engine.
    EXPECT_NE(list.userDataButton->isVisible(), list.initButton->isVisible()) << "one of FM and Init, " << c.engine;
    EXPECT_EQ(list.userDataButton->isVisible(), takesData) << c.engine;
    // The picker is called directly, so it runs even for engine 3, whose button is hidden.
    list.openUserDataPicker();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, c.title);
    EXPECT_FALSE(dialogs.shown[0].message.containsIgnoreCase("AI-based"));
    EXPECT_FALSE(dialogs.shown[0].message.containsIgnoreCase("http"));
    dialogs.answer(2);  // Cancel: nothing
    EXPECT_TRUE(opened.urls.empty());
    list.openUserDataPicker();
    // Answer 1 opens the manual, at an anchor that depends on the engine: "#wavetables" or "#dx7".
    dialogs.answer(1);
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_TRUE(opened.urls[0].toString(true).endsWith(c.section)) << opened.urls[0].toString(true);
    // The recorded URLs are cleared, so the next case's count of one covers only its own click.
    opened.urls.clear();
  }
}
