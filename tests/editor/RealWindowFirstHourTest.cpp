// A new user's first hour, in a real window under Xvfb: the browser's Delete
// and Import, the FM button's imports and Compare, the links that open a
// browser, and help mode, each clicked, typed and answered through the X
// server (XTest). Every journey checks what plays and what is shown, then
// closes the window and opens it again. The file choosers are stand-ins; the
// message boxes, the browser opener (xdg-open, found on the PATH) and the
// clicks are real.

#include "RealWindowUser.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <typeinfo>

#include "editor/LinkOpener.h"
#include "editor/ParameterIds.h"
#include "editor/SettingsManager.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/modulation/VeskoXYModulation.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"
#include "panels/synth/VeskoXYControl.h"
#include "processor/PresetManager.h"

using namespace realwindow;

namespace {

juce::File presetFolder() { return PresetManager::getProductFolder().getChildFile("Presets"); }
// Under this run's own HOME (see GuiTestMain): other runs on the machine
// have folders of their own.
juce::File outsideFolder() {
  return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("first-hour-outside");
}

// The first six operator engine, "6 OP FM 1".
constexpr float kSixOp = 18.0f;

// A DX7 bank of 32 voices whose operators all have output level 0: some
// 50 dB below the built-in bank.
juce::MemoryBlock silentBankFile() {
  juce::MemoryBlock bytes(4104, true);
  const uint8_t header[] = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
  bytes.copyFrom(header, 0, sizeof(header));
  static_cast<uint8_t*>(bytes.getData())[4103] = 0xF7;
  return bytes;
}

// A preset file holding a sound of its own.
void writePreset(const juce::File& file, float timbre, float engine = 0.0f) {
  PluginProcessor p;
  auto set = [&](const char* id, float value) {
    auto& parameter = *p.parameters.getParameter(id);
    parameter.setValueNotifyingHost(parameter.convertTo0to1(value));
  };
  set(pid::OscTimbre, timbre);
  set(pid::OscEngine, engine);
  file.getParentDirectory().createDirectory();
  ASSERT_TRUE(PresetManager::writePresetFile(*p.createStateDocument(), file));
}

struct Folders {
  Folders() {
    presetFolder().deleteRecursively();
    presetFolder().createDirectory();
    outsideFolder().deleteRecursively();
    outsideFolder().createDirectory();
  }
  ~Folders() {
    presetFolder().deleteRecursively();
    outsideFolder().deleteRecursively();
  }
};

int rowOf(PresetListComponent& list, const juce::String& fileName) {
  const auto names = list.presetManager.getCurrentPresetNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == fileName) return static_cast<int>(i);
  return -1;
}

bool listed(PresetListComponent& list, const juce::String& fileName) {
  list.updatePresetList();
  return rowOf(list, fileName) >= 0;
}

void clickRow(User& user, PresetListComponent& list, const juce::String& fileName) {
  const int row = rowOf(list, fileName);
  ASSERT_GE(row, 0) << fileName;
  auto* rowComponent = list.presetList.getComponentForRowNumber(row);
  ASSERT_NE(rowComponent, nullptr) << fileName;
  // Left of the heart: the row itself takes the click.
  const auto r = rowComponent->getScreenBounds();
  user.clickAt({r.getX() + r.getWidth() / 3, r.getCentreY()});
}

// The whole sound as the processor holds it: every parameter and the user data.
juce::String sound(PluginProcessor& p) { return p.parameters.copyState().createXml()->toString(); }

juce::String title(Window& w) { return w.e->header->presetsHeader->presetsButton->title; }

// Loads a user preset with a click on its row and waits for its snapshot.
void loadByClick(User& user, Window& w, const juce::String& fileName) {
  clickRow(user, w.list(), fileName);
  ASSERT_EQ(w.e.processor->getCurrentPresetFile(), fileName);
  ASSERT_TRUE(guitest::pumpUntil([&] { return w.list().trackEdits; })) << "no snapshot of " << fileName;
}

// Presses "OK" on the box in front, after checking its title and text (and
// writing its picture when named).
void expectBox(User& user, const juce::String& boxTitle, const juce::String& textPart,
               const juce::String& picture = {}) {
  auto* box = waitForBox(user);
  ASSERT_NE(box, nullptr) << "no box \"" << boxTitle << "\"";
  if (picture.isNotEmpty()) guitest::snapshot(*box, picture);
  EXPECT_EQ(box->getName(), boxTitle);
  const auto message = messageOf(*box);
  EXPECT_TRUE(message.contains(textPart)) << "\"" << message << "\" lacks \"" << textPart << "\"";
  answer(user, *box, "OK");
}

}  // namespace

