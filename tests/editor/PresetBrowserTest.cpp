// The preset browser: saving, loading, favourites, compare, init, randomize,
// delete, export and the imports, answered through the dialog and chooser
// seams with HOME in a temporary folder.

#include "GuiTestSupport.h"

#include "editor/ColourPalette.h"
#include "editor/ParameterIds.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/presets/MPESettingsComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "processor/PresetManager.h"

using guitest::ChooserRecorder;
using guitest::DialogRecorder;
using guitest::OpenEditor;

namespace {

// Every fixture, save case and import check in this file compares against this one folder under
// the product folder, so all of them agree on where user presets live.
juce::File presetFolder() { return PresetManager::getProductFolder().getChildFile("Presets"); }

// Writes user presets with distinct "Osc Timbre" values (0.1, 0.2, ...).
struct UserPresetFiles {
  // Initialised before the constructor body runs, so the body can wipe and recreate it.
  juce::File folder = presetFolder();
  explicit UserPresetFiles(std::initializer_list<const char*> names) {
    // Wiping first means each fixture starts with exactly the named files; the save cases count
    // the folder's files afterwards and rely on this.
    folder.deleteRecursively();
    folder.createDirectory();
    // One fresh processor writes every file, so only the timbre differs between them.
    PluginProcessor p;
    int i = 0;
    for (const char* name : names) {
      auto& timbre = *p.parameters.getParameter(pid::OscTimbre);
      // i is bumped before the multiply, so the first name gets 0.1, the second 0.2 and so on;
      // convertTo0to1 turns that plain value into the normalised one setValueNotifyingHost takes.
      // With "A.qvex", "B.qvex", "C.qvex" that is 0.1, 0.2 and 0.3, the values the load test
      // expects for rows 0 to 2.
      timbre.setValueNotifyingHost(timbre.convertTo0to1(0.1f * static_cast<float>(++i)));
      // The name is used as given, extension included, so .xml and .qvex files can be mixed.
      p.createStateDocument()->writeTo(folder.getChildFile(name));
    }
  }
  // Removing the folder on exit keeps one test's presets out of the next test's list.
  ~UserPresetFiles() { folder.deleteRecursively(); }
};

// Every file under the temporary home, so a test can see nothing was
// written outside the preset folder.
juce::StringArray filesUnder(const juce::File& root) {
  // Searched recursively without following symlinks, so a link loop under the temporary home
  // cannot make the walk endless.
  juce::StringArray paths;
  for (const auto& f : root.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    paths.add(f.getFullPathName());
  // Sorted case-sensitively so the listings taken before and after a save are in the same order.
  paths.sort(false);
  return paths;
}

// No favourites from an earlier test, none left for the next.
struct NoFavourites {
  // The same file the screenshot test removes through presetFolder's parent.
  static juce::File file() { return PresetManager::getProductFolder().getChildFile("user_preset_preferences.json"); }
  // Deleted on entry and again on exit, so favourites never carry over between tests.
  NoFavourites() { file().deleteFile(); }
  ~NoFavourites() { file().deleteFile(); }
};

// noFavourites is declared before e, so the favourites file is removed before the editor opens and
// again only after it has closed, since members are destroyed in reverse order; list is bound
// after e exists for the same reason.
struct Browser {
  NoFavourites noFavourites;
  OpenEditor e;
  PresetListComponent& list;
  Browser() : list(*e->presetList) {
    // Pending work settles before the resize; 1126x790 is the size the layout test treats as scale
    // 1.
    e.settle();
    e->setSize(1126, 790);
    // Shown directly, so the tests drive the browser without clicking the header.
    list.setVisible(true);
  }
  // No change notification is sent, so only the text changes; save reads it from the editor.
  void type(const juce::String& name) { list.presetNameEditor->setText(name, false); }
  void selectCategory(int k) {
    // Sent synchronously, so the category switch and its row list are done before the next
    // statement runs.
    list.categorySelector->setValue(k, juce::sendNotificationSync);
  }
};

}  // namespace

// Pictures of the browser and the settings pages to look at, not a check:
// disabled like the other screenshots, scripts/screenshots.sh runs it.
TEST(Screenshots, DISABLED_TheBrowserAndTheSettingsPages) {
  UserPresetFiles files{"Bass.qvex", "Keys.xml", "Pad A.qvex"};
  Browser b;
  // Settling for 300 ms passes the 200 ms delay after a load, so the picture shows the browser
  // after its snapshot.
  b.list.loadPresetWithNumber(1);
  b.e.settle(300);
  b.list.toggleFavourite(0);
  guitest::snapshot(b.list, "preset_browser");

  auto& settings = *b.e->settingsPage;
  settings.setVisible(true);
  settings.resized();
  guitest::snapshot(settings, "settings_page");
  // Page 1 of the selector is the one captured as the MPE page.
  settings.pageSelector->setValue(1, juce::sendNotificationSync);
  b.e.set(pid::MPEKeys, 1.0f);
  b.e.set("MPE pitchBendToFrequency", 24.0f);
  b.e.set("MPE pressureToMorph", -0.5f);
  b.e.settle(100);
  guitest::snapshot(settings, "settings_mpe_page");
  // Clears the favourite set by the heart above.
  presetFolder().getParentDirectory().getChildFile("user_preset_preferences.json").deleteFile();
}

// ---- saving ----

namespace {

// What is loaded when Save is pressed: a user row, a factory row, a user preset while another row
// is selected, or a randomized sound with no file behind it.
enum class Situation { userRowLoaded, factoryRowLoaded, rowShowsAnotherPreset, noRow };

// One row of the table; each null means that outcome must not happen.
struct SaveCase {
  const char* typed;
  Situation situation;
  const char* question;  // the file the question names, null for none
  const char* refusal;   // start of the refusal text, null for none
  const char* written;   // the file written (after "Yes" when asked), null for none
};

}  // namespace

TEST(PresetBrowser, SaveDecidesTheFileAsksAndRefusesNamesThatLeaveTheFolder) {
  // Only the start is matched, because the message goes on after it.
  const char* const kBad = "A preset name cannot contain";
  // Read each row left to right. "Bass.qvex" becomes "Bass.qvex.qvex", so a typed extension is
  // kept. "Pad" and "Pad*" both ask about and then write Pad.xml, so the trailing edit mark is
  // dropped and an existing file keeps its own extension. A factory name, or a randomized sound
  // named "Random", is saved as "<name> (U).qvex" after a question.
  const SaveCase cases[] = {
      {"", Situation::userRowLoaded, nullptr, "Please enter a preset name.", nullptr},
      {"Lead 1", Situation::userRowLoaded, nullptr, nullptr, "Lead 1.qvex"},
      {"Bass.qvex", Situation::userRowLoaded, nullptr, nullptr, "Bass.qvex.qvex"},
      {"../x", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"/tmp/x", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"a\\b", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"a:b", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"...", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {". .", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"Tab\there", Situation::userRowLoaded, nullptr, kBad, nullptr},
      {"Pad", Situation::userRowLoaded, "Pad.xml", nullptr, "Pad.xml"},
      {"Pad*", Situation::userRowLoaded, "Pad.xml", nullptr, "Pad.xml"},
      {"Other", Situation::userRowLoaded, "Other.qvex", nullptr, "Other.qvex"},
      {"_Init", Situation::factoryRowLoaded, "_Init (U).qvex", nullptr, "_Init (U).qvex"},
      {"Factory copy", Situation::factoryRowLoaded, nullptr, nullptr, "Factory copy.qvex"},
      {"Pad", Situation::rowShowsAnotherPreset, "Pad.xml", nullptr, "Pad.xml"},
      {"Random", Situation::noRow, "Random (U).qvex", nullptr, "Random (U).qvex"},
  };
  const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
  // Removed first, so the later check that no case wrote it cannot be fooled by a leftover from an
  // earlier run.
  juce::File("/tmp/x.qvex").deleteFile();
  for (const auto& c : cases) {
    // Identifies the failing case; the situation prints as its enum number.
    const juce::String label = juce::String("typed \"") + c.typed + "\", situation " +
                               juce::String(static_cast<int>(c.situation));
    // Rebuilt for every case: Other.qvex gets timbre 0.1 and Pad.xml gets 0.2, and row 1 of the
    // user list is Pad.xml.
    UserPresetFiles files{"Other.qvex", "Pad.xml"};
    DialogRecorder dialogs;
    Browser b;
    if (c.situation == Situation::factoryRowLoaded) {
      b.selectCategory(PresetManager::kFactoryPresets);
      ASSERT_TRUE(b.list.loadPresetWithNumber(0)) << label;  // _Init.demo
    } else {
      b.selectCategory(PresetManager::kUserPresets);
      ASSERT_TRUE(b.list.loadPresetWithNumber(1)) << label;  // Pad.xml
      // Selects Other without loading it, so the loaded preset and the selected row differ.
      if (c.situation == Situation::rowShowsAnotherPreset) b.list.selectPresetInList("Other");
      // Randomizing leaves the sound with no row behind it.
      if (c.situation == Situation::noRow) b.list.randomizePreset();
    }
    b.e.settle(20);
    // Taken before typing, so only files written by this save count as new.
    const auto before = filesUnder(home);
    // Kept to prove Pad.xml is untouched until the question is answered.
    const auto oldPad = files.folder.getChildFile("Pad.xml").loadFileAsString();
    b.type(c.typed);
    b.list.saveCurrentPreset();

    if (c.refusal != nullptr) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << label;
      EXPECT_EQ(dialogs.shown[0].title, "Save Preset") << label;
      EXPECT_TRUE(dialogs.shown[0].message.startsWith(c.refusal)) << label << ": " << dialogs.shown[0].message;
    } else if (c.question != nullptr) {
      ASSERT_EQ(dialogs.shown.size(), 1u) << label;
      EXPECT_EQ(dialogs.shown[0].buttons, juce::StringArray({"Yes", "No"})) << label;
      EXPECT_TRUE(dialogs.shown[0].message.contains(juce::String("'") + c.question + "'"))
          << label << ": " << dialogs.shown[0].message;
      EXPECT_EQ(files.folder.getChildFile("Pad.xml").loadFileAsString(), oldPad) << "nothing before Yes, " << label;
      // Button 0 is "Yes".
      dialogs.answer(0);
    } else {
      EXPECT_TRUE(dialogs.shown.empty()) << label;
    }
    b.e.settle(20);

    auto after = filesUnder(home);
    // Each new file under home must be in the preset folder, be a .settings file or be the
    // favourites file; /tmp is outside home, so /tmp/x is checked on its own.
    for (const auto& path : after) {
      if (before.contains(path)) continue;
      const juce::File f(path);
      EXPECT_TRUE(f.getParentDirectory() == files.folder || f.getFileName().endsWith(".settings") ||
                  f.getFileName() == "user_preset_preferences.json")
          << label << ": wrote " << path;
    }
    EXPECT_FALSE(juce::File("/tmp/x.qvex").exists()) << label;
    if (c.written != nullptr) {
      const auto file = files.folder.getChildFile(c.written);
      ASSERT_TRUE(file.existsAsFile()) << label;
      // The title is the file name without its extension, and the browser moves to the user
      // category with compare off.
      EXPECT_EQ(b.list.currentPresetName, PresetManager::withoutExtension(c.written)) << label;
      EXPECT_EQ(b.e->presetManager->currentCategory, PresetManager::kUserPresets) << label;
      EXPECT_FALSE(b.list.compareButton->getToggleState()) << label;
    } else {
      // A refused save leaves the folder with exactly its two starting files.
      EXPECT_EQ(filesUnder(files.folder).size(), 2) << label;
    }
  }
}

TEST(PresetBrowser, TheSavedFileHasThePresetForm) {
  // An empty list leaves the preset folder empty.
  UserPresetFiles files{};
  DialogRecorder dialogs;
  Browser b;
  // The lane is found by the parameter's index and marked as holding data, so the saved file must
  // carry an automation attribute for Osc Timbre.
  auto& lane = b.e.processor->automationManager.lanes[static_cast<size_t>(
      b.e.parameter(pid::OscTimbre).getParameterIndex())];
  lane.parameterID = pid::OscTimbre;
  lane.hasData = true;
  b.type("Lead 1");
  b.list.saveCurrentPreset();
  const auto text = files.folder.getChildFile("Lead 1.qvex").loadFileAsString();
  EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  // With every CR LF pair removed, any remaining LF would be a bare line end.
  EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "CR LF line ends only";
  auto xml = juce::parseXML(text);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(xml->getStringAttribute("rezoro4DelaySyncOrderV1"), "1");
  EXPECT_TRUE(xml->hasAttribute("Automation___Osc_Timbre"));
  EXPECT_FALSE(xml->hasAttribute("currentPresetName"));
  EXPECT_FALSE(xml->hasAttribute("Osc Ramp Time"));
  EXPECT_FALSE(text.contains("\"Aut-"));
}

// ---- loading ----

TEST(PresetBrowser, LoadsByRowAndLeavesEverythingWhenTheDocumentIsNoPreset) {
  UserPresetFiles files{"A.qvex", "B.qvex", "C.qvex"};
  // Truncated XML, and next a document with the wrong root; neither may change the sound.
  files.folder.getChildFile("D broken.qvex").replaceWithText("<QuorvexParameters><PARAM");
  files.folder.getChildFile("E other.xml").replaceWithText("<Other><PARAM id=\"Osc Timbre\" value=\"0.9\"/></Other>");
  Browser b;
  b.selectCategory(PresetManager::kUserPresets);
  // Five files sort as A, B, C, "D broken", "E other".
  ASSERT_EQ(b.list.getNumRows(), 5);
  struct Case {
    int row;
    bool loads;
    const char* title;  // after the load
    float timbre;
    int program;
  };
  // Rows 2, 0 and 1 load with timbre and program equal to their row's values. Rows 7 and -1 are
  // out of range and rows 3 and 4 are the two bad documents, so each returns false and leaves A,
  // 0.1 and program 0 from the load before.
  const Case cases[] = {
      {2, true, "C", 0.3f, 2},  {0, true, "A", 0.1f, 0},  {7, false, "A", 0.1f, 0}, {-1, false, "A", 0.1f, 0},
      {3, false, "A", 0.1f, 0}, {4, false, "A", 0.1f, 0}, {1, true, "B", 0.2f, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(b.list.loadPresetWithNumber(c.row), c.loads) << c.row;
    b.e.settle(10);
    EXPECT_EQ(b.list.currentPresetName, c.title) << c.row;
    EXPECT_EQ(b.e->header->presetsHeader->presetsButton->title, c.title) << c.row;
    EXPECT_NEAR(b.e.plain(pid::OscTimbre), c.timbre, 1e-6f) << c.row;
    EXPECT_EQ(b.e.processor->getCurrentProgram(), c.program) << c.row;
  }
  // Through the Favorites view the program index stays.
  b.list.toggleFavourite(2);
  b.selectCategory(9);
  ASSERT_EQ(b.list.getNumRows(), 1);
  EXPECT_TRUE(b.list.loadPresetWithNumber(0));
  EXPECT_EQ(b.list.currentPresetName, "C");
  // B, loaded last, set the program to 1; loading C through the Favorites view keeps 1 instead of
  // C's user row 2.
  EXPECT_EQ(b.e.processor->getCurrentProgram(), 1);
}

TEST(PresetBrowser, HooksKeepTheMpeSetupOnlyWhileLocked) {
  UserPresetFiles files{"A.qvex"};
  Browser b;
  b.selectCategory(PresetManager::kUserPresets);
  auto& page = *b.e->mpePage();
  // Each pass sets non-zero MPE values and then loads A, whose saved MPE values are zero.
  for (const bool locked : {false, true}) {
    page.mpeLocked = locked;
    b.e.set(pid::MPEKeys, 1.0f);
    b.e.set("MPE pressureToMorph", 0.5f);
    b.e.set("MPE pitchBendToFrequency", 12.0f);
    ASSERT_TRUE(b.list.loadPresetWithNumber(0));
    EXPECT_EQ(page.mpeSnapshot.size(), 25u);
    // Unlocked, the preset's zeros replace the hand-set values; locked, the hand-set values
    // survive.
    EXPECT_FLOAT_EQ(b.e.plain(pid::MPEKeys), locked ? 1.0f : 0.0f) << locked;
    EXPECT_FLOAT_EQ(b.e.plain("MPE pressureToMorph"), locked ? 0.5f : 0.0f) << locked;
    EXPECT_FLOAT_EQ(b.e.plain("MPE pitchBendToFrequency"), locked ? 12.0f : 0.0f) << locked;
    EXPECT_NEAR(b.e.plain(pid::OscTimbre), 0.1f, 1e-6f) << "the rest of the preset applies";
  }
  // A hand edit after the load stays when recorded automation is cleared.
  b.e.set("MPE pressureToMorph", -0.75f);
  // Called directly, with the value set just before it.
  b.e->onPresetChanged();
  EXPECT_FLOAT_EQ(b.e.plain("MPE pressureToMorph"), -0.75f);
}

TEST(PresetBrowser, QuickLoadsGiveOneSnapshotAfterTheLast) {
  UserPresetFiles files{"A.qvex", "B.qvex", "C.qvex"};
  Browser b;
  b.selectCategory(PresetManager::kUserPresets);
  // Each load settles only 30 ms, about 90 ms in all, never reaching the 200 ms snapshot delay.
  for (int row : {0, 1, 2}) {
    ASSERT_TRUE(b.list.loadPresetWithNumber(row));
    b.e.settle(30);
    EXPECT_FALSE(b.list.trackEdits) << "no snapshot within 200 ms of a load";
  }
  // Waits up to a second for the one snapshot that follows the last load.
  EXPECT_TRUE(guitest::pumpUntil([&] { return b.list.trackEdits; }, 1000));
  ASSERT_NE(b.list.backupState, nullptr);
  EXPECT_EQ(b.list.currentPresetName, "C");
  // Finds the timbre child by id in the snapshot tree; the pointer is null when no such property
  // exists.
  auto* param = b.list.backupState->getChildWithProperty("id", pid::OscTimbre).getPropertyPointer("value");
  ASSERT_NE(param, nullptr);
  // 0.3 is C's timbre, so the snapshot was taken after the last load and not an earlier one.
  EXPECT_NEAR(static_cast<float>(*param), 0.3f, 1e-6f);
}

// ---- favourites ----

TEST(PresetBrowser, HeartsWriteTheFavouritesFileThatReadsBackEqual) {
  UserPresetFiles files{"A.qvex", "B.qvex"};
  Browser b;
  auto& list = b.list;
  b.selectCategory(PresetManager::kUserPresets);
  // User row 1 is B.
  list.toggleFavourite(1);
  b.selectCategory(PresetManager::kFactoryPresets);
  // Factory row 0 toggled three times ends favourited, since each call flips it.
  list.toggleFavourite(0);
  list.toggleFavourite(0);
  list.toggleFavourite(0);
  // An index equal to the row count is out of range and must change nothing.
  list.toggleFavourite(list.getNumRows());  // past the end: nothing

  const auto file = b.e->presetManager->getPresetPreferencesFile();
  const auto text = file.loadFileAsString();
  EXPECT_TRUE(text.contains("\r\n"));
  EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
  // A manager with no factory entries reads the file back, so the favourites it gets come only
  // from the file.
  PresetManager readBack(std::vector<PresetManager::FactoryPresetEntry>{});
  PluginEditor::readFavourites(readBack, file);
  // Index 0 holds the user heart and index 1 the factory one.
  EXPECT_EQ(readBack.favourites[0], (std::set<juce::String>{"B"}));
  EXPECT_EQ(readBack.favourites[1], (std::set<juce::String>{"_Init"}));
  EXPECT_EQ(readBack.favourites, b.e->presetManager->favourites);

  // In the Favorites view a heart removes the preset from every category.
  b.e->presetManager->favourites[4].insert("_Init");
  b.selectCategory(9);
  ASSERT_EQ(list.getNumRows(), 2);
  list.toggleFavourite(0);  // "B" sorts before "_Init"
  EXPECT_EQ(list.getNumRows(), 1);
  // Removing _Init here clears it from both indexes, leaving no rows and an empty presets object
  // in the file.
  list.toggleFavourite(0);
  EXPECT_EQ(list.getNumRows(), 0);
  auto parsed = juce::JSON::parse(file.loadFileAsString());
  EXPECT_EQ(parsed["presets"].getDynamicObject()->getProperties().size(), 0);
  file.deleteFile();
}

TEST(PresetBrowser, AHeartClickLeavesTheRowUnloadedAndAClickBesideItLoads) {
  UserPresetFiles files{"A.qvex", "B.qvex"};
  Browser b;
  b.selectCategory(PresetManager::kUserPresets);
  b.list.resized();
  // Row 1 of the user list is B.
  auto* overlay = dynamic_cast<PresetListComponent::HeartOverlay*>(b.list.presetList.getComponentForRowNumber(1));
  ASSERT_NE(overlay, nullptr);
  // The heart's hit area is the rightmost hitWidth pixels: 2 pixels in from the edge hits, one
  // pixel left of the area misses.
  EXPECT_TRUE(overlay->hitTest(overlay->getWidth() - 2, 5));
  EXPECT_FALSE(overlay->hitTest(overlay->getWidth() - overlay->hitWidth - 1, 5));
  // A press in the heart favourites B but must not load it.
  overlay->mouseDown(guitest::mouseEvent(*overlay, {static_cast<float>(overlay->getWidth() - 2), 5.0f}));
  EXPECT_EQ(b.e->presetManager->favourites[0].count("B"), 1u);
  EXPECT_NE(b.list.currentPresetName, "B");
  b.e->presetManager->getPresetPreferencesFile().deleteFile();
}

// ---- compare, init, randomize, delete ----

TEST(PresetBrowser, CompareSwapsWithTheSnapshotAndTheTitleFollows) {
  UserPresetFiles files{"A.qvex"};
  Browser b;
  auto& list = b.list;
  // As in the first 200 ms of an editor, before its snapshot.
  list.backupState.reset();
  list.toggleCompare();
  EXPECT_FALSE(list.isComparing) << "no snapshot yet: nothing";
  b.selectCategory(PresetManager::kUserPresets);
  ASSERT_TRUE(list.loadPresetWithNumber(0));
  // Waits for the post-load snapshot, which compare swaps with.
  ASSERT_TRUE(guitest::pumpUntil([&] { return list.trackEdits; }, 1000));

  // 0.7 differs from A's 0.1, so the edit shows as "A*" and enables compare.
  b.e.set(pid::OscTimbre, 0.7f);
  b.e.settle(60);
  EXPECT_TRUE(list.isEdited);
  EXPECT_EQ(list.presetNameEditor->getText(), "A*");
  EXPECT_TRUE(list.compareButton->getToggleState());

  // The first toggle restores the snapshot's 0.1; the title stays "A*" because the swap counts as
  // an edit.
  list.toggleCompare();
  b.e.settle(60);
  EXPECT_TRUE(list.isComparing);
  EXPECT_NEAR(b.e.plain(pid::OscTimbre), 0.1f, 1e-6f);
  EXPECT_EQ(list.presetNameEditor->getText(), "A*") << "the swap itself is an edit of the snapshot";
  // Toggling again brings back the edited 0.7.
  list.toggleCompare();
  b.e.settle(60);
  EXPECT_FALSE(list.isComparing);
  EXPECT_NEAR(b.e.plain(pid::OscTimbre), 0.7f, 1e-6f);
  EXPECT_EQ(list.presetNameEditor->getText(), "A*");
}

TEST(PresetBrowser, InitResetsEverythingWithTheMpeDefaultsAndTheLockOff) {
  Browser b;
  auto& page = *b.e->mpePage();
  // Lock and button are both set by hand, and init must clear both.
  page.mpeLocked = true;
  page.lockButton->setToggleState(true, juce::dontSendNotification);
  b.e.set(pid::OscEngine, 5.0f);
  // An all-zero table is loaded only so there is user data for init to clear.
  b.e.processor->updateOscUserData(std::array<uint8_t, 4096>{});
  b.e.set(pid::OscTimbre, 0.9f);
  b.e.set(pid::MPEKeys, 1.0f);
  b.e.set("MPE pressureToGain", 0.5f);
  // The expected MPE values below are the ones this test pins for init, and they differ between
  // parameters.
  b.list.initPreset();
  EXPECT_FALSE(page.mpeLocked);
  EXPECT_FALSE(page.lockButton->getToggleState());
  EXPECT_FALSE(b.e.processor->userDataManager.wavetable.hasData);
  EXPECT_FALSE(b.e.processor->parameters.state.getChildWithName("USER_DATA").isValid());
  auto& timbre = b.e.parameter(pid::OscTimbre);
  EXPECT_FLOAT_EQ(timbre.getValue(), timbre.getDefaultValue());
  EXPECT_FLOAT_EQ(b.e.plain(pid::MPEKeys), 0.0f);
  EXPECT_FLOAT_EQ(b.e.plain("MPE pitchBendToFrequency"), 48.0f);
  EXPECT_FLOAT_EQ(b.e.plain("MPE timbreCC74ToTimbre"), 1.0f);
  EXPECT_FLOAT_EQ(b.e.plain("MPE pressureToMorph"), 1.0f);
  EXPECT_FLOAT_EQ(b.e.plain("MPE pressureToGain"), 0.0f);
  EXPECT_EQ(b.list.currentPresetName, "_Init");
  // The title is "_Init" while the name editor is left empty.
  EXPECT_EQ(b.list.presetNameEditor->getText(), "");
  EXPECT_EQ(b.e->header->presetsHeader->presetsButton->title, "_Init");
}

TEST(PresetBrowser, RandomizeLandsOnTheRangesAndRespectsTheLock) {
  Browser b;
  auto& page = *b.e->mpePage();
  // Locked first, then unlocked, with forty seeds each.
  for (const bool locked : {true, false}) {
    page.mpeLocked = locked;
    b.e.set("MPE pressureToMorph", 0.25f);
    b.e.set(pid::MPEKeys, 0.0f);
    const float gain = b.e.plain("Global Gain");
    std::set<int> polyphony;
    for (int seed = 1; seed <= 40; ++seed) {
      b.list.random.setSeed(seed);
      b.list.randomizePreset();
      EXPECT_FLOAT_EQ(b.e.plain(pid::MPEKeys), 0.0f);
      // Randomize must leave the keys parameter and Global Gain alone.
      EXPECT_FLOAT_EQ(b.e.plain("Global Gain"), gain);
      const float timbre = b.e.plain(pid::OscTimbre);
      auto* range = dynamic_cast<juce::AudioParameterFloat*>(&b.e.parameter(pid::OscTimbre));
      // Snapping a value that already lies on the parameter's legal grid returns it unchanged.
      EXPECT_FLOAT_EQ(range->range.snapToLegalValue(timbre), timbre) << "on the interval";
      if (locked) {
        EXPECT_FLOAT_EQ(b.e.plain("MPE pressureToMorph"), 0.25f);
      }
      // The set named polyphony gathers rounded ArpOctave values; at least three distinct ones
      // across forty seeds shows integer parameters are spread and not pinned.
      polyphony.insert(juce::roundToInt(b.e.plain(pid::ArpOctave)));
    }
    // Unlocked, pressureToMorph must have moved off 0.25 by the last seed.
    if (!locked) {
      EXPECT_NE(b.e.plain("MPE pressureToMorph"), 0.25f);
    }
    EXPECT_GE(polyphony.size(), 3u) << "ints take values across their range";
  }
  b.e.settle(60);
  EXPECT_EQ(b.list.currentPresetName, "Random");
  // After settling, the sound counts as an edited "Random" with compare enabled.
  EXPECT_EQ(b.list.presetNameEditor->getText(), "Random*");
  EXPECT_TRUE(b.list.compareButton->getToggleState());

  // Same seed, same sound.
  b.list.random.setSeed(7);
  b.list.randomizePreset();
  const auto first = b.e.processor->parameters.copyState().createXml()->toString();
  b.list.random.setSeed(7);
  b.list.randomizePreset();
  EXPECT_EQ(b.e.processor->parameters.copyState().createXml()->toString(), first);
}

TEST(PresetBrowser, DeleteRefusesFactoryPresetsAndAsksForUserPresets) {
  UserPresetFiles files{"Pad.qvex", "Lead.qvex"};
  DialogRecorder dialogs;
  Browser b;
  b.selectCategory(PresetManager::kFactoryPresets);
  b.list.selectPresetInList("_Init");
  // A factory preset gets only a refusal, never a question.
  b.list.deleteSelectedPreset();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].message, "You cannot delete Factory presets!");
  dialogs.shown.clear();

