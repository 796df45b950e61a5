// The factory preset library as the plug-in embeds it: its catalogue, the
// rules its design script follows, and every preset loaded and played.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include "PresetManager.h"
#include "PresetPhrase.h"
#include "ProcessorTestUtils.h"
#include "sixop/FmPatchesTable.h"
#include "sixop/SixOpEngine.h"

using namespace testutil;

namespace {

// How the checks below bring a factory preset into a processor: as a host
// state, wrapped in the framework's envelope. The browser's load function
// will take its place.
// Loads as the browser does.
void loadFactoryPreset(PluginProcessor& p, const PresetManager::FactoryPresetEntry& preset) {
  // An ASSERT in this helper returns only from the helper. A preset that fails to parse or apply
  // still lets the calling test go on, but the failure is recorded with the preset's name.
  const auto doc = juce::parseXML(juce::String::fromUTF8(preset.data, preset.size));
  ASSERT_NE(doc, nullptr) << preset.name;
  ASSERT_TRUE(p.applyPresetDocument(*doc, preset.name)) << preset.name;
}

// Serialises the processor's state in the preset file format, so the text can be compared with a
// stored file byte for byte.
juce::String presetText(PluginProcessor& p) {
  return p.createStateDocument()->toString(PresetManager::presetFileFormat());
}

// The embedded list is built once, on the first call, and every test shares it.
const std::vector<PresetManager::FactoryPresetEntry>& embedded() {
  static const auto entries = PresetManager::embeddedFactoryPresets();
  return entries;
}

// id -> plain value, as the document stores it.
std::map<juce::String, juce::String> valuesOf(const PresetManager::FactoryPresetEntry& preset) {
  // Only PARAM children count. A document that fails to parse gives an empty map, which the
  // parameter-count check then reports.
  std::map<juce::String, juce::String> values;
  auto doc = juce::parseXML(juce::String::fromUTF8(preset.data, preset.size));
  if (doc == nullptr) return values;
  for (auto* param : doc->getChildWithTagNameIterator("PARAM"))
    values[param->getStringAttribute("id")] = param->getStringAttribute("value");
  return values;
}

// A missing id reads as NaN, which fails every equality and ordering check it meets.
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

// The embedded set must hold as many entries as resources/presets has .demo files at its top
// level, and each entry must equal the file of its name.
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

// The eight sizes sum to 118 + 69 + 95 + 75 + 172 + 30 + 21 + 26 = 606, which must also be the
// embedded count.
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

// Names must be grouped by the first listed prefix they start with, in the listed order, and
// sorted case-insensitively within each group. All four groups must appear; rank 4 marks a name
// with none of the prefixes.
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
  // True for a name that carries any category's prefix, or Dulo's marker in any case. It is used
  // at the end to keep marked names out of the plain factory category.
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

// Init must match a processor left at its defaults except for the MPE routing defaults, saved in
// the preset file format.
TEST(FactoryLibrary, InitIsTheStateInitGives) {
  const auto* init = findPreset("_Init.demo");
  ASSERT_NE(init, nullptr);
  PluginProcessor p;
  for (const auto& s : quorvex::params::kMpeRoutingDefaults) set(p, s.id, s.value);
  EXPECT_EQ(juce::String::fromUTF8(init->data, init->size), presetText(p));
}

// Each file starts with the XML declaration and a CRLF, and every line feed follows a carriage
// return. The sync-order marker is 1, and the file stores neither a preset name nor a value
// starting with Aut-.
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

// Each preset must store exactly kNumFixedParameters PARAM ids, and no two presets may share the
// whole id-to-value map. When emplace fails, its iterator points at the preset seen first.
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
  // Each rule ties a name word to the engines it may use, to mono (Global Polyphony 0), or to the
  // arpeggiator being on. A rule with no engines allows any engine.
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
    // Every preset other than Init must hold at least one rule word.
    EXPECT_GE(words, 1) << "no template word";
    // MPE presets turn MPE Keys on and bend by at least 12; every other preset leaves MPE Keys
    // off.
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
    // An LFO-category preset needs at least one LFO enabled above 0.5 and at least two of the six
    // LFO amounts above zero.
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
// down, silent after its tail. Levels: every phrase at the library's
// loudness, shown as a table by category; without the limiter no phrase
// would clip, and the limiter holds transients only; no attack stands out
// unless the name promises a hit. Variety: any two presets lie at least the
// library's distance apart in spectrum or level contour.
TEST(FactoryLibrary, EveryPresetLoadsAndPlaysItsPhraseAtTheLibrarysLevel) {
  // results is sized before any job starts, and each job writes only its own index. The vector
  // never reallocates, and no two jobs touch the same element.
  struct Result {
    juce::String savedBack;
    presetphrase::Heard heard;
  };
  const auto& presets = embedded();
  std::vector<Result> results(presets.size());
  // Between 1 and 8 jobs run at once; hardware_concurrency may return 0, which max lifts to 1.
  const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
  presetphrase::onFreshThreads(presets.size(), threads, [&](size_t i) {
    auto& r = results[i];
    r.heard = presetphrase::hear(presets[i].name, [&](PluginProcessor& p) {
      loadFactoryPreset(p, presets[i]);
      // If hear calls the loader more than once, the text saved after the first load is the one
      // kept.
      if (r.savedBack.isEmpty()) r.savedBack = presetText(p);
    });
  });

  std::map<int, std::vector<double>> loudnessByCategory;
  for (size_t i = 0; i < presets.size(); ++i) {
    const auto& r = results[i];
    const auto& h = r.heard;
    SCOPED_TRACE(presets[i].name + " (" + presetphrase::phraseName(h.phrase) + ")");
    // Saving right after loading must give the stored file back byte for byte.
    EXPECT_EQ(r.savedBack, juce::String::fromUTF8(presets[i].data, presets[i].size));
    EXPECT_TRUE(h.finite);
    EXPECT_LE(h.peak, 1.0);
    // The 1e-9 floor keeps log10 finite for silence; the 0.01 RMS bound is -40 dBFS.
    EXPECT_GT(h.soundingRms, 0.01) << "RMS " << 20.0 * std::log10(std::max(1e-9, h.soundingRms)) << " dBFS";
    EXPECT_TRUE(h.fellSilent);
    EXPECT_LE(20.0 * std::log10(std::max(1e-9, h.unlimitedPeak)), presetphrase::kPeakCeilingDb)
        << "clips without the limiter";
    // How far the limiter lowers the loudness is bounded, so it may catch peaks but not press the
    // whole phrase down.
    EXPECT_LE(h.unlimitedLoudness - h.measures.loudness, presetphrase::kLimiterTouchDb)
        << "the limiter holds the body down";
    if (!presetphrase::promisesAHit(presets[i].name)) {
      EXPECT_LE(h.measures.spike, presetphrase::kSpikeDb) << "attack spike";
    }
    // Init is the state Init gives, its gain the parameter's default: not a
    // staged sound.
    if (presets[i].name != "_Init.demo")
      loudnessByCategory[PresetManager::categoryForFactoryName(presets[i].name)].push_back(h.measures.loudness);
  }

  std::printf("  loudness of the phrases, LUFS (target %.1f +- %.1f)\n", presetphrase::kLoudness,
              presetphrase::kLoudnessTolerance);
  std::printf("  %-9s %5s %7s %7s %7s\n", "category", "count", "min", "median", "max");
  const std::map<int, const char*> kCategoryNames = {
      {PresetManager::kFactoryPresets, "factory"}, {PresetManager::kMpePresets, "MPE"},
      {PresetManager::kLfoPresets, "LFO"},         {PresetManager::kDuloPresets, "Dulo"},
      {PresetManager::kBremPresets, "Brem"},       {PresetManager::kMertiskPresets, "Mertisk"},
      {PresetManager::kNardelPresets, "Kw"},       {PresetManager::kTovaMelPresets, "qe"}};
  for (auto& [category, values] : loudnessByCategory) {
    std::sort(values.begin(), values.end());
    // For an even count the median is the upper middle value; with four values it is values[2].
    const double low = values.front(), median = values[values.size() / 2], high = values.back();
    std::printf("  %-9s %5zu %7.2f %7.2f %7.2f\n", kCategoryNames.at(category), values.size(), low, median, high);
    EXPECT_GE(low, presetphrase::kLoudness - presetphrase::kLoudnessTolerance) << "category " << category;
    EXPECT_LE(high, presetphrase::kLoudness + presetphrase::kLoudnessTolerance) << "category " << category;
  }

  // Each pair is measured once and updates both of its ends, so 606 presets take 606 * 605 / 2 =
  // 183315 distances. neighbour keeps which preset was nearest, for the failure message.
  std::vector<double> nearest(presets.size(), 1.0e9);
  std::vector<size_t> neighbour(presets.size(), 0);
  for (size_t i = 0; i < presets.size(); ++i)
    for (size_t j = i + 1; j < presets.size(); ++j) {
      const double d = presetphrase::distance(results[i].heard.measures, results[j].heard.measures);
      if (d < nearest[i]) {
        nearest[i] = d;
        neighbour[i] = j;
      }
      if (d < nearest[j]) {
        nearest[j] = d;
        neighbour[j] = i;
      }
    }
  // Each preset must lie at least kMinDistanceDb from its nearest other preset.
  for (size_t i = 0; i < presets.size(); ++i)
    EXPECT_GE(nearest[i], presetphrase::kMinDistanceDb)
        << presets[i].name << " sounds like " << presets[neighbour[i]].name << " (" << nearest[i] << " dB apart)";
  auto sorted = nearest;
  std::sort(sorted.begin(), sorted.end());
  std::printf("  distance to the nearest other preset, dB: min %.2f, median %.2f, max %.2f\n", sorted.front(),
              sorted[sorted.size() / 2], sorted.back());
}

// A six-operator preset plays a patch of its bank that fits its word (as the
// engine picks it from Harmonics), and a word that several of them play is
// not one patch over and over.
TEST(FactoryLibrary, SixOperatorPresetsPlayPatchesThatFitTheirWord) {
  // Lists, for each word, the patch names a six-operator preset may play.
  const std::map<juce::String, std::set<juce::String>> kPatches = {
      {"Bass", {"Solid Bass", "Slap Bass", "Fingr Bass", "Synth Bass", "Rubber Bs", "Fretless", "Wood Bass",
                "Sub Bass", "Pick Bass"}},
      {"Bell", {"Glocken", "Tubular Bl", "Bell Hall", "Handbells", "Church Bl", "Chimes"}},
      {"Mallet", {"Vibes", "Marimba", "Xylophone", "Kalimba", "Steel Drum", "Woody Keys"}},
      {"Glass", {"Crystal", "Glass Keys"}},
      {"Pluck", {"Pizzicato", "Syn Pluck"}},
      {"Harp", {"Harp", "Koto"}},
      {"Guitar", {"Nylon Gtr", "Steel Gtr", "Koto", "Banjo", "Sitar"}},
      {"Organ", {"Organ Bars", "Perc Organ", "Rock Organ", "Pipe Organ", "Reed Organ"}},
      {"EP", {"Tine EP", "Bright EP", "Soft EP", "Reed EP", "Pianet", "EP Chorus", "Hollow EP", "Bell Keys"}},
      {"Keys", {"FM Piano", "Harpsichd", "Clavinet", "Celesta", "Toy Piano", "Dulcimer", "Digi Keys", "Synth Keys",
                "Woody Keys"}},
      {"Lead", {"Saw Lead", "Square Ld", "Sync Lead", "Fuzz Lead", "Whistle Ld"}},
      {"Brass", {"Brass Sect", "Trumpet", "Horns", "BrassSwell", "Trombone"}},
      {"Flute", {"Flute", "Whistle Ld"}},
      {"Reed", {"Clarinet", "Oboe", "Harmonica", "Sax Lead", "Accordion"}},
  };
  // Engines 18, 19 and 20 are read as banks 0 to 2 of the patch table; any other engine is
  // skipped.
  constexpr int kFirstSixOp = 18;
  std::map<juce::String, std::set<juce::String>> played;
  std::map<juce::String, int> presetsOfWord;
  for (const auto& preset : embedded()) {
    const auto values = valuesOf(preset);
    const int bank = static_cast<int>(number(values, "Osc Engine")) - kFirstSixOp;
    // Under the arpeggiator an "Arp" preset borrows another template's sound.
    if (bank < 0 || bank > 2 || presetphrase::nameHasWord(preset.name, "Arp")) continue;
    SCOPED_TRACE(preset.name);
    // A new quantizer maps the stored Harmonics value to a patch index.
    osc::SixOpEngine::PatchQuantizer quantizer;
    const int index = quantizer.Process(number(values, "Osc Harmonics"));
    // Patch records lie 128 bytes apart. The name is taken as the 10 bytes from offset 118 of the
    // record, with trailing spaces trimmed.
    const auto* bytes = osc::fm_patches_table[bank] + 128 * index + 118;
    const auto patch = juce::String(reinterpret_cast<const char*>(bytes), 10).trimEnd();
    int words = 0;
    for (const auto& [word, patches] : kPatches) {
      if (!presetphrase::nameHasWord(preset.name, word)) continue;
      ++words;
      EXPECT_EQ(patches.count(patch), 1u) << "patch " << index << " \"" << patch << "\" of bank " << bank + 1;
      played[word].insert(patch);
      ++presetsOfWord[word];
    }
    // Each such preset must name exactly one word of kPatches.
    EXPECT_EQ(words, 1);
  }
  // A word carried by more than one preset must be played with at least two distinct patches.
  for (const auto& [word, count] : presetsOfWord)
    if (count > 1) {
      EXPECT_GE(played[word].size(), 2u) << count << " " << word << " presets play one patch";
    }
}

// No preset carries user data: loading one returns the engines that read
// user data to their built-in banks, waves and terrains, so a preset plays
// the same after the user has imported a bank or a wavetable.
TEST(FactoryLibrary, PresetsPlayTheSameAfterAUserImport) {
  // For each of engines 5, 18, 19, 20 and 21, the first non-Init preset using it is taken. Its
  // file must hold no USER_DATA, and it must render the same whether or not user data was imported
  // first.
  for (const int engine : {5, 18, 19, 20, 21}) {
    const auto preset = std::find_if(embedded().begin(), embedded().end(), [&](const auto& e) {
      return e.name != "_Init.demo" && static_cast<int>(number(valuesOf(e), "Osc Engine")) == engine;
    });
    ASSERT_NE(preset, embedded().end()) << "engine " << engine;
    SCOPED_TRACE(preset->name);
    EXPECT_FALSE(juce::String::fromUTF8(preset->data, preset->size).contains("USER_DATA"));

    std::vector<float> plain, afterImport;
    // Run 0 renders after a plain load. Run 1 first switches to engines 5, 18, 19 and 20 in turn
    // and imports a data pattern into each, then loads. Each run writes its own vector.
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
    // The left channels must be equal sample for sample, not only close.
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
  // Each job writes only its own slot of changeDb, which is sized before the jobs start.
  presetphrase::onFreshThreads(presets.size(), threads, [&](size_t i) {
    changeDb[i] = presetphrase::modulationChangeDb(
        presets[i]->name, [&](PluginProcessor& p) { loadFactoryPreset(p, *presets[i]); });
  });
  for (size_t i = 0; i < presets.size(); ++i)
    EXPECT_GT(changeDb[i], presetphrase::kModulationHeardDb)
        << presets[i]->name << ": the modulation changes the sound by " << changeDb[i] << " dB";
}
