// What the editor reads when it opens (favourites), its buttons, keys and
// help box, and closing it with a help box and a dialog open.

#include "GuiTestSupport.h"

#include "panels/lower/FXComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"
#include "editor/ParameterIds.h"
#include "panels/presets/MPESettingsComponent.h"
#include "processor/PresetManager.h"
#include "editor/ShownTimer.h"

#include <atomic>
#include <thread>

using guitest::OpenEditor;

namespace {

struct FavouritesCase {
  const char* what;
  const char* text;  // null: no file
  std::map<int, std::set<juce::String>> expected;
};

// Each row writes its text to a scratch file and checks which names read back as favourites. The
// rows show what counts: only an object whose "favorite" is true counts, so "Bass":true is
// skipped. An unknown section such as "other" adds nothing. Key names must match exactly. A name
// given twice lands once, since each category holds a set. Any input that is not an object with a
// "presets" object, including null, an array, empty or cut-off text, or a missing file, yields
// nothing.
TEST(EditorLifetime, FavouritesFileShapes) {
  const FavouritesCase cases[] = {
      {"the example",
       R"({"presets":{"factoryPresets":{"Pad":{"favorite":true},"Lead":{"favorite":false},"Bass":true},"other":{"X":{"favorite":true}}}})",
       {{1, {"Pad"}}}},
      {"two categories, a name twice",
       R"({"presets":{"userPresets":{"Mine":{"favorite":true}},"tovaMelPresets":{"T":{"favorite":1},"T":{"favorite":true}}}})",
       {{0, {"Mine"}}, {8, {"T"}}}},
      {"keys are case-sensitive", R"({"presets":{"FactoryPresets":{"Pad":{"favorite":true}}}})", {}},
      {"null", "null", {}},
      {"not JSON", "favourites: Pad", {}},
      {"an array", "[1, 2, 3]", {}},
      {"presets not an object", R"({"presets":[{"Pad":{"favorite":true}}]})", {}},
      {"empty", "", {}},
      {"broken", R"({"presets":{"factoryPresets":{"Pad":{"favorite":true})", {}},
      {"no file", nullptr, {}},
  };
  // The file sits in the product folder, so the parent is created again and any leftover from the
  // previous row is deleted before each write.
  const auto file = PresetManager::getProductFolder().getChildFile("favourites-test.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (c.text != nullptr) file.replaceWithText(c.text);
    // A fresh manager with no factory entries, cleared again, so only what readFavourites adds is
    // compared.
    PresetManager presets(std::vector<PresetManager::FactoryPresetEntry>{});
    presets.favourites.clear();
    PluginEditor::readFavourites(presets, file);
    // Categories whose set is empty are dropped, so a category that is present but holds no names
    // matches one that is absent.
    std::map<int, std::set<juce::String>> got;
    for (const auto& [category, names] : presets.favourites)
      if (!names.empty()) got[category] = names;
    EXPECT_EQ(got, c.expected);
  }
  file.deleteFile();
  // A folder in the file's place reads as no favourites.
  file.createDirectory();
  // By now the path has been made a directory, so reading it must leave the favourites empty
  // rather than fail.
  PresetManager presets(std::vector<PresetManager::FactoryPresetEntry>{});
  PluginEditor::readFavourites(presets, file);
  EXPECT_TRUE(presets.favourites.empty());
  file.deleteRecursively();
}

// User presets A, B and C, so the browser opens on them.
struct UserPresets {
  juce::File folder;
  // Writes three state documents without a current preset name into the user Presets folder. The
  // processor is used only to build them. The destructor deletes the folder, so the presets last
  // exactly as long as this object's scope.
  UserPresets() {
    PluginProcessor p;
    folder = PresetManager::getProductFolder().getChildFile("Presets");
    folder.createDirectory();
    for (const char* name : {"A", "B", "C"}) {
      auto document = p.createStateDocument();
      document->removeAttribute("currentPresetName");
      document->writeTo(folder.getChildFile(juce::String(name) + ".qvex"));
    }
  }
  ~UserPresets() { folder.deleteRecursively(); }
};

TEST(EditorButtons, NextAndPreviousWrapAroundAndArrowKeysDoTheSame) {
  UserPresets presets;
  OpenEditor e;
  e.settle();
  auto& list = *e->presetList;
  // Category 0 is where the browser opens when user presets exist, and its list must hold exactly
  // A, B and C.
  ASSERT_EQ(e->presetManager->currentCategory, 0);
  ASSERT_EQ(list.getNumRows(), 3);
  auto& strip = *e->header->presetsHeader;
  // Starting from row 0 with three rows, previous wraps to row 2 and next wraps back to row 0.
  list.loadPresetWithNumber(0);
  strip.prevButton->triggerClick();
  e.settle(40);
  EXPECT_EQ(list.selectedRow, 2);
  strip.nextButton->triggerClick();
  e.settle(40);
  EXPECT_EQ(list.selectedRow, 0);

  // The arrow keys move exactly like the buttons. keyPressed returns true when it handles a key.
  EXPECT_TRUE(e->keyPressed(juce::KeyPress(juce::KeyPress::leftKey)));
  EXPECT_EQ(list.selectedRow, 2);
  EXPECT_TRUE(e->keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
  EXPECT_EQ(list.selectedRow, 0);
  // An arrow with Shift held, or a plain letter, is not consumed, and the selection stays where it
  // was.
  EXPECT_FALSE(e->keyPressed(juce::KeyPress(juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
  EXPECT_EQ(list.selectedRow, 0);
  EXPECT_FALSE(e->keyPressed(juce::KeyPress('a')));
}

TEST(EditorButtons, OverlaysHideEachOtherWithoutClickingTheirButtons) {
  OpenEditor e;
  e.settle();
  auto& h = *e->header;
  int presetClicks = 0;
  // Replacing onClick turns each click into a count, so the test can show that later hiding the
  // list does not go through this button.
  h.presetsHeader->presetsButton->onClick = [&] { ++presetClicks; };
  h.presetsHeader->presetsButton->triggerClick();
  e.settle(40);
  EXPECT_TRUE(e->presetList->isVisible());
  EXPECT_EQ(presetClicks, 1);
  // Opening settings hides the preset list and clears its toggle, yet the click count stays at 1,
  // so the overlays close each other directly.
  h.settingsButton->triggerClick();
  e.settle(40);
  EXPECT_TRUE(e->settingsPage->isVisible());
  EXPECT_FALSE(e->presetList->isVisible());
  EXPECT_FALSE(h.presetsHeader->presetsButton->getToggleState());
  EXPECT_EQ(presetClicks, 1);
  h.aboutButton->triggerClick();
  e.settle(40);
  EXPECT_TRUE(e->aboutScreen->isVisible());
  EXPECT_FALSE(e->settingsPage->isVisible());
}

TEST(EditorButtons, HelpModeHintOnlyWhenSwitchingOnAndThePadLabelsFollow) {
  OpenEditor e;
  e.settle();
  auto& help = *e->header->helpButton;
  // Switching help mode on shows the hint box and the description labels on both pads.
  help.triggerClick();
  e.settle(40);
  EXPECT_TRUE(e->helpMode);
  ASSERT_NE(e->helpBox, nullptr);
  EXPECT_EQ(e->helpBox->label().getText(), "Tap on a UI element to get a short help text description");
  EXPECT_TRUE(e->synthPanel->xyPad->descriptionLabel.isVisible());
  EXPECT_TRUE(e->fxPanel->modulationPad->descriptionLabel.isVisible());
  // Dismissing the box through its modal state must reset the editor's helpBox pointer to null.
  e->helpBox->exitModalState(0);
  e.settle(40);
  EXPECT_EQ(e->helpBox, nullptr);
  // Switching help mode off shows no hint and hides the pad labels again.
  help.triggerClick();
  e.settle(40);
  EXPECT_FALSE(e->helpMode);
  EXPECT_EQ(e->helpBox, nullptr);
  EXPECT_FALSE(e->synthPanel->xyPad->descriptionLabel.isVisible());
}

TEST(EditorButtons, AxisButtonsSwapTheKnobAndThePadParameter) {
  OpenEditor e;
  // The axis-button state only holds once the start-up timer has fired, so this waits longer than
  // the usual settle.
  e.settle(200);  // the start-up timer has clicked both axis buttons on
  auto& synth = *e->synthPanel;
  EXPECT_TRUE(synth.yAxisButton->getToggleState());
  EXPECT_TRUE(synth.frequencySlider->isVisible());
  EXPECT_FALSE(synth.timbreSlider->isVisible());
  EXPECT_EQ(synth.xyPad->yParaName, "Osc Timbre");
  EXPECT_EQ(synth.xyPad->xParaName, "Osc Morph");
  // Clicking the y-axis button swaps which of the two sliders is visible. It also swaps which
  // parameter the pad's y axis drives.
  synth.yAxisButton->triggerClick();
  e.settle(40);
  EXPECT_FALSE(synth.frequencySlider->isVisible());
  EXPECT_TRUE(synth.timbreSlider->isVisible());
  EXPECT_EQ(synth.xyPad->yParaName, "Osc Frequency");
}

TEST(HelpBox, SizeFollowsTheText) {
  OpenEditor e;
  e.settle();
  auto* target = e->synthPanel->attackKnob.get();
  // With no target, no box is shown at all.
  e->showTooltip(nullptr, "nothing");
  EXPECT_EQ(e->helpBox, nullptr);

  // Empty text still opens a box, at its smallest label size of 50 by 30.
  e->showTooltip(target, "");
  ASSERT_NE(e->helpBox, nullptr);
  EXPECT_EQ(e->helpBox->label().getWidth(), 50);
  EXPECT_EQ(e->helpBox->label().getHeight(), 30);

  // The long text (28 characters repeated 8 times) must wrap. The label stays at most 270 wide and
  // grows taller than 60.
  const auto text = juce::String::repeatedString("a long help text that wraps ", 8);
  e->showTooltip(target, text);
  ASSERT_NE(e->helpBox, nullptr);
  EXPECT_EQ(e->helpBox->label().getText(), text);
  int boxes = 0;
  // Counting ToolTipBox children shows the earlier box was replaced, not stacked.
  for (auto* child : e->getChildren()) boxes += dynamic_cast<ToolTipBox*>(child) != nullptr ? 1 : 0;
  EXPECT_EQ(boxes, 1) << "one help box at a time";
  EXPECT_LE(e->helpBox->label().getWidth(), 270);
  EXPECT_GT(e->helpBox->label().getHeight(), 60);
  guitest::snapshot(*e, "help_box");
}

TEST(EditorLifetime, ClosingWithAHelpBoxAndADialogOpenLeavesNothingBehind) {
  // The recorder captures dialogs instead of showing them, and it outlives the editor so the
  // dialog can still be answered after closing.
  guitest::DialogRecorder dialogs;
  {
    OpenEditor e;
    e.settle();
    e->showTooltip(e->synthPanel->attackKnob.get(), "help");
    // The clear button raises a dialog, so the editor closes at the end of this scope with a help
    // box and a dialog both open.
    e->header->automationComponent->clearButton->triggerClick();
    e.settle(40);
    ASSERT_NE(e->helpBox, nullptr);
  }
  // Pumping lets any deferred callbacks from the closed editor run.
  guitest::pump(60);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // Answering after the editor is gone must not reach it.
  dialogs.answer(2);
}

TEST(EditorLifetime, AProcessorOutlivesManyEditors) {
  PluginProcessor p;
  for (int i = 0; i < 5; ++i) {
    // The processor records each new editor as its active editor, seen through EditorHooks.
    auto* editor = p.createEditorIfNeeded();
    ASSERT_NE(dynamic_cast<PluginEditor*>(editor), nullptr);
    EXPECT_EQ(p.activeEditor.load(), dynamic_cast<EditorHooks*>(editor));
    // Waits of 0 to 120 ms let the editor's start-up work run for different lengths before
    // closing.
    guitest::pump(i * 30);
    // editorBeingDeleted is called before delete and must clear activeEditor, so the processor
    // never holds a pointer to a destroyed editor.
    p.editorBeingDeleted(editor);
    delete editor;
    EXPECT_EQ(p.activeEditor.load(), nullptr);
  }
}

}  // namespace

// ---- closing at awkward moments ----

// Open and close in quick succession, with parameter changes arriving from
// another thread meanwhile; no editor leaves anything ticking behind. The
// processor's own timers (its hand-off's every 50 ms, the parameter tree's
// flush, down to every 20 ms) tick on with no editor open, so messages still
// arrive; none may be an editor's timer, nor one that keeps posting itself.
TEST(EditorLifetime, QuickOpenAndCloseCyclesUnderParameterChanges) {
  PluginProcessor p;
  std::atomic<bool> running{true};
  // Stands in for a host thread, setting the timbre parameter about every 200 µs. The fixed seed
  // makes the value sequence repeat from run to run.
  std::thread host([&] {
    auto* timbre = p.parameters.getParameter(pid::OscTimbre);
    juce::Random random(20);
    while (running.load()) {
      timbre->setValueNotifyingHost(random.nextFloat());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // Editors live for 0, 1, 5, 20 or 90 ms in turn, so closing lands at different points of
  // start-up.
  const int waits[] = {0, 1, 5, 20, 90};
  for (int i = 0; i < 20; ++i) {
    auto* editor = p.createEditorIfNeeded();
    ASSERT_NE(dynamic_cast<PluginEditor*>(editor), nullptr);
    guitest::pump(waits[i % 5]);
    p.editorBeingDeleted(editor);
    delete editor;
    EXPECT_EQ(p.activeEditor.load(), nullptr);
  }
  // The parameter thread is stopped and joined before measuring, so only timers remain to post
  // messages.
  running.store(false);
  host.join();
  guitest::pump(100);
  constexpr int kWindowMs = 300;
  const auto ticks = ShownTimer::tickCount();
  int messages = 0;
  // Dispatches messages for 300 ms, sleeping 1 ms whenever the queue is empty, and counts how many
  // arrive.
  for (const auto end = juce::Time::getMillisecondCounter() + kWindowMs; juce::Time::getMillisecondCounter() < end;) {
    if (juce::dispatchNextMessageOnSystemQueue(true))
      ++messages;
    else
      juce::Thread::sleep(1);
  }
  EXPECT_EQ(ShownTimer::tickCount(), ticks) << "an editor's timer ticks with no editor open";
  // The bound is 300/50 + 300/20 + 2 = 6 + 15 + 2 = 23 messages, the most the processor's timers
  // alone could post.
  EXPECT_LE(messages, kWindowMs / 50 + kWindowMs / 20 + 2) << "more messages than the processor's timers post";
}

// A file chooser answered after its editor has gone does nothing.
TEST(EditorLifetime, ClosingWithAFileChooserOpen) {
  // Both chosen files sit outside the product folder: a preset built from a fresh processor's
  // state, and a bank of 4104 bytes, each of value 1.
  const auto outside = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvex-late-choice");
  outside.createDirectory();
  const auto preset = outside.getChildFile("Late.qvex");
  PluginProcessor().createStateDocument()->writeTo(preset);
  const auto bank = outside.getChildFile("bank.syx");
  const std::vector<char> bytes(4104, 1);
  bank.replaceWithData(bytes.data(), bytes.size());

  struct Case {
    const char* what;
    std::function<void(PluginEditor&)> open;
    juce::File chosen;
  };
  const Case cases[] = {
      {"preset import", [](PluginEditor& e) { e.openDocumentPicker(e.presetList.get()); }, preset},
      {"user data import", [](PluginEditor& e) { e.openUserDataPicker(e.presetList.get(), 5); }, bank},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::DialogRecorder dialogs;
    guitest::ChooserRecorder choosers;
    OpenEditor e;
    e.settle();
    // The engine parameter is set to 5, the same number the user-data picker is given.
    e.set(pid::OscEngine, 5.0f);
    c.open(*e);
    ASSERT_EQ(choosers.opened.size(), 1u);
    // The editor closes while its chooser is still open, and only then is the chooser answered.
    e.close();
    choosers.choose(c.chosen);
    guitest::pump(60);
    // A late answer must show no dialog, load no wavetable, and copy no preset into the user
    // Presets folder.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_FALSE(e.processor->userDataManager.wavetable.hasData);
    EXPECT_FALSE(PresetManager::getProductFolder().getChildFile("Presets").getChildFile("Late.qvex").exists());
  }
  outside.deleteRecursively();
}

// The browser's edit tracking starts 200 ms after a load; closing before that
// leaves no timer behind, and the next editor names the loaded preset.
TEST(EditorLifetime, ClosingInsideTheSnapshotTimerAfterAPresetLoad) {
  // One processor passes from editor to editor. Each round moves it in and takes it back from
  // e.processor after closing, so state carries over.
  auto processor = std::make_unique<PluginProcessor>();
  juce::String loaded;
  for (int wait : {0, 20, 150}) {
    SCOPED_TRACE(wait);
    OpenEditor e(std::move(processor));
    e.settle();
    auto& list = *e->presetList;
    list.updatePresetList();
    ASSERT_TRUE(list.loadPresetWithNumber(1));
    // Every wait (0, 20, 150 ms) is shorter than the 200 ms delay, so the timer must still be
    // running when the editor closes.
    guitest::pump(wait);
    EXPECT_TRUE(list.isTimerRunning());
    loaded = list.currentPresetName;
    e.close();
    // 300 ms is longer than that delay, so a timer left behind would fire on the destroyed
    // browser.
    guitest::pump(300);
    processor = std::move(e.processor);
  }
  OpenEditor again(std::move(processor));
  again.settle(300);
  EXPECT_EQ(again->presetList->currentPresetName, loaded);
}

// Closing with the settings overlay open, on either page.
TEST(EditorLifetime, ClosingWithTheSettingsOverlayOrTheMpePageOpen) {
  for (int page : {0, 1}) {
    SCOPED_TRACE(page);
    OpenEditor e;
    e.settle();
    e->header->settingsButton->triggerClick();
    e.settle(40);
    auto& settings = *e->settingsPage;
    ASSERT_TRUE(settings.isVisible());
    // A synchronous notification switches the page at once. Page 1 is the one that shows the MPE
    // page.
    settings.pageSelector->setValue(page, juce::sendNotificationSync);
    e.settle(40);
    EXPECT_EQ(e->mpePage()->isVisible(), page == 1);
    e.close();
    guitest::pump(60);
  }
}

// Closing in the middle of a drag: the host sees every gesture the drag
// opened end, so it does not keep the parameter held.
TEST(EditorLifetime, ClosingInTheMiddleOfADragEndsItsGestures) {
  // Counts gesture starts and ends for one parameter. Value changes are ignored.
  struct Gestures : juce::AudioProcessorParameter::Listener {
    int begins = 0, ends = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { (starting ? begins : ends)++; }
  };
  struct Case {
    const char* what;
    // Starts a drag and returns the IDs it holds.
    std::function<juce::StringArray(PluginEditor&)> startDrag;
  };
  const Case cases[] = {
      {"MPE depth slider",
       [](PluginEditor& e) {
         e.header->settingsButton->triggerClick();
         e.settingsPage->pageSelector->setValue(1, juce::sendNotificationSync);
         auto& slider = *e.mpePage()->modKnobs[0][0];
         // The slider is given a fixed size so both mouse points fall inside it.
         slider.setSize(206, 30);
         slider.mouseDown(guitest::mouseEvent(slider, {150.0f, 15.0f}));
         slider.mouseDrag(guitest::mouseEvent(slider, {160.0f, 15.0f}));
         return juce::StringArray(slider.paramID);
       }},
      {"synth pad",
       [](PluginEditor& e) {
         auto& pad = *e.synthPanel->xyPad;
         auto& handle = *pad.dragger;
         handle.mouseDown(guitest::mouseEvent(handle, {2.0f, 2.0f}));
         handle.mouseDrag(guitest::mouseEvent(handle, {6.0f, 6.0f}));
         return juce::StringArray(pad.xParameter->paramID, pad.yParameter->paramID);
       }},
      {"envelope knob",
       [](PluginEditor& e) {
         auto& knob = *e.synthPanel->attackKnob;
         const auto centre = knob.getLocalBounds().getCentre().toFloat();
         knob.mouseDown(guitest::mouseEvent(knob, centre));
         // Dragging 20 pixels up from the centre starts a gesture on the attack parameter.
         knob.mouseDrag(guitest::mouseEvent(knob, centre.translated(0.0f, -20.0f)));
         return juce::StringArray(pid::OscAttack);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenEditor e;
    e.settle();
    // A listener is attached to every parameter that has an ID, so gestures on parameters the drag
    // should not touch are caught too.
    std::vector<std::pair<juce::AudioProcessorParameterWithID*, std::unique_ptr<Gestures>>> watched;
    for (auto* parameter : e.processor->getParameters())
      if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)) {
        watched.emplace_back(withId, std::make_unique<Gestures>());
        withId->addListener(watched.back().second.get());
      }
    const auto held = c.startDrag(*e);
    e.close();
    guitest::pump(60);
    for (auto& [parameter, gestures] : watched) {
      // Listeners are removed before the counters are read and freed. Each held parameter must
      // show exactly one start, every other parameter none, and ends must equal starts.
      parameter->removeListener(gestures.get());
      const bool wasHeld = held.contains(parameter->paramID);
      EXPECT_EQ(gestures->begins, wasHeld ? 1 : 0) << parameter->paramID;
      EXPECT_EQ(gestures->ends, gestures->begins) << parameter->paramID;
    }
  }
}
