// Message boxes as a user meets them: every dialog the editor can show,
// opened through the editor's own buttons in a real window under Xvfb and
// answered the way a user answers, with clicks and keys sent to the X server
// (XTest) at the box's buttons, Escape, and the close request a window
// manager sends. No stand-in answers a box here; what counts is what the
// answer did to the preset files, the automation lanes and the state.
// (The file choosers and the browser that shows the manual are stand-ins:
// they are not the boxes under test.)

#include "RealWindowUser.h"

#include <utility>

#include "editor/AutomationComponent.h"
#include "editor/ParameterIds.h"
#include "editor/SegmentsSlider.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/PresetManager.h"

using guitest::OpenEditor;
using namespace realwindow;

namespace {

// Opens each message box the editor can show, answers it with each of its buttons, Escape and a
// window close, and checks the result in preset files, automation lanes or stored user data. Each
// Dialog pairs an `open` step, which resets what its check reads and triggers the box through the
// editor, with an `effect` step that describes the outcome in words. kRows lists the expected
// words for every answer, and one Scene serves all rows in order. A second test runs two editors
// side by side and checks that closing one leaves the other's box and menu working.
juce::File presetFolder() { return PresetManager::getProductFolder().getChildFile("Presets"); }
juce::File outsideFolder() {
  return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvex-dialogs-outside");
}

// User presets with sounds of their own ("Osc Timbre" 0.1, 0.2, ...).
void writePresets(const juce::File& folder, std::initializer_list<const char*> names, float firstTimbre = 0.1f) {
  // The folder is cleared first, so only the named files exist in it afterwards.
  folder.deleteRecursively();
  folder.createDirectory();
  PluginProcessor p;
  float timbre = firstTimbre;
  for (const char* name : names) {
    // One processor writes every file and only Osc Timbre moves, so the files differ in that one
    // value. For example, {"Pad", "Lead"} gives Pad 0.1 and Lead 0.2.
    auto& parameter = *p.parameters.getParameter(pid::OscTimbre);
    // convertTo0to1 maps the plain timbre into the 0..1 range that setValueNotifyingHost takes.
    parameter.setValueNotifyingHost(parameter.convertTo0to1(timbre));
    p.createStateDocument()->writeTo(folder.getChildFile(name));
    timbre += 0.1f;
  }
}

using guitest::OpenedUrls;

// The editor and what it may touch; a dialog's `open` puts everything it
// looks at back in place first.
struct Scene {
  Window w;
  guitest::ChooserRecorder choosers;
  OpenedUrls opened;
  // `open` fills this and `effect` compares against it, so both work from the same text.
  juce::String before;  // a file's text before the answer

