// The preset browser over preset folders as users keep them: files that are
// not presets, an empty file, a preset cut short, one name with two
// extensions, a read-only file. Whatever the folder holds, the highlighted
// row, the browser's selection, Delete's target and Share's file are one file,
// and stepping (arrow keys, header arrows) reaches every preset that loads.

#include "GuiTestSupport.h"

#include <map>
#include <set>
#include <vector>

#include "editor/ParameterIds.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "processor/PresetManager.h"

using guitest::ChooserRecorder;
using guitest::DialogRecorder;
using guitest::OpenEditor;

namespace {

// Every test here writes to and deletes this folder; Folder wipes it on construction, so any
// presets already in it are lost.
juce::File presetFolder() { return PresetManager::getProductFolder().getChildFile("Presets"); }

// Only preset and readOnlyPreset produce loadable preset files; the other kinds are files the
// browser lists but must not load.
enum class Kind { preset, readOnlyPreset, otherRoot, textInXml, empty, cutShort };

struct FolderFile {
  const char* name;
  Kind kind;
};

// Writes the files; the presets get "Osc Timbre" 0.1, 0.2, ... in the order
// given, so the sound tells which one loaded.
struct Folder {
  juce::File folder = presetFolder();
  std::map<juce::String, float> timbreOf;
  // The whole folder is removed first, so the browser sees exactly the listed files, in name
  // order.
  explicit Folder(const std::vector<FolderFile>& files) {
    folder.deleteRecursively();
    folder.createDirectory();
    PluginProcessor p;
    // One processor writes every preset, and its timbre is changed before each write, so each file
    // holds its own value.
    auto& timbre = *p.getValueTreeState().getParameter(pid::OscTimbre);
    int n = 0;
    for (const auto& f : files) {
      const auto file = folder.getChildFile(f.name);
      switch (f.kind) {
        case Kind::preset:
        case Kind::readOnlyPreset: {
          // n counts only presets. For A.qvex, a stray B, and C.qvex, A gets 0.1 and C gets 0.2,
          // and strays get no entry in timbreOf.
          const float t = 0.1f * static_cast<float>(++n);
          timbre.setValueNotifyingHost(timbre.convertTo0to1(t));
          PresetManager::writePresetFile(*p.createStateDocument(), file);
          timbreOf[f.name] = t;
          // The file is made read-only only after it has been written.
          if (f.kind == Kind::readOnlyPreset) file.setReadOnly(true);
          break;
        }
        case Kind::otherRoot:
          // This is well-formed XML that even holds an Osc Timbre value of 0.95, but under a
          // different root; the tests expect it to be listed and never loaded.
          file.replaceWithText("<?xml version=\"1.0\"?>\n<Notes><PARAM id=\"Osc Timbre\" value=\"0.95\"/></Notes>\n");
          break;
        case Kind::textInXml: file.replaceWithText("Ideas for the next song: more bass, fewer pads.\n"); break;
        case Kind::empty: file.create(); break;
        // The text stops inside an attribute value, so the XML never closes.
        case Kind::cutShort: file.replaceWithText("<QuorvexParameters><PARAM id=\"Osc Timbre\" value=\"0.9"); break;
      }
    }
  }
  // Read-only flags are cleared first so that deleteRecursively can remove those files too.
  ~Folder() {
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false)) f.setReadOnly(false);
    folder.deleteRecursively();
  }
};

