// The processor's side of a preset load, as the browser, host programs and
// the factory-preset checks apply a preset; and host programs without an
// editor.

#include <gtest/gtest.h>

#include <thread>

#include "MessagePump.h"
#include "PresetManager.h"
#include "ProcessorTestUtils.h"
#include "TempHome.h"

using namespace testutil;

namespace {

// The document a preset file of this processor's current sound holds.
std::unique_ptr<juce::XmlElement> presetOf(PluginProcessor& p) { return p.createStateDocument(); }

// Writes the number as given onto every child whose "id" matches, whatever the child's tag; an id
// that no child has leaves the document as it was.
void setParam(juce::XmlElement& doc, const juce::String& id, float plain) {
  for (auto* child : doc.getChildIterator())
    if (child->getStringAttribute("id") == id) child->setAttribute("value", plain);
}

// True only when the field holds data and its bytes, read from the start of field.data, match all
// 4096 bytes of the block.
bool fieldsEqual(const UserDataField& field, const std::array<uint8_t, 4096>& block) {
  return field.hasData && std::equal(block.begin(), block.end(), field.data.begin());
}

}  // namespace

TEST(PresetLoad, UserDataFollowTheDocumentWhateverTheEngine) {
  // A document whose USER_DATA holds DX7 bank 0 and a wavetable; the
  // processor holds other data in banks 1 and 2 before the load.
  PluginProcessor source;
  set(source, "Osc Engine", 18.0f);
  // Written while engine 18 is selected, and the checks below expect it in fmBank0; the engine-5
  // write that follows is expected in the wavetable.
  source.updateOscUserData(userDataPattern(11));
  set(source, "Osc Engine", 5.0f);
  source.updateOscUserData(userDataPattern(22));

  // Each pass saves the same user data under a different selected engine, including 3, 0 and 23,
  // so the load must not depend on which engine the document names.
  for (const float engine : {5.0f, 18.0f, 19.0f, 20.0f, 3.0f, 0.0f, 23.0f}) {
    set(source, "Osc Engine", engine);
    auto doc = presetOf(source);

    // A fresh processor each pass, holding its own data written under engines 19 and 20, which the
    // load must clear.
    PluginProcessor p;
    set(p, "Osc Engine", 19.0f);
    p.updateOscUserData(userDataPattern(33));
    set(p, "Osc Engine", 20.0f);
    p.updateOscUserData(userDataPattern(44));

    // The preset name comes from the file name without its extension, "Keys"; the return value
    // tells whether the document was taken as a preset.
    ASSERT_TRUE(p.applyPresetDocument(*doc, "Keys.qvex")) << engine;
    const auto& data = p.userDataManager;
    EXPECT_TRUE(fieldsEqual(data.fmBank0, userDataPattern(11))) << engine;
    EXPECT_FALSE(data.fmBank1.hasData) << "bank 1 stays from before the load, engine " << engine;
    EXPECT_FALSE(data.fmBank2.hasData) << "bank 2 stays from before the load, engine " << engine;
    EXPECT_TRUE(fieldsEqual(data.wavetable, userDataPattern(22))) << engine;
    EXPECT_EQ(p.getCurrentPresetName(), "Keys");
  }
}

// Applying a preset replaces every lane: a lane that was armed and filled before the load ends
// empty unless the document brings it.
TEST(PresetLoad, LanesAreEmptiedAndTheDocumentsLanesTakeTheirPlace) {
  PluginProcessor p;
  // Prepared so that the processBlock call further down can run.
  p.prepareToPlay(48000.0, 256);
  auto& old = p.automationManager.lanes[(size_t)laneIndex(p, "Osc Morph")];
  old.parameterID = "Osc Morph";
  old.hasData = true;

  PluginProcessor source;
  auto& timbre = source.automationManager.lanes[(size_t)laneIndex(source, "Osc Timbre")];
  timbre.parameterID = "Osc Timbre";
  timbre.hasData = true;
  timbre.values[5] = 0.5f;
  auto doc = presetOf(source);

  ASSERT_TRUE(p.applyPresetDocument(*doc, "Lanes.qvex"));
  EXPECT_FALSE(p.automationManager.lanes[(size_t)laneIndex(p, "Osc Morph")].hasData);
  const auto& loaded = p.automationManager.lanes[(size_t)laneIndex(p, "Osc Timbre")];
  EXPECT_TRUE(loaded.hasData);
  EXPECT_FLOAT_EQ(loaded.values[5], 0.5f);

  // The render takes the lanes at its next block, whole.
  juce::AudioBuffer<float> buffer(2, 256);
  juce::MidiBuffer midi;
  // One block after the load must not bring the emptied lane back.
  p.processBlock(buffer, midi);
  EXPECT_FALSE(p.automationManager.lanes[(size_t)laneIndex(p, "Osc Morph")].hasData);
}