  b.selectCategory(PresetManager::kUserPresets);
  b.list.selectPresetInList("Pad");
  b.list.deleteSelectedPreset();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].message, "Do you want to delete the selected preset 'Pad.qvex'?");
  // Button 1 is "No", so the file stays.
  dialogs.answer(1);
  EXPECT_TRUE(files.folder.getChildFile("Pad.qvex").existsAsFile());
  // The selection is still Pad, so the same delete is asked again and answered "Yes".
  b.list.deleteSelectedPreset();
  dialogs.answer(0);
  EXPECT_FALSE(files.folder.getChildFile("Pad.qvex").existsAsFile());
  EXPECT_EQ(b.list.getNumRows(), 1);
  // After deleting, one row remains, nothing is selected and the title falls back to "_Init".
  EXPECT_EQ(b.list.selectedRow, -1);
  EXPECT_EQ(b.list.currentPresetName, "_Init");
}

// ---- imports and export ----

TEST(PresetBrowser, UserDataImportStoresOnlyWhereTheEngineTakesIt) {
  const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvex-import");
  folder.createDirectory();
  // Byte i is (i*5+1) mod 256; because 5 shares no factor with 256, the first 256 bytes are all
  // different, so the first stored byte shows which file offset the import started from.
  auto fileOf = [&](const char* name, size_t size) {
    juce::MemoryBlock bytes(size);
    for (size_t i = 0; i < size; ++i) static_cast<uint8_t*>(bytes.getData())[i] = static_cast<uint8_t>(i * 5 + 1);
    auto f = folder.getChildFile(name);
    f.replaceWithData(bytes.getData(), bytes.getSize());
    // The existing comment explains the extra create for size 0.
    if (size == 0) f.create();  // writing no bytes deletes the file
    return f;
  };
  struct Case {
    const char* file;
    size_t size;
    float engine;
    const char* title;  // null: no box
    const char* message;
    int field;  // 0..2 banks, 3 wavetable, -1 none stored
  };
  // Engines 18, 19 and 20 store into banks 0, 1 and 2, and engine 5 stores into the wavetable even
  // from a 4104-byte .syx file. Engine 3 refuses, and any size other than 4104 or 4096 is an
  // error.
  const Case cases[] = {
      {"bank.syx", 4104, 18.0f, "Import success", "DX7 Bank import complete.", 0},
      {"bank.syx", 4104, 20.0f, "Import success", "DX7 Bank import complete.", 2},
      {"table.bin", 4096, 5.0f, "Import success", "Wavetable import complete.", 3},
      {"headerless.syx", 4096, 19.0f, "Import success", "DX7 Bank import complete.", 1},
      {"bank.syx", 4104, 5.0f, "Import success", "Wavetable import complete.", 3},
      {"odd.syx", 4103, 18.0f, "Error", "Invalid file size. Expected 4104 or 4096 bytes.", -1},
      {"empty.bin", 0, 5.0f, "Error", "Invalid file size. Expected 4104 or 4096 bytes.", -1},
      {"table.bin", 4096, 3.0f, "Error", "This engine takes no user data", -1},
  };
  for (const auto& c : cases) {
    DialogRecorder dialogs;
    ChooserRecorder choosers;
    Browser b;
    b.e.set(pid::OscEngine, c.engine);
    const auto file = fileOf(c.file, c.size);
    // The engine number is passed as an int, so 18.0f becomes 18.
    b.e->openUserDataPicker(&b.list, static_cast<int>(c.engine));
    ASSERT_EQ(choosers.opened.size(), 1u);
    EXPECT_EQ(choosers.opened[0].title, "Import DX7/Wavetable File");
    EXPECT_EQ(choosers.opened[0].patterns, "*.syx;*.bin;*.wav");
    choosers.choose(file);
    const auto label = juce::String(c.file) + " engine " + juce::String(c.engine);
    if (c.title == nullptr) {
      EXPECT_TRUE(dialogs.shown.empty()) << label;
    } else {
      ASSERT_EQ(dialogs.shown.size(), 1u) << label;
      EXPECT_EQ(dialogs.shown[0].title, c.title) << label;
      EXPECT_TRUE(dialogs.shown[0].message.startsWith(c.message)) << label;
    }
    auto& data = b.e.processor->userDataManager;
    const UserDataField* fields[] = {&data.fmBank0, &data.fmBank1, &data.fmBank2, &data.wavetable};
    // Exactly the expected field holds data; field -1 means none does.
    for (int f = 0; f < 4; ++f) EXPECT_EQ(fields[f]->hasData, f == c.field) << label << " field " << f;
    if (c.field >= 0) {
      // A 4104-byte file must be stored from offset 6, so its first stored byte is 6*5+1 = 31; a
      // 4096-byte file starts at offset 0, giving 1.
      const auto offset = c.size == 4104 ? 6u : 0u;
      EXPECT_EQ(fields[c.field]->data[0], static_cast<uint8_t>(offset * 5 + 1)) << label;
    }
  }
  // A file that has gone: nothing, silently; a folder: nothing.
  DialogRecorder dialogs;
  ChooserRecorder choosers;
  Browser b;
  b.e->openUserDataPicker(&b.list, 5);
  choosers.choose(folder.getChildFile("gone.bin"));
  b.e->openUserDataPicker(&b.list, 5);
  choosers.choose(folder);
  EXPECT_TRUE(dialogs.shown.empty());
  folder.deleteRecursively();
}