struct Browser {
  OpenEditor e;
  PresetListComponent& list;
  Browser() : list(*e->presetList) {
    // The preferences file is deleted so that nothing a previous run wrote there affects the new
    // browser.
    PresetManager::getProductFolder().getChildFile("user_preset_preferences.json").deleteFile();
    e.settle();
    e->setSize(1126, 790);
    list.setVisible(true);
    list.categorySelector->setValue(PresetManager::kUserPresets, juce::sendNotificationSync);
    // The list is laid out again now that it is visible and on the user category, so its rows have
    // components for click() to reach.
    list.resized();
  }
  // These are file names with their extensions, in row order; rowOf and the tests index rows by
  // this list.
  std::vector<juce::String> names() const { return e->presetManager->getCurrentPresetNames(); }
  // Returns -1 for a name not in the list, which click() then rejects through its ASSERT.
  int rowOf(const juce::String& name) const {
    const auto n = names();
    for (size_t i = 0; i < n.size(); ++i)
      if (n[i] == name) return static_cast<int>(i);
    return -1;
  }
  // A click on the row's name, through the list's own row component.
  void click(int row) {
    // Row components exist only for rows that are laid out, so a null here fails the click instead
    // of crashing.
    auto* custom = list.presetList.getComponentForRowNumber(row);
    ASSERT_NE(custom, nullptr) << row;
    auto* rowComponent = custom->getParentComponent();
    ASSERT_NE(rowComponent, nullptr) << row;
    // The point 20 pixels in and halfway down the row lands on the name text.
    const juce::Point<float> at{20.0f, static_cast<float>(rowComponent->getHeight()) * 0.5f};
    rowComponent->mouseDown(guitest::mouseEvent(*rowComponent, at));
    rowComponent->mouseUp(guitest::mouseEvent(*rowComponent, at));
    // settle(5) lets messages posted by the click, such as the load, run before the test checks
    // the result.
    e.settle(5);
  }
  float timbre() const { return e.plain(pid::OscTimbre); }
};

// Presses the button of the newest box with this text.
void press(DialogRecorder& dialogs, const juce::String& button) {
  ASSERT_FALSE(dialogs.shown.empty());
  // indexOf gives -1 when the newest box has no such button, and the ASSERT below then stops the
  // test.
  const int index = dialogs.shown.back().buttons.indexOf(button);
  ASSERT_GE(index, 0) << button;
  dialogs.answer(index);
}

// The highlighted row, the selection, Delete's question and Share's file
// name one file (or, with nothing highlighted, none).
void expectOneFile(Browser& b, DialogRecorder& dialogs, ChooserRecorder& choosers, const juce::String& label) {
  SCOPED_TRACE(label.toStdString());
  const auto names = b.names();
  // selectedRow is the list component's own record; the ListBox highlight must match it.
  const int row = b.list.selectedRow;
  EXPECT_EQ(b.list.presetList.getSelectedRow(), row) << "highlight and selection";
  // Exactly one highlighted row, or none when selectedRow is negative.
  EXPECT_EQ(b.list.presetList.getNumSelectedRows(), row >= 0 ? 1 : 0);
  // With no row, or a row past the end of the list, there is no file for Delete and Share, so
  // those checks are skipped.
  if (row < 0 || row >= static_cast<int>(names.size())) return;
  const auto file = names[static_cast<size_t>(row)];

  dialogs.shown.clear();
  b.list.deleteSelectedPreset();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  // The question names the file with its extension, so "Pad.qvex" and "Pad.xml" can be told apart.
  EXPECT_EQ(dialogs.shown[0].message, "Do you want to delete the selected preset '" + file + "'?");
  // The answer is No so that the folder stays whole for the steps that follow.
  press(dialogs, "No");
  EXPECT_TRUE(presetFolder().getChildFile(file).existsAsFile()) << "No deletes nothing";

  choosers.opened.clear();
  b.list.shareSelectedPreset();
  ASSERT_EQ(choosers.opened.size(), 1u);
  EXPECT_EQ(choosers.opened[0].initialFile, presetFolder().getChildFile(file));
  // Both recorders are cleared so the next call starts counting from zero.
  choosers.opened.clear();
  dialogs.shown.clear();
}

struct FolderCase {
  const char* what;
  std::vector<FolderFile> files;
  const char* odd;  // the file the case is about: clicked, then deleted
};

// Each case puts its odd file among or after real presets, so stepping has rows to pass over.
// "Pad.qvex" and "Pad.xml" share one stem.
const FolderCase kFolderCases[] = {
    {"an XML file with another root",
     {{"A.qvex", Kind::preset}, {"B notes.xml", Kind::otherRoot}, {"C.qvex", Kind::preset}},
     "B notes.xml"},
    {"plain text named .xml",
     {{"A.qvex", Kind::preset}, {"B ideas.xml", Kind::textInXml}, {"C.qvex", Kind::preset}},
     "B ideas.xml"},
    {"an empty file", {{"A.qvex", Kind::preset}, {"B.qvex", Kind::empty}, {"C.qvex", Kind::preset}}, "B.qvex"},
    {"a preset cut short",
     {{"A.qvex", Kind::preset}, {"B cut.qvex", Kind::cutShort}, {"C.qvex", Kind::preset}},
     "B cut.qvex"},
    {"one stem, two extensions",
     {{"A.qvex", Kind::preset}, {"Pad.qvex", Kind::preset}, {"Pad.xml", Kind::preset}, {"Z.qvex", Kind::preset}},
     "Pad.xml"},
    {"a read-only preset",
     {{"A.qvex", Kind::preset}, {"B locked.qvex", Kind::readOnlyPreset}, {"C.qvex", Kind::preset}},
     "B locked.qvex"},
    {"two strays side by side at the end",
     {{"A.qvex", Kind::preset}, {"C.qvex", Kind::preset}, {"X.xml", Kind::otherRoot}, {"Y.qvex", Kind::empty}},
     "Y.qvex"},
};

}  // namespace