  PresetListComponent& list() { return w.list(); }
  void showCategory(int category) {
    // The notification is synchronous, so the selector's listeners run within this call, before
    // the list is rebuilt.
    list().categorySelector->setValue(category, juce::sendNotificationSync);
    list().updatePresetList();
  }
  void loadUserPreset(const juce::String& name) {
    showCategory(PresetManager::kUserPresets);
    list().selectPresetInList(name);
    ASSERT_TRUE(list().loadPresetWithNumber(list().selectedRow)) << name;
    w.e.settle(40);
  }
  // Passing false sends no change message; only the text changes, and the save reads it later.
  void typeName(const juce::String& name) { list().presetNameEditor->setText(name, false); }
  void click(juce::Button& button) {
    // triggerClick runs asynchronously through the message loop, so the settle is needed for the
    // click's handler to run.
    button.triggerClick();
    w.e.settle(40);
  }
  juce::String fileText(const char* name) const { return presetFolder().getChildFile(name).loadFileAsString(); }
  // Only files are counted. The "user presets: N" effects read this number.
  int userPresetFiles() const { return presetFolder().getNumberOfChildFiles(juce::File::findFiles); }
  juce::String lanes() {
    juce::StringArray ids;
    for (const auto& lane : w.e.processor->automationManager.lanes)
      if (lane.hasData) ids.add(lane.parameterID);
    // The sort is case-sensitive, which gives a fixed order such as "lanes: Osc Attack, Osc
    // Decay". With no lanes the result is "lanes: ".
    ids.sort(false);
    return "lanes: " + ids.joinIntoString(", ");
  }
  // What the user-data dialogs started.
  juce::String started() {
    // The records are cleared after being read, so a call before a box opens discards anything
    // earlier. An anchor "#dx7" becomes "manual at dx7".
    juce::StringArray what;
    if (!choosers.opened.empty()) what.add("file chooser");
    for (const auto& url : opened.urls) what.add("manual at " + url.getAnchorString().trimCharactersAtStart("#"));
    choosers.opened.clear();
    opened.urls.clear();
    return what.isEmpty() ? "nothing" : what.joinIntoString(", ");
  }
};

// `title` and `buttons` are what the box must show, with the buttons in order. `effect` returns
// text that is compared with a Row's expected effect.
struct Dialog {
  const char* name;
  const char* title;
  juce::StringArray buttons;
  std::function<void(Scene&)> open;
  std::function<juce::String(Scene&)> effect;  // what the answer did, in words
};

const std::vector<Dialog>& dialogs() {
  // Built once on first use. Each lambda works on whichever Scene it is given.
  static const std::vector<Dialog> all = {
      {"delete a user preset", "Delete Preset", {"Yes", "No"},
       [](Scene& s) {
         // Both user presets are rewritten for every row, so a "Yes" that deleted Pad.qvex in one
         // row does not carry over to the next.
         writePresets(presetFolder(), {"Pad.qvex", "Lead.qvex"});
         s.showCategory(PresetManager::kUserPresets);
         s.list().selectPresetInList("Pad");
         s.click(*s.list().deleteButton);
       },
       [](Scene& s) {
         // loadFileAsString gives empty text for a missing file, and that is read as deleted.
         return juce::String(s.fileText("Pad.qvex").isEmpty() ? "Pad.qvex deleted" : "Pad.qvex kept");
       }},
      {"delete a factory preset", "Delete Preset", {"OK"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex", "Lead.qvex"});
         s.showCategory(PresetManager::kFactoryPresets);
         // The rows expect only an OK button here and both user files left in place afterwards.
         s.list().selectPresetInList("_Init");
         s.click(*s.list().deleteButton);
       },
       [](Scene& s) { return "user presets: " + juce::String(s.userPresetFiles()); }},
      {"save over the loaded user preset", "Save Preset", {"Yes", "No"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex", "Lead.qvex"});
         s.loadUserPreset("Pad");
         // The text is taken before the timbre changes. A file that differs afterwards therefore
         // means the save wrote new state.
         s.before = s.fileText("Pad.qvex");
         // 0.77 differs from Pad's stored 0.1, so a save that goes through changes the file.
         s.w.e.set(pid::OscTimbre, 0.77f);
         s.w.e.settle(40);
         s.typeName("Pad");
         s.click(*s.list().saveButton);
       },
       [](Scene& s) {
         return juce::String(s.fileText("Pad.qvex") == s.before ? "Pad.qvex kept" : "Pad.qvex overwritten");
       }},
      {"save a factory preset as a user copy", "Save Preset", {"Yes", "No"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex"});
         s.showCategory(PresetManager::kFactoryPresets);
         ASSERT_TRUE(s.list().loadPresetWithNumber(0));
         s.w.e.settle(40);
         // Saving under the loaded factory name. Per the rows, "Yes" adds a user copy (2 files),
         // and every other answer keeps 1.
         s.typeName(s.list().currentPresetName);
         s.click(*s.list().saveButton);
       },
       [](Scene& s) { return "user presets: " + juce::String(s.userPresetFiles()); }},
      {"save under the name of another preset", "Save Preset", {"Yes", "No"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex", "Lead.qvex"});
         s.loadUserPreset("Pad");
         s.before = s.fileText("Lead.qvex");
         // Pad is loaded but the typed name is Lead, so the question concerns replacing Lead.qvex.
         s.typeName("Lead");
         s.click(*s.list().saveButton);
       },
       [](Scene& s) {
         return juce::String(s.fileText("Lead.qvex") == s.before ? "Lead.qvex kept" : "Lead.qvex replaced");
       }},
      {"save without a name", "Save Preset", {"OK"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex"});
         s.typeName("");
         s.click(*s.list().saveButton);
       },
       [](Scene& s) { return "user presets: " + juce::String(s.userPresetFiles()); }},
      {"clear automations", "Clear Automations", {"Cancel", "Delete All", "Delete Last"},
       [](Scene& s) {
         auto& m = s.w.e.processor->automationManager;
         // After the reset, exactly Osc Attack and Osc Decay hold data, recorded in that order.
         // "Delete Last" is then expected to leave only Osc Attack.
         m.resetLanes();
         for (const char* id : {"Osc Attack", "Osc Decay"}) {
           // The lane index is the parameter's own index.
           const int lane = s.w.e.parameter(id).getParameterIndex();
           m.startLaneRecording(lane, id);
           m.stopLaneRecording(lane);
         }
         s.click(*s.w.e->header->automationComponent->clearButton);
       },
       [](Scene& s) { return s.lanes(); }},
      {"import a preset over one of the same name", "Import Preset", {"Yes", "No"},
       [](Scene& s) {
         writePresets(presetFolder(), {"Pad.qvex"});
         // The outside Pad is written with timbre 0.9, so its text differs from the user Pad's 0.1
         // and a replacement can be told apart.
         writePresets(outsideFolder(), {"Pad.qvex"}, 0.9f);
         s.before = s.fileText("Pad.qvex");
         s.click(*s.list().importButton);
         ASSERT_EQ(s.choosers.opened.size(), 1u);
         // The recorded chooser is answered with the outside file, whose name clashes with the
         // user Pad, so the import asks before replacing it.
         s.choosers.choose(outsideFolder().getChildFile("Pad.qvex"));
       },
       [](Scene& s) {
         const auto text = s.fileText("Pad.qvex");
         // Text equal to the old file means kept, and text equal to the outside file means
         // replaced. Anything else means the file was damaged.
         juce::String effect = text == s.before                                                        ? "Pad.qvex kept"
                               : text == outsideFolder().getChildFile("Pad.qvex").loadFileAsString() ? "Pad.qvex replaced"
                                                                                                      : "Pad.qvex damaged";
         // Any box still in front after the answer is named in the result, as the "Yes" row
         // expects with "Import Complete".
         if (auto* box = frontBox()) effect << ", then \"" << box->getName() << "\"";
         return effect;
       }},
      {"import a DX7 bank", "Import DX7 bank", {"Load DX7 Bank", "DX7 Bank Generator", "Cancel"},
       [](Scene& s) {
         // Clears earlier records, so `effect` reports only what this answer started.
         s.started();
         // OscEngine 18 is the value under which the rows expect the user-data button to ask this
         // question.
         s.w.e.set(pid::OscEngine, 18.0f);
         s.w.e.settle(60);
         s.click(*s.list().userDataButton);
       },
       [](Scene& s) { return s.started(); }},
      {"import a wavetable", "Import Wavetables", {"Load Wavetable", "Open Wavetable Editor", "Cancel"},
       [](Scene& s) {
         s.started();
         s.w.e.set(pid::OscEngine, 5.0f);
         s.w.e.settle(60);
         s.click(*s.list().userDataButton);
       },
       [](Scene& s) { return s.started(); }},
      {"a wavetable imported", "Import success", {"OK"},
       [](Scene& s) {
         s.w.e.set(pid::OscEngine, 5.0f);
         s.w.e.settle(60);
         const auto file = outsideFolder().getChildFile("table.bin");
         outsideFolder().createDirectory();
         // The second argument zero-fills the block, so the imported file is 4096 zero bytes.
         juce::MemoryBlock bytes(4096, true);
         file.replaceWithData(bytes.getData(), bytes.getSize());
         // Called with the same 5 that the engine was just set to.
         s.w.e->openUserDataPicker(&s.list(), 5);
         ASSERT_EQ(s.choosers.opened.size(), 1u);
         s.choosers.choose(file);
       },
       [](Scene& s) {
         return juce::String(s.w.e.processor->userDataManager.wavetable.hasData ? "wavetable stored" : "nothing stored");
       }},
  };
  return all;
}

// One answer to one dialog. `press` is a button's text or one of kEscape, kClose or kReturn, and
// `effect` is the text that the dialog's `effect` must return.
struct Row {
  const char* dialog;
  const char* press;
  const char* effect;
};

// Each dialog's rows run in this order against one Scene, and every row calls that dialog's `open`
// again before answering.
const Row kRows[] = {
    {"delete a user preset", "Yes", "Pad.qvex deleted"},
    {"delete a user preset", "No", "Pad.qvex kept"},
    {"delete a user preset", kEscape, "Pad.qvex kept"},
    {"delete a user preset", kClose, "Pad.qvex kept"},
    {"delete a factory preset", "OK", "user presets: 2"},
    {"delete a factory preset", kEscape, "user presets: 2"},
    {"save over the loaded user preset", "Yes", "Pad.qvex overwritten"},
    {"save over the loaded user preset", "No", "Pad.qvex kept"},
    {"save over the loaded user preset", kEscape, "Pad.qvex kept"},
    {"save over the loaded user preset", kClose, "Pad.qvex kept"},
    {"save a factory preset as a user copy", "Yes", "user presets: 2"},
    {"save a factory preset as a user copy", "No", "user presets: 1"},
    {"save a factory preset as a user copy", kEscape, "user presets: 1"},
    {"save under the name of another preset", "Yes", "Lead.qvex replaced"},
    {"save under the name of another preset", "No", "Lead.qvex kept"},
    {"save under the name of another preset", kEscape, "Lead.qvex kept"},
    {"save without a name", "OK", "user presets: 1"},
    {"save without a name", kReturn, "user presets: 1"},
    {"clear automations", "Cancel", "lanes: Osc Attack, Osc Decay"},
    {"clear automations", "Delete All", "lanes: "},
    {"clear automations", "Delete Last", "lanes: Osc Attack"},
    {"clear automations", kEscape, "lanes: Osc Attack, Osc Decay"},
    {"clear automations", kClose, "lanes: Osc Attack, Osc Decay"},
    {"import a preset over one of the same name", "Yes", "Pad.qvex replaced, then \"Import Complete\""},
    {"import a preset over one of the same name", "No", "Pad.qvex kept"},
    {"import a preset over one of the same name", kEscape, "Pad.qvex kept"},
    {"import a preset over one of the same name", kClose, "Pad.qvex kept"},
    {"import a DX7 bank", "Load DX7 Bank", "file chooser"},
    {"import a DX7 bank", "DX7 Bank Generator", "manual at dx7"},
    {"import a DX7 bank", "Cancel", "nothing"},
    {"import a DX7 bank", kEscape, "nothing"},
    {"import a DX7 bank", kClose, "nothing"},
    {"import a wavetable", "Load Wavetable", "file chooser"},
    {"import a wavetable", "Open Wavetable Editor", "manual at wavetables"},
    {"import a wavetable", "Cancel", "nothing"},
    {"import a wavetable", kEscape, "nothing"},
    {"a wavetable imported", "OK", "wavetable stored"},
    {"a wavetable imported", kEscape, "wavetable stored"},
    {"a wavetable imported", kClose, "wavetable stored"},
};

// A box left by an answer (the import's report) is read and dismissed.
void dismissLeftovers(User& user) {
  // At most three boxes are dismissed. A box without an OK button is left for the caller's check
  // to report.
  for (int i = 0; i < 3; ++i) {
    auto* box = frontBox();
    if (box == nullptr) return;
    // A box the server has not yet made viewable cannot take a click, so wait until it is viewable
    // or gone.
    if (!user.isViewable(*box)) guitest::pumpUntil([&] { return frontBox() == nullptr || user.isViewable(*box); });
    if (auto* ok = buttonOf(*box, "OK")) {
      // The SafePointer turns null when the box is deleted, and that is how the wait below ends.
      juce::Component::SafePointer<juce::AlertWindow> safe(box);
      user.click(*ok);
      guitest::pumpUntil([&] { return safe == nullptr; });
    } else {
      return;
    }
  }
}

}  // namespace