TEST(PresetBrowser, PresetImportCopiesSafelyAndAsksBeforeReplacing) {
  UserPresetFiles files{"Pad.qvex"};
  const auto outside = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvex-outside");
  outside.createDirectory();
  PluginProcessor source;
  auto& timbre = *source.parameters.getParameter(pid::OscTimbre);
  // 0.9 differs from the user Pad.qvex's 0.1, so the outside Pad.qvex is a different preset under
  // the same name.
  timbre.setValueNotifyingHost(timbre.convertTo0to1(0.9f));
  source.createStateDocument()->writeTo(outside.getChildFile("Pad.qvex"));
  // The inner dot must survive: only the extension is dropped from the imported name.
  source.createStateDocument()->writeTo(outside.getChildFile("My.Patch.xml"));
  const auto oldPad = files.folder.getChildFile("Pad.qvex").loadFileAsString();

  DialogRecorder dialogs;
  ChooserRecorder choosers;
  Browser b;
  b.selectCategory(PresetManager::kFactoryPresets);
  // The factory title from before the import, which the import must not change.
  const auto title = b.list.currentPresetName;
  // Each import opens a fresh chooser, checks its title and patterns, and picks the file.
  auto import = [&](const juce::File& f) {
    b.e->openDocumentPicker(&b.list);
    ASSERT_EQ(choosers.opened.size(), 1u);
    EXPECT_EQ(choosers.opened[0].title, "Import Preset File");
    // The trailing semicolon is part of the pinned pattern string.
    EXPECT_EQ(choosers.opened[0].patterns, "*.xml;*.qvex;");
    choosers.choose(f);
  };

  import(outside.getChildFile("My.Patch.xml"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Import Complete");
  EXPECT_EQ(dialogs.shown[0].message, "Preset \"My.Patch\" imported successfully!");
  // The import switches to the user category and selects row 0, where "My.Patch" sorts ahead of
  // "Pad".
  EXPECT_EQ(b.e->presetManager->currentCategory, PresetManager::kUserPresets);
  EXPECT_EQ(b.list.selectedRow, 0);
  EXPECT_EQ(b.list.currentPresetName, title) << "selected, not retitled: nothing was loaded";
  dialogs.shown.clear();

  // A different preset of the same name: only after Yes.
  import(outside.getChildFile("Pad.qvex"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_TRUE(dialogs.shown[0].message.contains("'Pad.qvex'"));
  // "No" leaves the existing file as it was.
  dialogs.answer(1);
  EXPECT_EQ(files.folder.getChildFile("Pad.qvex").loadFileAsString(), oldPad);
  import(outside.getChildFile("Pad.qvex"));
  // "Yes" replaces it with a byte-for-byte copy of the chosen file.
  dialogs.answer(0);
  EXPECT_EQ(files.folder.getChildFile("Pad.qvex").loadFileAsString(),
            outside.getChildFile("Pad.qvex").loadFileAsString());
  dialogs.shown.clear();

  // The preset's own file: kept, nothing copied.
  const auto own = files.folder.getChildFile("Pad.qvex");
  const auto ownText = own.loadFileAsString();
  import(own);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Import Complete");
  EXPECT_EQ(own.loadFileAsString(), ownText);
  dialogs.shown.clear();

  // A copy that cannot replace its target leaves the target whole: here the
  // target is a folder with something in it.
  const auto blocked = files.folder.getChildFile("Blocked.qvex");
  blocked.createDirectory();
  blocked.getChildFile("inside").replaceWithText("old");
  outside.getChildFile("Blocked.qvex").replaceWithText("<QuorvexParameters/>");
  import(outside.getChildFile("Blocked.qvex"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Import failed");
  EXPECT_EQ(dialogs.shown[0].message, "Could not copy preset file.");
  EXPECT_EQ(blocked.getChildFile("inside").loadFileAsString(), "old");
  // findFiles does not count the Blocked folder, so the two files are My.Patch.xml and Pad.qvex;
  // any third file would be a leftover temporary.
  EXPECT_EQ(files.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 2) << "no temporary left";

  // A file that has gone: nothing, silently.
  dialogs.shown.clear();
  import(outside.getChildFile("gone.qvex"));
  EXPECT_TRUE(dialogs.shown.empty());
  outside.deleteRecursively();
}

TEST(PresetBrowser, ExportCopiesUserFilesAndWritesFactoryPresetsAnew) {
  UserPresetFiles files{"Pad.qvex"};
  DialogRecorder dialogs;
  ChooserRecorder choosers;
  Browser b;
  const auto target = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("quorvex-export.qvex");
  // With no row selected, export only shows a message.
  b.list.selectedRow = -1;
  b.list.shareSelectedPreset();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].message, "Please select a preset in the list.");

  b.selectCategory(PresetManager::kUserPresets);
  b.list.selectPresetInList("Pad");
  b.list.shareSelectedPreset();
  ASSERT_EQ(choosers.opened.size(), 1u);
  // Opens in save mode, starting at the user file itself, and the export is a byte-for-byte copy.
  EXPECT_TRUE(choosers.opened[0].saveMode);
  EXPECT_EQ(choosers.opened[0].initialFile, files.folder.getChildFile("Pad.qvex"));
  choosers.choose(target);
  EXPECT_EQ(target.loadFileAsString(), files.folder.getChildFile("Pad.qvex").loadFileAsString());

  b.selectCategory(PresetManager::kFactoryPresets);
  b.list.selectPresetInList("_Init");
  b.list.shareSelectedPreset();
  ASSERT_EQ(choosers.opened.size(), 1u);
  // A factory preset starts as "_Init.demo" and is written out as a new XML document with the CR
  // LF header.
  EXPECT_EQ(choosers.opened[0].initialFile.getFileName(), "_Init.demo");
  choosers.choose(target);
  EXPECT_TRUE(target.loadFileAsString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  target.deleteFile();
}

// ---- layout ----

TEST(PresetBrowser, LayoutAtTheFourEditorSizes) {
  UserPresetFiles files{"A.qvex", "B.qvex"};
  struct Size {
    int w, h;
  };
  // The middle size is the scale-1 size of the browser fixture.
  const Size sizes[] = {{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}};
  for (const auto& size : sizes) {
    // Created before the editor in each pass, so every size starts without favourites.
    NoFavourites noFavourites;
    OpenEditor e;
    e->setSize(size.w, size.h);
    e.settle(20);
    auto& list = *e->presetList;
    list.setVisible(true);
    list.selectPresetInList("B");
    const float W = static_cast<float>(list.getWidth()), H = static_cast<float>(list.getHeight());
    // S scales against 1126 wide: at 765 it is about 0.679, giving a row height of round(30*0.679)
    // = 20.
    const float S = static_cast<float>(size.w) / 1126.0f;
    const auto label = juce::String(size.w) + "x" + juce::String(size.h);
    // The list takes fixed fractions of the browser: from 51% across and 4% down, 44% wide and 92%
    // tall.
    EXPECT_EQ(list.presetList.getBounds(), juce::Rectangle<int>(juce::roundToInt(0.51f * W), juce::roundToInt(0.04f * H),
                                                                juce::roundToInt(0.44f * W), juce::roundToInt(0.92f * H)))
        << label;
    EXPECT_EQ(list.presetList.getRowHeight(), juce::roundToInt(30.0f * S)) << label;
    EXPECT_EQ(list.initButton->getBounds(), list.userDataButton->getBounds()) << label;
    // The selector's height is truncated, not rounded: at S = 1, 10*(0.9*30) gives 270.
    EXPECT_EQ(list.categorySelector->getHeight(), static_cast<int>(10.0 * (0.9f * 30.0f * S))) << label;
    for (auto* b : {list.saveButton.get(), list.compareButton.get(), list.shareButton.get(), list.randomizeButton.get()})
      EXPECT_TRUE(list.getLocalBounds().contains(b->getBounds())) << label << " " << b->getButtonText();
    // The share button ends left of the list, so the buttons and the list do not overlap.
    EXPECT_LT(list.shareButton->getRight(), list.presetList.getX()) << label;

    // Probes: the selected row is blue, an unselected one is not.
    const auto image = guitest::snapshot(list, "preset_browser_" + label);
    // One row below the list's top is row 1, "B", the selected row; the other probe is row 0, "A".
    const auto rowTop = list.presetList.getY() + list.presetList.getRowHeight();
    const auto selected = image.getPixelAt(list.presetList.getX() + list.presetList.getWidth() / 2, rowTop + list.presetList.getRowHeight() / 2);
    const auto other = image.getPixelAt(list.presetList.getX() + list.presetList.getWidth() / 2, list.presetList.getY() + list.presetList.getRowHeight() / 2);
    EXPECT_EQ(selected.getARGB(), colBlue.getARGB()) << label;
    EXPECT_NE(other.getARGB(), colBlue.getARGB()) << label;
  }
}