// ---- Delete: only the preset that plays takes the sound with it ----

TEST(RealWindowFirstHour, DeleteEndsInInitOnlyForThePresetThatPlays) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  struct Case {
    const char* what;
    const char* deleted;
    bool playing;
  };
  // The row to delete is reached from the stray file's row: a click there
  // loads nothing, and the arrow keys move the selection without loading.
  const Case cases[] = {
      {"a file in the folder that is no preset", "stray.xml", false},
      {"another preset", "B.qvex", false},
      {"the preset that plays", "A.qvex", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders folders;
    writePreset(presetFolder().getChildFile("A.qvex"), 0.1f);
    writePreset(presetFolder().getChildFile("B.qvex"), 0.2f);
    presetFolder().getChildFile("stray.xml").replaceWithText("<html><body>notes</body></html>\n");
    Window w;
    auto& list = w.list();
    auto& e = w.e;
    ASSERT_EQ(e->presetManager->currentCategory, PresetManager::kUserPresets);
    ASSERT_NO_FATAL_FAILURE(loadByClick(user, w, "A.qvex"));
    e.set(pid::OscTimbre, 0.66f);
    e.settle(60);
    ASSERT_EQ(title(w), "A*");
    const auto edited = sound(*e.processor);
    const auto snapshot = list.backupState->createXml()->toString();

    ASSERT_NO_FATAL_FAILURE(clickRow(user, list, "stray.xml"));
    ASSERT_EQ(list.selectedRow, rowOf(list, "stray.xml"));
    ASSERT_TRUE(list.rowText(list.selectedRow).endsWith("(not a preset)"));
    ASSERT_EQ(sound(*e.processor), edited) << "a click on no preset changes nothing";
    user.focus(*e);
    while (list.selectedRow > rowOf(list, c.deleted)) user.press(XK_Up);
    ASSERT_EQ(list.selectedRow, rowOf(list, c.deleted));
    ASSERT_EQ(sound(*e.processor), edited) << "keys select, they load nothing";

    user.click(*list.deleteButton);
    auto* box = waitForBox(user);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageOf(*box), "Do you want to delete the selected preset '" + juce::String(c.deleted) + "'?");
    answer(user, *box, "Yes");
    e.settle(60);

    EXPECT_FALSE(presetFolder().getChildFile(c.deleted).exists());
    EXPECT_FALSE(listed(list, c.deleted));
    if (c.playing) {
      EXPECT_EQ(title(w), "_Init");
      EXPECT_EQ(e->presetList->presetNameEditor->getText(), "");
      EXPECT_FLOAT_EQ(e.parameter(pid::OscTimbre).getValue(), e.parameter(pid::OscTimbre).getDefaultValue());
    } else {
      EXPECT_EQ(sound(*e.processor), edited) << "the sound plays on";
      EXPECT_EQ(title(w), "A*");
      EXPECT_EQ(list.presetNameEditor->getText(), "A*");
      EXPECT_TRUE(list.compareButton->getToggleState());
      ASSERT_NE(list.backupState, nullptr);
      EXPECT_EQ(list.backupState->createXml()->toString(), snapshot) << "Compare still goes back to A as loaded";
    }
    const auto after = sound(*e.processor);
    const auto name = e.processor->getCurrentPresetName();

    w.reopen();
    EXPECT_EQ(sound(*w.e.processor), after);
    EXPECT_EQ(title(w), name);
    EXPECT_FALSE(listed(w.list(), c.deleted));
    EXPECT_EQ(frontBox(), nullptr);
  }
}

// ---- Import: what the browser would not load is refused, and nothing copied ----