// A root that is neither the expected tag nor that tag in another case makes applyPresetDocument
// return false and leaves the parameter and the preset name as they were.
TEST(PresetLoad, DocumentsThatAreNotPresetsChangeNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"other root", "<Something><PARAM id=\"Osc Timbre\" value=\"0.9\"/></Something>"},
      {"root differs in more than case", "<QuorvexParameter><PARAM id=\"Osc Timbre\" value=\"0.9\"/></QuorvexParameter>"},
  };
  for (const auto& c : cases) {
    PluginProcessor p;
    set(p, "Osc Timbre", 0.25f);
    p.setCurrentPresetName("Before");
    auto doc = juce::parseXML(c.text);
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_FALSE(p.applyPresetDocument(*doc, "After.qvex")) << c.name;
    EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.25f) << c.name;
    EXPECT_EQ(p.getCurrentPresetName(), "Before") << c.name;
  }
  PluginProcessor p;
  // The same tag in lower case is accepted, even under an .xml file name.
  auto lower = juce::parseXML("<quorvexparameters><PARAM id=\"Osc Timbre\" value=\"0.75\"/></quorvexparameters>");
  EXPECT_TRUE(p.applyPresetDocument(*lower, "Lower.xml")) << "the root is compared without case";
  EXPECT_FLOAT_EQ(get(p, "Osc Timbre"), 0.75f);
}

// The rezoro4DelaySyncOrderV1 root attribute decides whether a stored Delay SyncedTime is in the
// legacy order: only the exact text "1" keeps index 1, while an absent marker, "0" or "yes" remaps
// it to 2.
TEST(PresetLoad, MarkerDecidesTheDelayMigrationAndRampTimeStays) {
  struct Case {
    const char* marker;  // null: absent
    float expected;
  };
  // Legacy index 1 is index 2 in the current order.
  const Case cases[] = {{"1", 1.0f}, {nullptr, 2.0f}, {"0", 2.0f}, {"yes", 2.0f}};
  for (const auto& c : cases) {
    PluginProcessor source;
    auto doc = presetOf(source);
    setParam(*doc, "Delay SyncedTime", 1.0f);
    // Removed first, because a saved document carries the marker as "1", which would hide the
    // absent case.
    doc->removeAttribute("rezoro4DelaySyncOrderV1");
    if (c.marker != nullptr) doc->setAttribute("rezoro4DelaySyncOrderV1", c.marker);
    // Put on the root rather than in a PARAM; after the load the state tree must not carry such a
    // property.
    doc->setAttribute("Osc Ramp Time", 0.9);

    PluginProcessor p;
    set(p, "Osc Ramp Time", 0.3f);
    ASSERT_TRUE(p.applyPresetDocument(*doc, "Delay.qvex"));
    EXPECT_FLOAT_EQ(get(p, "Delay SyncedTime"), c.expected) << (c.marker ? c.marker : "(absent)");
    EXPECT_FALSE(p.parameters.state.hasProperty("Osc Ramp Time"));
  }
}

// A host restoring state from its own thread: the new value applies at once, and the 25 MPE values
// held before the restore are put aside, as 0..1 values, for getRestoreMpeSnapshot.
TEST(PresetLoad, AStateRestoredOffTheMessageThreadPutsTheMpeValuesAside) {
  PluginProcessor source;
  set(source, "MPE Keys", 1.0f);
  set(source, "MPE pressureToMorph", 0.5f);
  const auto state = save(source);

  PluginProcessor p;
  set(p, "MPE pressureToMorph", -0.25f);
  std::thread host([&] { load(p, state); });
  host.join();
  EXPECT_FLOAT_EQ(get(p, "MPE pressureToMorph"), 0.5f);
  auto snapshot = p.getRestoreMpeSnapshot();
  EXPECT_EQ(snapshot.size(), 25u);
  auto* depth = p.parameters.getParameter("MPE pressureToMorph");
  // The snapshot holds 0..1 values, so -0.25 is compared after the parameter's own conversion.
  EXPECT_FLOAT_EQ(snapshot["MPE pressureToMorph"], depth->convertTo0to1(-0.25f));
  EXPECT_FLOAT_EQ(snapshot["MPE Keys"], 0.0f);
  // The thread was joined, so the load has finished and must no longer be counted.
  EXPECT_EQ(p.loadsInProgress.load(), 0);
}

