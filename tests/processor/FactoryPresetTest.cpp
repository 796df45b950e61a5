#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "ProcessorTestUtils.h"

using namespace testutil;

namespace {

juce::File presetFolder() {
  return juce::File(__FILE__).getParentDirectory().getParentDirectory().getParentDirectory().getChildFile(
      "resources/presets");
}

// A preset file: the state document without the preset name, as UTF-8 text
// with the XML header and CR LF line ends.
juce::String presetText(PluginProcessor& p) {
  auto doc = p.createStateDocument();
  return doc->toString();  // header and CR LF are the framework's defaults
}

struct Setting {
  const char* id;
  float value;
};
struct HandMade {
  const char* fileName;
  std::vector<Setting> settings;
};

// The hand-made factory presets: a fresh instance with these changes. Their
// names follow the category prefixes ("Brem ", "MPE ", "LFO ", "Kw ").
const std::vector<HandMade> kHandMade = {
    {"Brem Glass Bell.demo",
     {{"Osc Engine", 2}, {"Osc Harmonics", 0.35f}, {"Osc Timbre", 0.62f}, {"Osc Morph", 0.3f},
      {"Osc Attack", 0.005f}, {"Osc Decay", 1.2f}, {"Osc Sustain", 0.2f}, {"Osc Release", 2.0f},
      {"FX Selection", 4}, {"Reverb Mix", 0.3f}, {"Reverb Time", 0.85f}}},
    {"MPE Breath Pad.demo",
     {{"Osc Engine", 4}, {"MPE Keys", 1}, {"MPE pressureToTimbre", 0.5f},
      {"MPE timbreCC74ToMorph", 0.4f}, {"MPE pitchBendToFrequency", 12}, {"Osc Attack", 0.8f},
      {"Osc Release", 2.5f}, {"Osc Sustain", 0.8f}, {"FX Modulation Mix", 0.4f},
      {"FX Selection", 2}}},
    {"LFO Wobble Bass.demo",
     {{"Osc Engine", 16}, {"Global Polyphony", 0}, {"Osc Frequency", -12}, {"LFO 1 Sync", 1},
      {"LFO 1 Sync Fraction", 12}, {"LFO Timbre Amount", 0.6f}, {"LFO Timbre X Pos", 0.1f},
      {"LFO Timbre Y Pos", 0.9f}, {"FX Selection", 5}, {"Dist Mix", 0.25f}}},
    {"Kw Pluck Delay.demo",
     {{"Osc Engine", 11}, {"Osc Timbre", 0.7f}, {"Osc Morph", 0.45f}, {"Osc Decay", 0.4f},
      {"Osc Sustain", 0.0f}, {"Delay Mix", 0.35f}, {"Delay SyncedTime", 3},
      {"Delay Feedback", 0.45f}, {"FX Selection", 3}}},
};

}  // namespace

TEST(FactoryPresets, HandMadePresetsAreTheirSettings) {
  for (const auto& preset : kHandMade) {
    SCOPED_TRACE(preset.fileName);
    PluginProcessor p;
    for (const auto& s : preset.settings) set(p, s.id, s.value);
    const auto file = presetFolder().getChildFile(preset.fileName);
    if (std::getenv("QUORVEX_WRITE_INIT_PRESET") != nullptr)
      file.replaceWithText(presetText(p), false, false, nullptr);
    EXPECT_EQ(file.loadFileAsString(), presetText(p));
  }
}

TEST(FactoryPresets, InitPresetIsTheStateOfAFreshInstance) {
  PluginProcessor fresh;
  const auto expected = presetText(fresh);
  const auto file = presetFolder().getChildFile("_Init.demo");
  if (std::getenv("QUORVEX_WRITE_INIT_PRESET") != nullptr) {
    file.getParentDirectory().createDirectory();
    file.replaceWithText(expected, false, false, nullptr);
  }
  const auto stored = file.loadFileAsString();
  EXPECT_TRUE(stored.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
  EXPECT_FALSE(stored.contains("currentPresetName"));
  EXPECT_EQ(stored, expected) << "regenerate with QUORVEX_WRITE_INIT_PRESET=1";
}

TEST(FactoryPresets, EveryShippedPresetLoadsAndSavesBackUnchanged) {
  const auto files = presetFolder().findChildFiles(juce::File::findFiles, false, "*.demo");
  ASSERT_GE(files.size(), 4);
  for (const auto& file : files) {
    SCOPED_TRACE(file.getFileName().toStdString());
    auto doc = juce::XmlDocument::parse(file);
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->hasAttribute("currentPresetName"));
    PluginProcessor p;
    ASSERT_TRUE(p.applyStateDocument(*doc, file.getFileName()));
    EXPECT_EQ(p.currentPresetName, file.getFileNameWithoutExtension());
    EXPECT_EQ(presetText(p), file.loadFileAsString());
  }
}