TEST(RealWindowFirstHour, ImportRefusesWhatIsNoPresetAndSaysWhy) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  const auto presetText = [] {
    const auto file = outsideFolder().getSiblingFile("first-hour-preset.qvex");
    writePreset(file, 0.8f);
    const auto text = file.loadFileAsString();
    file.deleteFile();
    return text;
  }();
  struct Case {
    const char* file;
    juce::String content;
    const char* boxTitle;
    juce::String message;
    bool copied;
  };
  const Case cases[] = {
      {"notes.xml", "shopping list: milk, eggs\n", "Import failed",
       "\"notes.xml\" was not imported: it is not a preset of this instrument. Nothing was copied.", false},
      {"drawing.xml", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"4\"/></svg>\n",
       "Import failed", "\"drawing.xml\" was not imported: it is not a preset of this instrument. Nothing was copied.",
       false},
      {"cut.qvex", presetText.substring(0, presetText.length() / 2), "Import failed",
       "\"cut.qvex\" was not imported: it is unreadable: a preset cut short or damaged. Nothing was copied.", false},
      {"Fine.qvex", presetText, "Import Complete", "Preset \"Fine\" imported successfully!", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Folders folders;
    writePreset(presetFolder().getChildFile("A.qvex"), 0.1f);
    const auto chosen = outsideFolder().getChildFile(c.file);
    chosen.replaceWithText(c.content);
    guitest::ChooserRecorder choosers;
    Window w;
    auto& e = w.e;
    ASSERT_NO_FATAL_FAILURE(loadByClick(user, w, "A.qvex"));
    e.set(pid::OscTimbre, 0.66f);
    e.settle(60);
    ASSERT_EQ(title(w), "A*");
    const auto edited = sound(*e.processor);

    user.click(*w.list().importButton);
    ASSERT_EQ(choosers.opened.size(), 1u);
    choosers.choose(chosen);
    expectBox(user, c.boxTitle, c.message);
    EXPECT_EQ(presetFolder().getChildFile(c.file).existsAsFile(), c.copied);
    EXPECT_EQ(presetFolder().getNumberOfChildFiles(juce::File::findFiles), c.copied ? 2 : 1) << "nothing else copied";
    EXPECT_EQ(sound(*e.processor), edited) << "an import loads nothing";
    EXPECT_EQ(title(w), "A*");

    w.reopen();
    EXPECT_EQ(listed(w.list(), c.file), c.copied);
    EXPECT_EQ(sound(*w.e.processor), edited);
    EXPECT_EQ(frontBox(), nullptr);
  }
}

// ---- The FM button: every file gets an answer, and an import is an edit ----

namespace {

// FM (shown as "DX7 BANK") -> "Load DX7 Bank" -> the chosen file -> its box.
void importThroughTheDialog(User& user, Window& w, guitest::ChooserRecorder& choosers, const juce::File& file) {
  user.click(*w.list().userDataButton);
  auto* box = waitForBox(user);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->getName(), "Import DX7 bank");
  answer(user, *box, "Load DX7 Bank");
  ASSERT_EQ(choosers.opened.size(), 1u);
  choosers.choose(file);
}

}  // namespace

TEST(RealWindowFirstHour, UserDataImportAnswersEveryFileAndMarksTheSoundEdited) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  // A system file that says it holds 4096 bytes and reads as a few.
  const juce::File shortRead("/sys/devices/system/cpu/online");
  struct Case {
    const char* what;
    std::function<juce::File()> file;
    const char* boxTitle;
    juce::String message;
    bool stored;
  };
  const Case cases[] = {
      {"an empty file",
       [] {
         auto f = outsideFolder().getChildFile("empty.syx");
         f.create();
         return f;
       },
       "Error", "Invalid file size. Expected 4104 or 4096 bytes.", false},
      {"a file that cannot be read whole", [&] { return shortRead; }, "Error",
       "Could not read \"online\". Expected 4104 or 4096 bytes.", false},
      {"a DX7 bank",
       [] {
         auto f = outsideFolder().getChildFile("bank.syx");
         const auto bytes = silentBankFile();
         f.replaceWithData(bytes.getData(), bytes.getSize());
         return f;
       },
       "Import success", "DX7 Bank import complete.", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (juce::String(c.what) == "a file that cannot be read whole" && !shortRead.existsAsFile()) continue;
    Folders folders;
    writePreset(presetFolder().getChildFile("FM.qvex"), 0.5f, kSixOp);
    const auto file = c.file();
    guitest::ChooserRecorder choosers;
    Window w;
    auto& e = w.e;
    ASSERT_NO_FATAL_FAILURE(loadByClick(user, w, "FM.qvex"));
    ASSERT_TRUE(w.list().userDataButton->isShowing());
    const auto loaded = sound(*e.processor);

    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(user, w, choosers, file));
    expectBox(user, c.boxTitle, c.message);
    e.settle(60);
    EXPECT_EQ(e.processor->userDataManager.fmBank0.hasData, c.stored);
    EXPECT_EQ(sound(*e.processor) == loaded, !c.stored);
    // What plays differs from the preset named exactly when data were stored.
    EXPECT_EQ(title(w), c.stored ? "FM*" : "FM");
    EXPECT_EQ(w.list().compareButton->getToggleState(), c.stored);

    const auto after = sound(*e.processor);
    w.reopen();
    EXPECT_EQ(sound(*w.e.processor), after);
    EXPECT_EQ(w.e.processor->userDataManager.fmBank0.hasData, c.stored);
    EXPECT_EQ(title(w), "FM");
  }
}