TEST(BrowserFolder, ClicksKeepHighlightSelectionDeleteAndShareOnOneFile) {
  for (const auto& c : kFolderCases) {
    SCOPED_TRACE(c.what);
    Folder folder(c.files);
    DialogRecorder dialogs;
    ChooserRecorder choosers;
    Browser b;
    const auto names = b.names();
    // Every file is listed, strays included, so row numbers match the file list.
    ASSERT_EQ(names.size(), c.files.size());
    b.click(0);  // A.qvex
    ASSERT_NEAR(b.timbre(), folder.timbreOf["A.qvex"], 1e-6f);

    for (int row = 0; row < static_cast<int>(names.size()); ++row) {
      const auto file = names[static_cast<size_t>(row)];
      // The timbre and title are taken before the click, so a click on a stray row can be checked
      // to change neither.
      const float before = b.timbre();
      const auto titleBefore = b.list.currentPresetName;
      b.click(row);
      EXPECT_EQ(b.list.selectedRow, row) << file;
      expectOneFile(b, dialogs, choosers, "clicked " + file);
      // timbreOf holds only real presets, so count() tells whether this row should load.
      if (folder.timbreOf.count(file) > 0) {
        EXPECT_NEAR(b.timbre(), folder.timbreOf[file], 1e-6f) << file;
        // The title shows the preset name without its extension.
        EXPECT_EQ(b.list.currentPresetName, PresetManager::withoutExtension(file)) << file;
      } else {
        EXPECT_NEAR(b.timbre(), before, 1e-6f) << file << " is no preset: the sound stays";
        EXPECT_EQ(b.list.currentPresetName, titleBefore) << file;
      }
    }

    // Yes deletes the file the user highlighted, and only that one.
    b.click(b.rowOf(c.odd));
    // Cleared so that press() answers the delete question and not an earlier box.
    dialogs.shown.clear();
    b.list.deleteSelectedPreset();
    press(dialogs, "Yes");
    // The extra settling lets the list refresh after the file is gone, before the final checks.
    b.e.settle(10);
    for (const auto& f : c.files)
      EXPECT_EQ(folder.folder.getChildFile(f.name).existsAsFile(), juce::String(f.name) != c.odd) << f.name;
    expectOneFile(b, dialogs, choosers, "after the deletion");
  }
}

TEST(BrowserFolder, SteppingReachesEveryPresetThatLoadsAndSkipsTheRest) {
  struct Way {
    const char* what;
    int direction;
    std::function<void(Browser&)> step;
  };
  const Way ways[] = {
      {"Right key", 1, [](Browser& b) { EXPECT_TRUE(b.e->keyPressed(juce::KeyPress(juce::KeyPress::rightKey))); }},
      {"Left key", -1, [](Browser& b) { EXPECT_TRUE(b.e->keyPressed(juce::KeyPress(juce::KeyPress::leftKey))); }},
      {"next arrow", 1, [](Browser& b) { b.e->header->presetsHeader->nextButton->triggerClick(); }},
      {"previous arrow", -1, [](Browser& b) { b.e->header->presetsHeader->prevButton->triggerClick(); }},
  };
  for (const auto& c : kFolderCases) {
    Folder folder(c.files);
    DialogRecorder dialogs;
    ChooserRecorder choosers;
    Browser b;
    const auto names = b.names();
    std::vector<juce::String> loadable;
    for (const auto& n : names)
      if (folder.timbreOf.count(n) > 0) loadable.push_back(n);
    for (const auto& way : ways) {
      SCOPED_TRACE(juce::String(c.what) + ", " + way.what);
      // Every way starts on the first preset that loads, which is index 0 of loadable.
      b.click(b.rowOf(loadable.front()));

      // Each step lands on the next preset that loads, in list order, round
      // and round; the rows between are passed over.
      const int count = static_cast<int>(loadable.size());
      int expected = 0;
      // Taking 2 * count steps goes round the list twice, so it crosses the wrap-around in
      // whichever direction the way steps.
      for (int step = 0; step < 2 * count; ++step) {
        way.step(b);
        b.e.settle(5);
        // The sum is kept non-negative: with count 3, expected 0 and direction -1, (-1 % 3 + 3) %
        // 3 gives 2, the last preset that loads.
        expected = ((expected + way.direction) % count + count) % count;
        const auto& want = loadable[static_cast<size_t>(expected)];
        ASSERT_GE(b.list.selectedRow, 0) << "step " << step;
        // The row is mapped back to its file name, so a step that lands on a stray row fails here.
        EXPECT_EQ(names[static_cast<size_t>(b.list.selectedRow)], want) << "step " << step;
        EXPECT_NEAR(b.timbre(), folder.timbreOf[want], 1e-6f) << "step " << step << " plays " << want;
        expectOneFile(b, dialogs, choosers, "step " + juce::String(step));
      }
    }
  }
}