TEST(RealWindowDialogs, EveryButtonEscapeAndTheCloseButtonDoWhatTheySay) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  // One editor meets every dialog in turn, as in a session.
  Scene scene;
  for (const auto& dialog : dialogs()) {
    SCOPED_TRACE(dialog.name);
    bool pictured = false;
    for (const auto& row : kRows) {
      // Rows of other dialogs are skipped, so each dialog's rows run together in kRows order.
      if (juce::String(row.dialog) != dialog.name) continue;
      SCOPED_TRACE(row.press);
      dialog.open(scene);
      auto* box = waitForBox(user);
      ASSERT_NE(box, nullptr) << "no box";
      EXPECT_EQ(box->getName(), dialog.title);
      EXPECT_EQ(buttonTexts(*box), dialog.buttons);
      // std::exchange returns the old flag and sets it to true, so only the first row of each
      // dialog takes a snapshot.
      if (!std::exchange(pictured, true))
        guitest::snapshot(*box, "dialog_" + juce::String(dialog.name).replaceCharacter(' ', '_'));
      answer(user, *box, row.press);
      EXPECT_EQ(dialog.effect(scene), juce::String(row.effect));
      dismissLeftovers(user);
      // A box left open would catch the next row's clicks, so the test stops here.
      ASSERT_EQ(frontBox(), nullptr) << "a box was left open";
    }
  }
  // Removes every file that the rows wrote.
  presetFolder().deleteRecursively();
  outsideFolder().deleteRecursively();
}