// ---- Compare: the voices play the bank of the side shown ----

namespace {

// The level (dB) of one held note of the six operator engine, from the
// processor as it stands.
double noteLevel(PluginProcessor& p) {
  p.setPlayHead(nullptr);
  p.prepareToPlay(48000.0, 480);
  juce::AudioBuffer<float> buffer(2, 480);
  double sum = 0.0;
  int counted = 0;
  for (int b = 0; b < 40; ++b) {
    juce::MidiBuffer midi;
    if (b == 2) midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.8f), 0);
    if (b == 30) midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    buffer.clear();
    p.processBlock(buffer, midi);
    if (b < 4 || b >= 30) continue;
    for (int i = 0; i < 480; ++i) sum += static_cast<double>(buffer.getSample(0, i)) * buffer.getSample(0, i);
    counted += 480;
  }
  p.releaseResources();
  return 10.0 * std::log10(sum / counted + 1.0e-30);
}

constexpr double kSounds = -50.0;  // the built-in bank's note is louder than this
constexpr double kSilent = -70.0;  // the silent bank's is quieter

}  // namespace

TEST(RealWindowFirstHour, CompareSwitchesTheBankTheVoicesPlay) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  Folders folders;
  writePreset(presetFolder().getChildFile("FM.qvex"), 0.5f, kSixOp);
  const auto bankFile = outsideFolder().getChildFile("silent.syx");
  const auto bank = silentBankFile();
  bankFile.replaceWithData(bank.getData(), bank.getSize());
  guitest::ChooserRecorder choosers;
  Window w;
  auto& e = w.e;
  auto& list = w.list();
  ASSERT_NO_FATAL_FAILURE(loadByClick(user, w, "FM.qvex"));
  ASSERT_GT(noteLevel(*e.processor), kSounds) << "the preset plays the built-in bank";

  ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(user, w, choosers, bankFile));
  expectBox(user, "Import success", "DX7 Bank import complete.");
  e.settle(60);
  ASSERT_EQ(title(w), "FM*");
  EXPECT_LT(noteLevel(*e.processor), kSilent) << "the imported bank plays";

  struct Step {
    const char* shown;
    bool comparing;
    bool userData;  // the state shown holds a bank
  };
  // Compare, twice, through the button.
  const Step steps[] = {{"FM", true, false}, {"FM*", false, true}, {"FM", true, false}, {"FM*", false, true}};
  for (const auto& step : steps) {
    SCOPED_TRACE(juce::String(step.shown) + (step.comparing ? " (the snapshot)" : " (the edit)"));
    user.click(*list.compareButton);
    e.settle(60);
    EXPECT_EQ(list.isComparing, step.comparing);
    EXPECT_EQ(title(w), step.shown);
    EXPECT_EQ(e.processor->parameters.state.getChildWithName("USER_DATA").isValid(), step.userData);
    const double level = noteLevel(*e.processor);
    if (step.userData)
      EXPECT_LT(level, kSilent) << "the voices play the imported bank";
    else
      EXPECT_GT(level, kSounds) << "the voices play the built-in bank";
  }

  // Reopened, the edit plays on.
  w.reopen();
  EXPECT_EQ(title(w), "FM");
  EXPECT_LT(noteLevel(*w.e.processor), kSilent);
}

// ---- Links: a browser that does not open is reported ----