TEST(BrowserFolder, SteppingFromARowThatDoesNotLoadGoesOnFromThere) {
  Folder folder({{"A.qvex", Kind::preset}, {"B notes.xml", Kind::otherRoot}, {"C.qvex", Kind::preset},
                 {"D.qvex", Kind::preset}});
  DialogRecorder dialogs;
  ChooserRecorder choosers;
  Browser b;
  b.click(0);
  b.click(1);  // highlighted, not loaded
  EXPECT_NEAR(b.timbre(), folder.timbreOf["A.qvex"], 1e-6f);
  b.e->keyPressed(juce::KeyPress(juce::KeyPress::rightKey));
  // Right from the highlighted stray row lands on row 2 and loads C.
  EXPECT_EQ(b.list.selectedRow, 2);
  EXPECT_NEAR(b.timbre(), folder.timbreOf["C.qvex"], 1e-6f);
  // Row 1 is highlighted again while C plays; Left then lands on row 0 and loads A, skipping the
  // stray row.
  b.click(1);
  b.e->keyPressed(juce::KeyPress(juce::KeyPress::leftKey));
  EXPECT_EQ(b.list.selectedRow, 0);
  EXPECT_NEAR(b.timbre(), folder.timbreOf["A.qvex"], 1e-6f);
  expectOneFile(b, dialogs, choosers, "after stepping back");
}

TEST(BrowserFolder, NothingElseLoadsSoSteppingLeavesThePresetAndItsRow) {
  // Only A loads here, so a step in either direction has no other preset to reach.
  Folder folder({{"A.qvex", Kind::preset}, {"B notes.xml", Kind::otherRoot}, {"C.qvex", Kind::empty}});
  DialogRecorder dialogs;
  ChooserRecorder choosers;
  Browser b;
  b.click(0);
  b.e.settle(300);  // the compare snapshot of A
  b.e.set(pid::OscTimbre, 0.77f);  // an edit that stepping must not throw away
  for (const int key : {juce::KeyPress::rightKey, juce::KeyPress::leftKey}) {
    b.e->keyPressed(juce::KeyPress(key));
    EXPECT_EQ(b.list.selectedRow, 0);
    // The edited 0.77 survives the step, so A was not loaded again over the edit.
    EXPECT_NEAR(b.timbre(), 0.77f, 1e-6f);
    expectOneFile(b, dialogs, choosers, "after a step with nowhere to go");
  }
}

TEST(BrowserFolder, ARowThatIsNoPresetIsShownAsSuch) {
  Folder folder({{"A.qvex", Kind::preset}, {"B notes.xml", Kind::otherRoot}, {"C.qvex", Kind::empty},
                 {"D cut.qvex", Kind::cutShort}, {"Pad.qvex", Kind::preset}, {"Pad.xml", Kind::preset}});
  Browser b;
  // A lambda called on the spot collects the text of every row into one array.
  const juce::StringArray shown = [&] {
    juce::StringArray s;
    for (int row = 0; row < b.list.getNumRows(); ++row) s.add(b.list.rowText(row));
    return s;
  }();
  // Stray rows get " (not a preset)", and the two Pad files show their extensions because they
  // share a stem. D cut is not marked yet, because nothing has tried to load it.
  EXPECT_EQ(shown, juce::StringArray({"A", "B notes (not a preset)", "C (not a preset)", "D cut", "Pad.qvex", "Pad.xml"}));
  // A preset cut short shows as such once a load has found out.
  b.click(3);
  EXPECT_EQ(b.list.rowText(3), "D cut (not a preset)");
  guitest::snapshot(b.list, "preset_browser_stray_files");
}