namespace {

void recordTwoLanes(OpenEditor& e) {
  // Starting and then stopping a recording with no audio in between leaves both lanes holding
  // data, as the "Cancel" row's "lanes: Osc Attack, Osc Decay" shows.
  auto& m = e.processor->automationManager;
  for (const char* id : {"Osc Attack", "Osc Decay"}) {
    const int lane = e.parameter(id).getParameterIndex();
    m.startLaneRecording(lane, id);
    m.stopLaneRecording(lane);
  }
}

int lanesWithData(OpenEditor& e) {
  int n = 0;
  for (const auto& lane : e.processor->automationManager.lanes) n += lane.hasData ? 1 : 0;
  return n;
}

void collectMenuRows(juce::Component& c, std::vector<EngineMenuItem*>& rows) {
  // A depth-first walk that collects every EngineMenuItem at any depth, in child order.
  if (auto* row = dynamic_cast<EngineMenuItem*>(&c)) rows.push_back(row);
  for (auto* child : c.getChildren()) collectMenuRows(*child, rows);
}

}  // namespace

// Two instances, each with its editor: closing one closes only what it
// opened; the other's question stays and still answers.
TEST(RealWindowDialogs, ClosingOneEditorLeavesTheOtherInstancesDialogAndMenuOpen) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  // A lives on the heap so it can be closed and later replaced while B stays.
  auto a = std::make_unique<Window>();
  Window b;
  recordTwoLanes(a->e);
  recordTwoLanes(b.e);

  // The clicks go straight to the buttons, so each box opens regardless of which window has the
  // focus.
  a->e->header->automationComponent->clearButton->triggerClick();
  juce::Component::SafePointer<juce::AlertWindow> boxOfA(waitForBox(user));
  ASSERT_NE(boxOfA, nullptr);
  b.e->header->automationComponent->clearButton->triggerClick();
  // Waits until B's box replaces A's in front, so that waitForBox returns B's box.
  guitest::pumpUntil([&] { return frontBox() != boxOfA.getComponent(); });
  juce::Component::SafePointer<juce::AlertWindow> boxOfB(waitForBox(user));
  ASSERT_NE(boxOfB, nullptr);
  ASSERT_NE(boxOfB, boxOfA);

  // close() ends A's editor. Its box must go with it, while B's box stays modal.
  a->e.close();
  guitest::pump(100);
  EXPECT_EQ(boxOfA, nullptr) << "A's box outlived A's editor";
  ASSERT_NE(boxOfB, nullptr) << "B's box closed with A's editor";
  EXPECT_TRUE(boxOfB->isCurrentlyModal());
  ASSERT_NE(buttonOf(*boxOfB, "Delete All"), nullptr);
  user.click(*buttonOf(*boxOfB, "Delete All"));
  ASSERT_TRUE(guitest::pumpUntil([&] { return boxOfB == nullptr; }));
  guitest::pump(60);
  EXPECT_EQ(lanesWithData(b.e), 0) << "B's answer was not carried out";
  // Both of A's lanes must remain, because a box closed without an answer changes nothing.
  EXPECT_EQ(lanesWithData(a->e), 2) << "A's box, closed unanswered, changed A";

  // B's engine menu, open while another editor comes and goes.
  a = std::make_unique<Window>();
  auto& selector = *b.e->synthPanel->engineSelector;
  // A right-button press sent straight to the selector opens its menu as a modal component.
  selector.mouseDown(guitest::mouseEvent(selector, {5.0f, 5.0f}, juce::ModifierKeys::rightButtonModifier));
  ASSERT_TRUE(guitest::pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }));
  // The first modal component is taken to be the menu.
  juce::Component::SafePointer<juce::Component> menu(juce::ModalComponentManager::getInstance()->getModalComponent(0));
  a.reset();
  // The window manager hands the focus to the window left (a menu closes
  // when its application loses the focus).
  user.focus(*b.e);
  guitest::pump(100);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isCurrentlyModal()) << "B's menu closed with A's editor";
  ASSERT_TRUE(menu->isVisible());
  std::vector<EngineMenuItem*> rows;
  collectMenuRows(*menu, rows);
  // The menu is expected to hold 24 rows. Clicking the fifth (index 4) must set OscEngine to plain
  // 4.
  ASSERT_EQ(rows.size(), 24u);
  user.click(*rows[4]);
  ASSERT_TRUE(guitest::pumpUntil([&] { return b.e.plain(pid::OscEngine) == 4.0f; }));
}