namespace {

// An xdg-open of our own first on the PATH: it notes the address it was
// given and exits with the status it is told, at once or once the test
// opens its gate.
struct FakeOpener {
  juce::File folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("fake-opener");
  juce::File log = folder.getChildFile("opened.txt");
  juce::File gate = folder.getChildFile("gate");
  juce::String oldPath;
  FakeOpener() {
    folder.deleteRecursively();
    folder.createDirectory();
    oldPath = juce::SystemStats::getEnvironmentVariable("PATH", {});
    setenv("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
  }
  ~FakeOpener() {
    openGate();
    setenv("PATH", oldPath.toRawUTF8(), 1);
    folder.deleteRecursively();
  }
  void behave(int exitStatus, bool waitsAtTheGate = false) {
    gate.deleteFile();
    juce::String text = "#!/bin/sh\necho \"$1\" >> '" + log.getFullPathName() + "'\n";
    if (waitsAtTheGate) text << "while [ ! -e '" << gate.getFullPathName() << "' ]; do sleep 0.02; done\n";
    text << "exit " << exitStatus << "\n";
    const auto script = folder.getChildFile("xdg-open");
    script.replaceWithText(text, false, false, "\n");
    script.setExecutePermission(true);
    log.deleteFile();
  }
  void openGate() { gate.create(); }
  juce::StringArray opened() const { return juce::StringArray::fromLines(log.loadFileAsString().trim()); }
};

// Whether every opener the editors started has exited and been answered.
bool openersDone() {
  auto* links = LinkOpener::getInstanceWithoutCreating();
  return links == nullptr || !links->busy();
}

constexpr const char* kWebsite = "https://quorvex.invalid/";

juce::String manualPath() {
  return SettingsManager::getSettingsFileLocation()
      .getParentDirectory()
      .getChildFile("Manual/manual.html")
      .getFullPathName();
}

}  // namespace

TEST(RealWindowFirstHour, ALinkNoBrowserOpensShowsItsAddress) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  FakeOpener opener;
  struct Link {
    const char* what;
    std::function<void(User&, Window&)> click;
    const char* boxTitle;
    juce::String shows;   // what the box must name
    juce::String opened;  // what the opener must have been given (its start)
  };
  auto settingsLink = [](juce::HyperlinkButton* (*pick)(SettingsComponent&)) {
    return [pick](User& u, Window& w) {
      w.list().setVisible(false);
      w.e->settingsPage->setVisible(true);
      w.e.settle(40);
      u.click(*pick(*w.e->settingsPage));
    };
  };
  auto dialogButton = [](float engine, const char* button) {
    return [engine, button](User& u, Window& w) {
      w.e.set(pid::OscEngine, engine);
      w.e.settle(60);
      u.click(*w.list().userDataButton);
      auto* box = waitForBox(u);
      ASSERT_NE(box, nullptr);
      answer(u, *box, button);
    };
  };
  const Link links[] = {
      {"the Manual link", settingsLink([](SettingsComponent& s) { return s.manualLink.get(); }), "Manual", manualPath(),
       "file://"},
      {"the Website link", settingsLink([](SettingsComponent& s) {
         s.websiteLink->setURL(juce::URL(kWebsite));
         s.websiteLink->setVisible(true);
         return s.websiteLink.get();
       }),
       "Website", kWebsite, kWebsite},
      {"Open Wavetable Editor", dialogButton(5.0f, "Open Wavetable Editor"), "Manual", manualPath(), "file://"},
      {"DX7 Bank Generator", dialogButton(kSixOp, "DX7 Bank Generator"), "Manual", manualPath(), "file://"},
  };
  for (const auto& link : links) {
    for (const int status : {3, 0}) {
      SCOPED_TRACE(juce::String(link.what) + (status == 0 ? ", a browser opens" : ", no browser"));
      opener.behave(status);
      Window w;
      link.click(user, w);
      ASSERT_TRUE(guitest::pumpUntil([&] { return opener.opened().size() == 1; })) << "the opener never ran";
      EXPECT_TRUE(opener.opened()[0].startsWith(link.opened)) << opener.opened()[0];
      if (status != 0) {
        expectBox(user, link.boxTitle, link.shows,
                  "first_hour_no_browser_" + juce::String(link.what).replaceCharacter(' ', '_'));
      } else {
        ASSERT_TRUE(guitest::pumpUntil(openersDone));
        EXPECT_EQ(frontBox(), nullptr) << "a browser opened it: nothing to say";
      }
      w.reopen();
      EXPECT_EQ(frontBox(), nullptr);
    }
  }