// ---- one stem, two files ----

TEST(BrowserFolder, TheLoadedFileNotItsStemIsSelectedSavedAndRemembered) {
  Folder folder({{"Pad.qvex", Kind::preset}, {"Pad.xml", Kind::preset}});
  // Pad.qvex's text is kept so the test can later show that saving Pad.xml left it byte for byte
  // unchanged.
  const auto qvexBytes = folder.folder.getChildFile("Pad.qvex").loadFileAsString();
  DialogRecorder dialogs;
  // The state is declared outside the block so it outlives the editor and can be restored later.
  juce::MemoryBlock state;
  {
    Browser b;
    b.click(1);  // Pad.xml
    EXPECT_EQ(b.list.selectedRow, 1);
    EXPECT_NEAR(b.timbre(), folder.timbreOf["Pad.xml"], 1e-6f);
    b.e.settle(300);
    EXPECT_EQ(b.list.selectedRow, 1) << "the snapshot after the load keeps the row";

    // Saved under the unchanged name: Pad.xml is asked about and written.
    b.e.set(pid::OscTimbre, 0.66f);
    b.e.settle(20);
    b.list.presetNameEditor->setText("Pad*", false);
    b.list.saveCurrentPreset();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The overwrite question names the loaded Pad.xml, not the other file with the same stem.
    EXPECT_TRUE(dialogs.shown[0].message.contains("'Pad.xml'")) << dialogs.shown[0].message;
    press(dialogs, "Yes");
    b.e.settle(20);
    EXPECT_EQ(folder.folder.getChildFile("Pad.qvex").loadFileAsString(), qvexBytes) << "Pad.qvex untouched";
    auto written = juce::parseXML(folder.folder.getChildFile("Pad.xml"));
    ASSERT_NE(written, nullptr);
    // The 0.66 set before the save must appear in the written Pad.xml.
    EXPECT_TRUE(written->toString().contains("0.66")) << "Pad.xml holds the sound";
    EXPECT_EQ(b.list.selectedRow, 1);

    // Closed and opened again, the editor selects the same file.
    b.e.close();
    b.e.open();
    b.e.settle();
    // The category is set again on the new editor before its selection is read.
    b.e->presetList->categorySelector->setValue(PresetManager::kUserPresets, juce::sendNotificationSync);
    EXPECT_EQ(b.e->presetList->selectedRow, 1);
    EXPECT_EQ(b.e->presetList->presetList.getSelectedRow(), 1);
    b.e.processor->getStateInformation(state);
  }

  // The state names the preset as it always did, and a new instance selects
  // the same file again.
  auto document = PluginProcessor::readStateBlock(state.getData(), static_cast<int>(state.getSize()));
  ASSERT_NE(document, nullptr);
  // currentPresetName keeps only the stem "Pad"; the exact file is stored in currentPresetFile,
  // which is removed below.
  EXPECT_EQ(document->getStringAttribute("currentPresetName"), "Pad");
  auto restored = std::make_unique<PluginProcessor>();
  restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
  OpenEditor reopened(std::move(restored));
  reopened.settle();
  EXPECT_EQ(reopened->presetList->selectedRow, 1);
  EXPECT_EQ(reopened->presetList->presetList.getSelectedRow(), 1);

  // A state from before (the name only) selects the first file of that name.
  document->removeAttribute("currentPresetFile");
  juce::MemoryBlock older;
  // The edited document is encoded into a state block again, so setStateInformation reads it as a
  // real state.
  juce::AudioProcessor::copyXmlToBinary(*document, older);
  auto old = std::make_unique<PluginProcessor>();
  old->setStateInformation(older.getData(), static_cast<int>(older.getSize()));
  OpenEditor fromOld(std::move(old));
  fromOld.settle();
  EXPECT_EQ(fromOld->presetList->selectedRow, 0);
}