// ---- host programs without an editor ----

class HostProgramPresets : public ::testing::Test {
 protected:
  TempHome home;
  juce::File folder;

  // Writes five presets into the folder the processor will read, named A to E so that program i is
  // file i; Osc Timbre is 0.1 × (i + 1), so program 3 carries 0.4.
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    // Built with no factory entries only to find the user preset folder, which does not exist
    // until it is created here.
    PresetManager store(std::vector<PresetManager::FactoryPresetEntry>{});
    folder = store.getPresetFolder();
    ASSERT_TRUE(folder.createDirectory());
    PluginProcessor writer;
    const char* names[] = {"A one.qvex", "B two.xml", "C three.qvex", "D four.qvex", "E five.qvex"};
    for (int i = 0; i < 5; ++i) {
      set(writer, "Osc Timbre", 0.1f * static_cast<float>(i + 1));
      auto doc = writer.createStateDocument();
      ASSERT_TRUE(doc->writeTo(folder.getChildFile(names[i])));
    }
  }
};

// The processor lists the folder when it is built, and program names drop the extension, whether
// .qvex or .xml.
TEST_F(HostProgramPresets, TheProgramListIsReadAtConstruction) {
  PluginProcessor p;
  ASSERT_EQ(p.getNumPrograms(), 5);
  EXPECT_EQ(p.getProgramName(1), "B two");
  EXPECT_EQ(p.getProgramName(4), "E five");
}

TEST_F(HostProgramPresets, ProgramChangesLoadPresetsWithoutAnEditor) {
  struct Case {
    int program;
    int loaded;
    const char* name;
  };
  // Out-of-range programs are clamped: 7 loads the last one, 4, and -3 loads the first, 0. One
  // processor runs every case, so each load replaces the one before.
  const Case cases[] = {{7, 4, "E five"}, {-3, 0, "A one"}, {2, 2, "C three"}, {1, 1, "B two"}};
  PluginProcessor p;
  for (const auto& c : cases) {
    p.setCurrentProgram(c.program);
    EXPECT_EQ(p.getCurrentProgram(), c.loaded) << c.program;
    EXPECT_EQ(p.getCurrentPresetName(), c.name) << c.program;
    EXPECT_NEAR(get(p, "Osc Timbre"), 0.1f * static_cast<float>(c.loaded + 1), 1e-6f) << c.program;
  }
}

TEST_F(HostProgramPresets, AProgramChangeFromAnotherThreadLoadsOnTheMessageThread) {
  PluginProcessor p;
  // A program change from a thread other than the message thread is handed on rather than loaded
  // there.
  std::thread host([&] { p.setCurrentProgram(3); });
  host.join();
  EXPECT_EQ(p.getCurrentProgram(), 0) << "nothing loads on the host's thread";
  const auto end = juce::Time::getMillisecondCounter() + 2000;
  // Polls for up to two seconds, draining queued messages every 5 ms, until the handed-on load has
  // run.
  while (p.getCurrentProgram() != 3 && juce::Time::getMillisecondCounter() < end) {
    quorvextest::drainMessages();
    juce::Thread::sleep(5);
  }
  EXPECT_EQ(p.getCurrentProgram(), 3);
  EXPECT_EQ(p.getCurrentPresetName(), "D four");
}

// The list is read again when a program change is asked for: with E removed, index 4 is out of
// range among four programs and clamps to 3, "D four".
TEST_F(HostProgramPresets, AListThatShrankBeforeTheChangeIsReadAgain) {
  PluginProcessor p;
  ASSERT_TRUE(folder.getChildFile("E five.qvex").deleteFile());
  p.setCurrentProgram(4);
  EXPECT_EQ(p.getNumPrograms(), 4);
  EXPECT_EQ(p.getCurrentProgram(), 3);
  EXPECT_EQ(p.getCurrentPresetName(), "D four");
}