  // Two instances. A's opener is still running when B's fails: only B is
  // told. A's window then closes, and A's opener fails after it: nobody is
  // told, in A's next window or in B.
  auto showManualLink = [&](Window& w) {
    w.list().setVisible(false);
    w.e->settingsPage->setVisible(true);
    w.e.settle(40);
    user.click(*w.e->settingsPage->manualLink);
  };
  opener.behave(3, true);
  Window a, b;
  // Side by side, as two plug-in windows on one screen.
  a.e->setTopLeftPosition(0, 0);
  b.e->setTopLeftPosition(a.e->getScreenBounds().getRight() + 10, 0);
  showManualLink(a);
  ASSERT_TRUE(guitest::pumpUntil([&] { return opener.opened().size() == 1; }));
  showManualLink(b);
  ASSERT_TRUE(guitest::pumpUntil([&] { return opener.opened().size() == 2; }));
  a.reopen();
  opener.openGate();
  ASSERT_TRUE(guitest::pumpUntil(openersDone));
  juce::Component::SafePointer<juce::AlertWindow> box(waitForBox(user));
  ASSERT_NE(box, nullptr) << "B is told";
  int boxes = 0;
  for (int i = 0; i < juce::ModalComponentManager::getInstance()->getNumModalComponents(); ++i)
    if (dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(i))) ++boxes;
  EXPECT_EQ(boxes, 1) << "A's answer found a window";
  // The box is B's: it closes with B's window.
  b.reopen();
  EXPECT_EQ(box, nullptr);
  EXPECT_EQ(frontBox(), nullptr);
}

// ---- Help mode: "PITCH" acts, the pads' texts lie on top ----

TEST(RealWindowFirstHour, InHelpModePitchStillShowsTheBendRange) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  Window w;
  w.list().setVisible(false);
  w.e.settle(40);
  auto closeHelp = [&] {
    if (w.e->helpBox != nullptr) w.e->helpBox->exitModalState(0);
    w.e.settle(40);
  };
  user.click(*w.e->header->helpButton);
  ASSERT_TRUE(w.e->helpMode);
  closeHelp();
  auto& keys = *w.e->keyboard;
  const auto before = sound(*w.e.processor);

  struct Tap {
    const char* what;
    juce::Component* (*control)(KeyboardComponent&);
    bool rangeShown;  // afterwards
    bool explains;
  };
  const Tap taps[] = {
      {"PITCH", [](KeyboardComponent& k) -> juce::Component* { return k.pitchRangeButton.get(); }, true, false},
      {"the up range", [](KeyboardComponent& k) -> juce::Component* { return &k.pitchUpSlider; }, true, true},
      {"PITCH again", [](KeyboardComponent& k) -> juce::Component* { return k.pitchRangeButton.get(); }, false, false},
  };
  for (const auto& tap : taps) {
    SCOPED_TRACE(tap.what);
    user.click(*tap.control(keys));
    w.e.settle(40);
    EXPECT_EQ(w.e->helpBox != nullptr, tap.explains);
    closeHelp();
    EXPECT_EQ(keys.pitchWheel->isVisible(), !tap.rangeShown);
    EXPECT_EQ(keys.pitchUpSlider.isVisible(), tap.rangeShown);
    EXPECT_EQ(keys.pitchDownSlider.isVisible(), tap.rangeShown);
    EXPECT_EQ(sound(*w.e.processor), before) << "no sound changes";
  }
  user.click(*keys.pitchRangeButton);
  ASSERT_TRUE(keys.pitchUpSlider.isVisible());

  // A new window starts with the wheel.
  w.reopen();
  w.list().setVisible(false);
  w.e.settle(40);
  EXPECT_TRUE(w.e->keyboard->pitchWheel->isVisible());
  EXPECT_FALSE(w.e->keyboard->pitchUpSlider.isVisible());
}

namespace {

// The visible children of the pad drawn after (over) its help text that
// overlap it, by class name.
juce::String drawnOverTheText(juce::Component& pad, juce::Component& text) {
  juce::StringArray over;
  const int at = pad.getIndexOfChildComponent(&text);
  for (int i = at + 1; i < pad.getNumChildComponents(); ++i) {
    auto* child = pad.getChildComponent(i);
    if (auto& c = *child; c.isVisible() && c.getBounds().intersects(text.getBounds())) over.add(typeid(c).name());
  }
  return over.joinIntoString(", ");
}

// How many of the handle's own pixels the help text changes when the handle
// lies under its first line.
int textPixelsOverTheHandle(juce::Component& pad, juce::Label& text, juce::Component& handle) {
  handle.setCentrePosition(text.getX() + handle.getWidth() / 2 + 4, text.getY() + 9);
  const auto area = handle.getBounds();
  const auto own = handle.createComponentSnapshot(handle.getLocalBounds(), true, 1.0f);
  const auto with = pad.createComponentSnapshot(area, true, 1.0f);
  text.setVisible(false);
  const auto without = pad.createComponentSnapshot(area, true, 1.0f);
  text.setVisible(true);
  int changed = 0;
  for (int y = 0; y < area.getHeight(); ++y)
    for (int x = 0; x < area.getWidth(); ++x)
      if (own.getPixelAt(x, y).getAlpha() == 255 && with.getPixelAt(x, y) != without.getPixelAt(x, y)) ++changed;
  return changed;
}

}  // namespace

