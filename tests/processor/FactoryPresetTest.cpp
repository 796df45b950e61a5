// The factory preset library as the plug-in embeds it: its catalogue, the
// rules its design script follows, and every preset loaded and played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "PresetManager.h"
#include "PresetPhrase.h"
#include "ProcessorTestUtils.h"

using namespace testutil;

namespace {

// How the checks below bring a factory preset into a processor: as a host
// state, wrapped in the framework's envelope. The browser's load function
// will take its place.
// Loads as the browser does.
void loadFactoryPreset(PluginProcessor& p, const PresetManager::FactoryPresetEntry& preset) {
  const auto doc = juce::parseXML(juce::String::fromUTF8(preset.data, preset.size));
  ASSERT_NE(doc, nullptr) << preset.name;
  ASSERT_TRUE(p.applyPresetDocument(*doc, preset.name)) << preset.name;
}

juce::String presetText(PluginProcessor& p) {
  return p.createStateDocument()->toString(PresetManager::presetFileFormat());
}

const std::vector<PresetManager::FactoryPresetEntry>& embedded() {
  static const auto entries = PresetManager::embeddedFactoryPresets();
  return entries;
}

// id -> plain value, as the document stores it.
std::map<juce::String, juce::String> valuesOf(const PresetManager::FactoryPresetEntry& preset) {
  std::map<juce::String, juce::String> values;
  auto doc = juce::parseXML(juce::String::fromUTF8(preset.data, preset.size));
  if (doc == nullptr) return values;
  for (auto* param : doc->getChildWithTagNameIterator("PARAM"))
    values[param->getStringAttribute("id")] = param->getStringAttribute("value");
  return values;
}

float number(const std::map<juce::String, juce::String>& values, const char* id) {
  const auto it = values.find(id);
  return it != values.end() ? it->second.getFloatValue() : std::nanf("");
}

const PresetManager::FactoryPresetEntry* findPreset(const juce::String& name) {
  for (const auto& e : embedded())
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

TEST(FactoryLibrary, EmbeddedPresetsAreTheFilesByteForByte) {
  const auto folder = juce::File(QUORVEX_SOURCE_DIR).getChildFile("resources/presets");
  juce::Array<juce::File> files;
  folder.findChildFiles(files, juce::File::findFiles, false, "*.demo");
  ASSERT_EQ(embedded().size(), static_cast<size_t>(files.size()));
  for (const auto& preset : embedded()) {
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(folder.getChildFile(preset.name).loadFileAsData(onDisk)) << preset.name;
    EXPECT_TRUE(onDisk.matches(preset.data, static_cast<size_t>(preset.size))) << preset.name;
  }
}

TEST(FactoryLibrary, CategoriesHoldTheirSizes) {
  PresetManager store;
  store.scanForPresets();
  const struct {
    int category;
    size_t size;
  } kSizes[] = {{PresetManager::kFactoryPresets, 118}, {PresetManager::kMpePresets, 69},
                {PresetManager::kLfoPresets, 95},     {PresetManager::kDuloPresets, 75},
                {PresetManager::kBremPresets, 172},   {PresetManager::kMertiskPresets, 30},
                {PresetManager::kNardelPresets, 21},  {PresetManager::kTovaMelPresets, 26}};
  size_t total = 0;
  for (const auto& c : kSizes) {
    EXPECT_EQ(store.getCategoryList(c.category).size(), c.size) << "category " << c.category;
    total += store.getCategoryList(c.category).size();
  }
  EXPECT_EQ(total, 606u);
  EXPECT_EQ(embedded().size(), 606u);
  ASSERT_FALSE(store.getCategoryList(PresetManager::kFactoryPresets).empty());
  EXPECT_EQ(store.getCategoryList(PresetManager::kFactoryPresets).front(), "_Init.demo");
}

TEST(FactoryLibrary, LfoCategoryShowsItsFourPrefixesInLfoOrder) {
  PresetManager store;
  store.scanForPresets();
  const char* kPrefixes[] = {"LFO ", "Fennowisp - LFO ", "Kalto ", "Qv_"};
  const auto& list = store.getCategoryList(PresetManager::kLfoPresets);
  auto rank = [&](const juce::String& name) {
    for (int r = 0; r < 4; ++r)
      if (name.startsWith(kPrefixes[r])) return r;
    return 4;
  };
  std::set<int> seen;
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(list[i]);
    ASSERT_LT(rank(list[i]), 4);
    seen.insert(rank(list[i]));
    if (i > 0) {
      ASSERT_LE(rank(list[i - 1]), rank(list[i]));
      if (rank(list[i - 1]) == rank(list[i])) {
        EXPECT_LT(list[i - 1].compareIgnoreCase(list[i]), 0);
      }
    }
  }
  EXPECT_EQ(seen.size(), 4u);
}

// Every name carries the marker of the category it is listed in, and only
// category 1 holds names without one.
TEST(FactoryLibrary, EveryNameIsInTheCategoryItsNameSays) {
  PresetManager store;
  store.scanForPresets();
  const struct {
    int category;
    std::vector<const char*> prefixes;  // empty: the marker found anywhere (category 4)
  } kMarkers[] = {{PresetManager::kMpePresets, {"MPE "}},
                  {PresetManager::kLfoPresets, {"LFO ", "Fennowisp - LFO ", "Kalto ", "Qv_"}},
                  {PresetManager::kDuloPresets, {}},
                  {PresetManager::kBremPresets, {"Brem "}},
                  {PresetManager::kMertiskPresets, {"Mertisk "}},
                  {PresetManager::kNardelPresets, {"Kw "}},
                  {PresetManager::kTovaMelPresets, {"qe - "}}};
  auto hasMarker = [&](const juce::String& name) {
    if (name.containsIgnoreCase("dulo - ")) return true;
    for (const auto& m : kMarkers)
      for (const char* prefix : m.prefixes)
        if (name.startsWith(prefix)) return true;
    return false;
  };
  for (const auto& m : kMarkers)
    for (const auto& name : store.getCategoryList(m.category)) {
      SCOPED_TRACE(name);
      if (m.prefixes.empty()) {
        EXPECT_TRUE(name.containsIgnoreCase("Dulo - "));
      } else {
        EXPECT_TRUE(std::any_of(m.prefixes.begin(), m.prefixes.end(),
                                [&](const char* prefix) { return name.startsWith(prefix); }));
      }
    }
  for (const auto& name : store.getCategoryList(PresetManager::kFactoryPresets)) EXPECT_FALSE(hasMarker(name)) << name;
}

TEST(FactoryLibrary, InitIsTheStateInitGives) {
  const auto* init = findPreset("_Init.demo");
  ASSERT_NE(init, nullptr);
  PluginProcessor p;
  for (const auto& s : quorvex::params::kMpeRoutingDefaults) set(p, s.id, s.value);
  EXPECT_EQ(juce::String::fromUTF8(init->data, init->size), presetText(p));
}

TEST(FactoryLibrary, PresetFilesHaveTheFormOfAUserSave) {
  for (const auto& preset : embedded()) {
    SCOPED_TRACE(preset.name);
    const auto text = juce::String::fromUTF8(preset.data, preset.size);
    ASSERT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n')) << "a line ends without CR";
    EXPECT_TRUE(text.contains("rezoro4DelaySyncOrderV1=\"1\""));
    EXPECT_FALSE(text.contains("currentPresetName"));
    EXPECT_FALSE(text.contains("\"Aut-"));
  }
}

TEST(FactoryLibrary, NoTwoPresetsShareTheirParameterValues) {
  std::map<std::map<juce::String, juce::String>, juce::String> seen;
  for (const auto& preset : embedded()) {
    const auto values = valuesOf(preset);
    ASSERT_EQ(values.size(), static_cast<size_t>(quorvex::params::kNumFixedParameters)) << preset.name;
    const auto [it, fresh] = seen.emplace(values, preset.name);
    EXPECT_TRUE(fresh) << preset.name << " has the values of " << it->second;
  }
}

// The design script's rules, over the whole set: what a word in a name asks
// of the sound.
TEST(FactoryLibrary, NameWordsPickWhatThePresetUses) {
  const struct {
    const char* word;
    std::set<int> engines;  // empty: any
    bool mono = false;
    bool arpeggiator = false;
  } kRules[] = {
      {"Kick", {13}},           {"Tom", {13}},           {"Snare", {14}},
      {"Hat", {15}},            {"Perc", {13, 14, 15}},  {"Bass", {0, 2, 16, 19}, true},
      {"Sub", {2, 16}, true}, {"Pad", {5, 6, 8, 22}}, {"Choir", {3, 5, 8}},
      {"Strings", {6, 22}},     {"Bell", {2, 12, 18}},   {"Mallet", {12, 18}},
      {"Glass", {2, 12, 18}},   {"Pluck", {11, 20}},     {"Harp", {11, 20}},
      {"Guitar", {11, 20}},     {"Vox", {7}},            {"Talk", {7}},
      {"Wind", {9}},            {"Noise", {9, 10}},      {"Rain", {10}},
      {"Organ", {4, 19}},       {"Chip", {23}},          {"EP", {18}},
      {"Keys", {18}},           {"Lead", {0, 1, 16, 17, 19}},
      {"Brass", {16, 19}},      {"Flute", {19}},         {"Reed", {19}},
      {"Drone", {8, 21}},       {"Tide", {5, 21}},       {"Sweep", {5}},
      {"Fold", {1}},            {"Phase", {17}},         {"Formant", {3}},
      {"Cloud", {8}},           {"Chord", {6}},          {"Stab", {6}},
      {"Zap", {2}},         {"Arp", {}, false, true},
  };
  std::set<int> enginesUsed;
  for (const auto& preset : embedded()) {
    if (preset.name == "_Init.demo") continue;
    SCOPED_TRACE(preset.name);
    const auto values = valuesOf(preset);
    const int engine = static_cast<int>(number(values, "Osc Engine"));
    enginesUsed.insert(engine);
    int words = 0;
    for (const auto& rule : kRules) {
      if (!presetphrase::nameHasWord(preset.name, rule.word)) continue;
      ++words;
      // Under the arpeggiator an "Arp" preset borrows another template's sound.
      const bool arp = presetphrase::nameHasWord(preset.name, "Arp");
      if (!rule.engines.empty() && !arp) {
        EXPECT_EQ(rule.engines.count(engine), 1u) << rule.word;
      }
      if (rule.mono && !arp) {
        EXPECT_EQ(number(values, "Global Polyphony"), 0.0f) << rule.word;
      }
      if (rule.arpeggiator) {
        EXPECT_EQ(number(values, "Arpeggiator"), 1.0f);
      }
    }
    EXPECT_GE(words, 1) << "no template word";
    if (preset.name.startsWith("MPE ")) {
      EXPECT_EQ(number(values, "MPE Keys"), 1.0f);
      // Pressure and CC74 both move something, and bend moves the pitch.
      for (const char* source : {"MPE pressureTo", "MPE timbreCC74To"}) {
        const bool routed = std::any_of(values.begin(), values.end(), [&](const auto& v) {
          return v.first.startsWith(source) && v.second.getFloatValue() != 0.0f;
        });
        EXPECT_TRUE(routed) << source;
      }
      EXPECT_GE(number(values, "MPE pitchBendToFrequency"), 12.0f);
    } else {
      EXPECT_EQ(number(values, "MPE Keys"), 0.0f);
    }
    if (PresetManager::categoryForFactoryName(preset.name) == PresetManager::kLfoPresets) {
      const char* kEnabled[] = {"LFO 1 Enabled", "LFO 2 Enabled", "LFO 3 Enabled", "LFO 4 Enabled"};
      const char* kAmounts[] = {"LFO Freq Amount",      "LFO Timbre Amount", "LFO Morph Amount",
                                "LFO Harmonics Amount", "LFO Cutoff Amount", "LFO Pan Amount"};
      EXPECT_TRUE(std::any_of(std::begin(kEnabled), std::end(kEnabled),
                              [&](const char* id) { return number(values, id) > 0.5f; }));
      EXPECT_GE(std::count_if(std::begin(kAmounts), std::end(kAmounts),
                              [&](const char* id) { return number(values, id) > 0.0f; }),
                2);
    }
  }
  EXPECT_EQ(enginesUsed.size(), 24u) << "every engine plays in some preset";
}

// Every preset loads, saves back as it is stored, and plays its phrase at
// 48 kHz: finite, never beyond full scale, clearly audible while keys are
// down, silent after its tail; no two sound the same.
TEST(FactoryLibrary, EveryPresetLoadsAndPlaysItsPhrase) {
  struct Result {
    juce::String savedBack;
    presetphrase::Phrase phrase = presetphrase::Phrase::Chord;
    bool finite = false, fellSilent = false;
    double peak = 0.0, rms = 0.0;
    uint64_t hash = 0;
  };
  const auto& presets = embedded();
  std::vector<Result> results(presets.size());
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  presetphrase::onFreshThreads(presets.size(), threads, [&](size_t i) {
    auto p = std::make_unique<PluginProcessor>();
    loadFactoryPreset(*p, presets[i]);
    auto& r = results[i];
    r.savedBack = presetText(*p);
    r.phrase = presetphrase::phraseFor(presets[i].name, *p);
    const auto audio = presetphrase::render(*p, r.phrase);
    r.finite = audio.finite;
    r.fellSilent = audio.fellSilent;
    r.peak = audio.peak;
    r.rms = audio.soundingRms;
    uint64_t h = 14695981039346656037ull;
    for (const auto* channel : {&audio.left, &audio.right})
      for (float v : *channel) {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
      }
    r.hash = h;
  });

  std::map<uint64_t, juce::String> sounds;
  for (size_t i = 0; i < presets.size(); ++i) {
    const auto& r = results[i];
    SCOPED_TRACE(presets[i].name + " (" + presetphrase::phraseName(r.phrase) + ")");
    EXPECT_EQ(r.savedBack, juce::String::fromUTF8(presets[i].data, presets[i].size));
    EXPECT_TRUE(r.finite);
    EXPECT_LE(r.peak, 1.0);
    EXPECT_GT(r.rms, 0.01) << "RMS " << 20.0 * std::log10(std::max(1e-9, r.rms)) << " dBFS";
    EXPECT_TRUE(r.fellSilent);
    const auto [it, fresh] = sounds.emplace(r.hash, presets[i].name);
    EXPECT_TRUE(fresh) << "sounds like " << it->second;
  }
}

// No preset carries user data: loading one returns the engines that read
// user data to their built-in banks, waves and terrains, so a preset plays
// the same after the user has imported a bank or a wavetable.
TEST(FactoryLibrary, PresetsPlayTheSameAfterAUserImport) {
  for (const int engine : {5, 18, 19, 20, 21}) {
    const auto preset = std::find_if(embedded().begin(), embedded().end(), [&](const auto& e) {
      return e.name != "_Init.demo" && static_cast<int>(number(valuesOf(e), "Osc Engine")) == engine;
    });
    ASSERT_NE(preset, embedded().end()) << "engine " << engine;
    SCOPED_TRACE(preset->name);
    EXPECT_FALSE(juce::String::fromUTF8(preset->data, preset->size).contains("USER_DATA"));

    std::vector<float> plain, afterImport;
    presetphrase::onFreshThreads(2, 1, [&](size_t run) {
      PluginProcessor p;
      if (run == 1) {
        for (const int withData : {5, 18, 19, 20}) {
          set(p, "Osc Engine", static_cast<float>(withData));
          p.updateOscUserData(userDataPattern(static_cast<uint8_t>(withData), 29));
        }
      }
      loadFactoryPreset(p, *preset);
      const auto audio = presetphrase::render(p, presetphrase::phraseFor(preset->name, p));
      (run == 0 ? plain : afterImport) = audio.left;
    });
    EXPECT_GT(plain.size(), 0u);
    EXPECT_TRUE(plain == afterImport);
  }
}

// What the MPE and LFO categories are about must be heard: the phrase played
// with the preset's routings (or LFO amounts) differs clearly from the same
// phrase with them at zero (the least change in the library is about -12 dB).
TEST(FactoryLibrary, ExpressionAndLfosAreClearlyHeard) {
  std::vector<const PresetManager::FactoryPresetEntry*> presets;
  for (const auto& e : embedded())
    if (presetphrase::isAboutModulation(e.name)) presets.push_back(&e);
  std::vector<double> changeDb(presets.size());
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  presetphrase::onFreshThreads(presets.size(), threads, [&](size_t i) {
    changeDb[i] = presetphrase::modulationChangeDb(
        presets[i]->name, [&](PluginProcessor& p) { loadFactoryPreset(p, *presets[i]); });
  });
  for (size_t i = 0; i < presets.size(); ++i)
    EXPECT_GT(changeDb[i], presetphrase::kModulationHeardDb)
        << presets[i]->name << ": the modulation changes the sound by " << changeDb[i] << " dB";
}