TEST(RealWindowFirstHour, APadsHelpTextIsDrawnOverItsHandles) {
  NEEDS_DISPLAY();
  User user;
  ASSERT_TRUE(user.ready());
  struct Pad {
    const char* what;
    float fxPage;
    bool mixView;
    std::function<juce::Component*(PluginEditor&)> pad;
    std::function<juce::Label*(PluginEditor&)> text;
    std::function<juce::Component*(PluginEditor&)> handle;
  };
  const Pad pads[] = {
      {"the synth pad", 0.0f, false, [](PluginEditor& e) { return e.synthPanel->xyPad.get(); },
       [](PluginEditor& e) { return &e.synthPanel->xyPad->descriptionLabel; },
       [](PluginEditor& e) -> juce::Component* { return e.synthPanel->xyPad->dragger.get(); }},
      {"the effects pad", 0.0f, false, [](PluginEditor& e) { return e.fxPanel->fxPad.get(); },
       [](PluginEditor& e) { return &e.fxPanel->fxPad->descriptionLabel; },
       [](PluginEditor& e) -> juce::Component* { return e.fxPanel->fxPad->dragger.get(); }},
      {"an LFO pad", static_cast<float>(FXComponent::kLfoPage), false,
       [](PluginEditor& e) { return e.fxPanel->lfoPads[0].get(); },
       [](PluginEditor& e) { return &e.fxPanel->lfoPads[0]->descriptionLabel; },
       [](PluginEditor& e) -> juce::Component* { return e.fxPanel->lfoPads[0]->dragger.get(); }},
      {"the modulation pad", static_cast<float>(FXComponent::kLfoPage), true,
       [](PluginEditor& e) { return e.fxPanel->modulationPad.get(); },
       [](PluginEditor& e) { return &e.fxPanel->modulationPad->descriptionLabel; },
       [](PluginEditor& e) -> juce::Component* { return e.fxPanel->modulationPad->draggers[2].get(); }},
  };
  Window w;
  w.list().setVisible(false);
  for (int opening = 0; opening < 2; ++opening) {
    for (const auto& p : pads) {
      SCOPED_TRACE(juce::String(p.what) + (opening == 0 ? "" : ", reopened"));
      auto& e = *w.e;
      w.e.set(pid::FXSelection, p.fxPage);
      w.e.settle(60);
      if (p.mixView) {
        // A destination with an amount shows its handle.
        w.e.parameter(w.e.processor->lfoAmountParameterIds[2]).setValueNotifyingHost(0.6f);
        e.fxPanel->showMixMenu(true);
      }
      w.e.settle(60);
      auto& pad = *p.pad(e);
      auto& handle = *p.handle(e);
      ASSERT_TRUE(handle.isShowing());
      // Out of help mode the handle is dragged: it comes forward as it moves.
      const auto from = handle.getScreenBounds().getCentre();
      user.drag(from, from + juce::Point<int>(12, 9));
      user.click(*e.header->helpButton);
      ASSERT_TRUE(e.helpMode);
      if (e.helpBox != nullptr) e.helpBox->exitModalState(0);
      w.e.settle(40);
      auto& text = *p.text(e);
      ASSERT_TRUE(text.isShowing());
      EXPECT_EQ(drawnOverTheText(pad, text), "");
      EXPECT_GT(textPixelsOverTheHandle(pad, text, handle), 0) << "the text shows on the handle";
      if (opening == 0)
        guitest::snapshot(pad, "first_hour_help_over_" + juce::String(p.what).replaceCharacter(' ', '_'));
      user.click(*e.header->helpButton);
      ASSERT_FALSE(e.helpMode);
      if (p.mixView) e.fxPanel->showMixMenu(false);
    }
    w.reopen();
    w.list().setVisible(false);
  }
}
