/*
 * Catalogues presets: factory presets unpacked once per process from an embedded zip and sorted
 * into category lists by name prefix, plus the user's ".xml" and ".qvex" files in the preset
 * folder. scanForPresets rebuilds every list and must run before getCategoryList or
 * getCurrentPresetNames return any names. loadPreset turns a listed name back into a parsed
 * document: factory entries by exact name, user files through getUserPresetFile, which refuses
 * names that could lead out of the folder. looksLikePreset and readPresetFile examine a file
 * before a load, and writePresetFile fixes the text layout of every save.
 */
#include "PresetManager.h"
#include "SafeXml.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#if QUORVEX_HAS_FACTORY_PRESETS
#include <BinaryData.h>
#endif

namespace {

// Returned by reference for a category out of range, so callers still get an empty list that lives
// for the whole program.
const std::vector<juce::String> kNoPresets;

// Case-insensitive prefix rank used by presetSort before the name: "LFO Zed.demo" ranks 0 and
// sorts ahead of "Fennowisp - LFO A.demo" at 1.
int lfoRank(const juce::String& name) {
  if (name.startsWithIgnoreCase("LFO ")) return 0;
  if (name.startsWithIgnoreCase("Fennowisp - LFO ")) return 1;
  if (name.startsWithIgnoreCase("Kalto ")) return 2;
  if (name.startsWithIgnoreCase("Qv_")) return 3;
  return 4;
}

}  // namespace

juce::File PresetManager::getProductFolder() {
  return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
      .getChildFile("Quorvex");
}

std::vector<PresetManager::FactoryPresetEntry> PresetManager::embeddedFactoryPresets() {
  std::vector<FactoryPresetEntry> entries;
#if QUORVEX_HAS_FACTORY_PRESETS
  struct Unpacked {
    juce::String name;
    juce::MemoryBlock text;
  };
  // Unpacked once per process; the entries point into it for good.
  static const std::vector<Unpacked> unpacked = [] {
    std::vector<Unpacked> presets;
    int size = 0;
    // A missing resource leaves the vector empty, so the catalogue simply has no factory presets.
    const char* pack = QuorvexPresets::getNamedResource("FactoryPresets_zip", size);
    if (pack == nullptr) return presets;
    // The memory stream reads the resource bytes in place without copying them, and the zip takes
    // ownership of the stream and deletes it.
    juce::ZipFile zip(new juce::MemoryInputStream(pack, static_cast<size_t>(size), false), true);
    presets.reserve(static_cast<size_t>(zip.getNumEntries()));
    for (int i = 0; i < zip.getNumEntries(); ++i) {
      std::unique_ptr<juce::InputStream> stream(zip.createStreamForEntry(i));
      // An entry that cannot be opened is skipped; the others keep their order in the archive.
      if (stream == nullptr) continue;
      // The entry's name within the archive is what categoryForFactoryName sorts on and what
      // loadPreset matches against.
      Unpacked preset{zip.getEntry(i)->filename, {}};
      stream->readIntoMemoryBlock(preset.text);
      presets.push_back(std::move(preset));
    }
    return presets;
  }();
  entries.reserve(unpacked.size());
  // Each entry holds a raw pointer into the static blocks above, valid until the process ends, so
  // nothing is copied per PresetManager.
  for (const auto& preset : unpacked)
    entries.push_back({preset.name, static_cast<const char*>(preset.text.getData()),
                       static_cast<int>(preset.text.getSize())});
#endif
  return entries;
}

juce::XmlElement::TextFormat PresetManager::presetFileFormat() {
  juce::XmlElement::TextFormat format;
  format.customEncoding = "UTF-8";
  format.lineWrapLength = 60;
  format.newLineChars = "\r\n";
  return format;
}

bool PresetManager::writePresetFile(const juce::XmlElement& document, const juce::File& file) {
  return document.writeTo(file, presetFileFormat());
}

PresetManager::PresetManager() : PresetManager(embeddedFactoryPresets()) {}

// The folder is only named here, not created; scanForPresets and getUserPresetFile cope with it
// being absent.
PresetManager::PresetManager(std::vector<FactoryPresetEntry> factoryPresets)
    : factory(std::move(factoryPresets)), presetFolder(getProductFolder().getChildFile("Presets")) {}

const std::array<const char*, PresetManager::kNumCategories>& PresetManager::getCategoryKeys() {
  static const std::array<const char*, kNumCategories> keys{
      "userPresets", "factoryPresets", "mpePresets", "lfoPresets", "duloPresets",
      "bremPresets", "mertiskPresets", "nardelPresets", "tovaMelPresets"};
  return keys;
}

// The first test that matches wins, so order matters: "MPE Kalto x.demo" lands in MPE, not LFO,
// and "Brem Dulo - y.demo" in Brem. "Dulo - " is found anywhere in the name with case ignored;
// every other test is a case-sensitive prefix, and a ".demo" name matching none falls to the
// factory list.
int PresetManager::categoryForFactoryName(const juce::String& n) {
  if (!n.endsWith(".demo")) return -1;
  if (n.startsWith("Brem ")) return kBremPresets;
  if (n.startsWith("MPE ")) return kMpePresets;
  if (n.startsWith("LFO ") || n.startsWith("Kalto ") || n.startsWith("Qv_") ||
      n.startsWith("Fennowisp - LFO "))
    return kLfoPresets;
  if (n.containsIgnoreCase("Dulo - ")) return kDuloPresets;
  if (n.startsWith("Mertisk ")) return kMertiskPresets;
  if (n.startsWith("Kw ")) return kNardelPresets;
  if (n.startsWith("qe - ")) return kTovaMelPresets;
  return kFactoryPresets;
}

bool PresetManager::nameOrder(const juce::String& a, const juce::String& b) {
  return a.compareIgnoreCase(b) < 0;
}

bool PresetManager::presetSort(const juce::String& a, const juce::String& b) {
  const int ra = lfoRank(a), rb = lfoRank(b);
  if (ra != rb) return ra < rb;
  return nameOrder(a, b);
}

// Cuts at the last dot: "My.Bass.qvex" gives "My.Bass", and ".hidden" gives an empty string.
juce::String PresetManager::withoutExtension(const juce::String& name) {
  return name.containsChar('.') ? name.upToLastOccurrenceOf(".", false, false) : name;
}

void PresetManager::scanForPresets() {
  // Every list is cleared first, so a repeated scan never doubles names.
  for (auto& list : lists) list.clear();

  for (const auto& entry : factory) {
    // Names without ".demo" get -1 and appear in no list.
    const int category = categoryForFactoryName(entry.name);
    if (category >= 0) lists[static_cast<size_t>(category)].push_back(entry.name);
  }

  std::sort(lists[kLfoPresets].begin(), lists[kLfoPresets].end(), presetSort);
  // The user list is sorted on its own further down, once the folder has been read.
  for (int c : {kDuloPresets, kBremPresets, kMertiskPresets, kNardelPresets, kTovaMelPresets,
                kMpePresets, kFactoryPresets})
    std::sort(lists[static_cast<size_t>(c)].begin(), lists[static_cast<size_t>(c)].end(), nameOrder);

  auto& factoryList = lists[kFactoryPresets];
  // If "_Init.demo" is present it moves to the front of the factory list; rotate shifts the names
  // before it back one place, keeping their alphabetical order.
  const auto init = std::find(factoryList.begin(), factoryList.end(), juce::String("_Init.demo"));
  if (init != factoryList.end()) std::rotate(factoryList.begin(), init, init + 1);

  // An empty path or a folder that does not exist leaves the user list empty rather than failing.
  if (presetFolder.getFullPathName().isNotEmpty() && presetFolder.isDirectory()) {
    auto& user = lists[kUserPresets];
    // Only the folder's top level is searched; both patterns feed one list, which is then sorted
    // as a whole.
    for (const char* pattern : {"*.xml", "*.qvex"})
      for (const auto& file : presetFolder.findChildFiles(juce::File::findFiles, false, pattern))
        user.push_back(file.getFileName());
    std::sort(user.begin(), user.end(), nameOrder);
  }
}

const std::vector<juce::String>& PresetManager::getCategoryList(int category) const {
  if (category < 0 || category >= kNumCategories) return kNoPresets;
  return lists[static_cast<size_t>(category)];
}

// A category 0..8 returns a copy of that list; kFavouritesCategory gathers the favourites; any
// other value gives user presets followed by factory presets.
std::vector<juce::String> PresetManager::getCurrentPresetNames() const {
  if (currentCategory >= 0 && currentCategory < kNumCategories)
    return lists[static_cast<size_t>(currentCategory)];

  if (currentCategory == kFavouritesCategory) {
    std::vector<juce::String> result;
    for (const auto& [category, names] : favourites) {
      const auto& list = getCategoryList(category);
      for (const auto& favourite : names) {
        // Only the first listed file whose name without extension equals the favourite is taken,
        // so with "Bass.qvex" and "Bass.xml" both present, one appears; a favourite with no listed
        // file is skipped.
        const auto match = std::find_if(list.begin(), list.end(), [&](const juce::String& n) {
          return withoutExtension(n) == favourite;
        });
        if (match != list.end()) result.push_back(*match);
      }
    }
    // This sort compares case-sensitively, unlike the category lists, which ignore case.
    std::sort(result.begin(), result.end());
    return result;
  }

  std::vector<juce::String> result = lists[kUserPresets];
  result.insert(result.end(), lists[kFactoryPresets].begin(), lists[kFactoryPresets].end());
  return result;
}

// Refuses empty, "." and "..", any slash, backslash or colon, control characters below 0x20 and
// DEL, and finally anything the platform treats as an absolute path.
bool PresetManager::isSafePresetFileName(const juce::String& fileName) {
  if (fileName.isEmpty() || fileName == "." || fileName == "..") return false;
  if (fileName.containsAnyOf("/\\:")) return false;
  for (auto p = fileName.getCharPointer(); !p.isEmpty(); ++p)
    if (*p < 0x20 || *p == 0x7f) return false;
  return !juce::File::isAbsolutePath(fileName);
}

juce::File PresetManager::getUserPresetFile(const juce::String& fileName) const {
  if (!isSafePresetFileName(fileName) || presetFolder.getFullPathName().isEmpty()) return {};
  const juce::File file = presetFolder.getChildFile(fileName);
  // getChildFile resolves nothing but plain names here; check the result all the same.
  if (file.getParentDirectory() != presetFolder) return {};
  return file;
}

// Names ending ".demo" are looked up only among factory entries, the first exact match deciding;
// every other name is a user file. Null comes back for an unknown name, an empty entry, an
// unreadable file or XML that does not parse.
std::unique_ptr<juce::XmlElement> PresetManager::loadPreset(const juce::String& presetName) const {
  if (presetName.endsWith(".demo")) {
    for (const auto& entry : factory) {
      if (entry.name != presetName) continue;
      if (entry.data == nullptr || entry.size <= 0) return nullptr;
      return quorvex::parseXmlSafely(entry.data, static_cast<size_t>(entry.size));
    }
    return nullptr;
  }

  const juce::File file = getUserPresetFile(presetName);
  if (file == juce::File() || !file.existsAsFile()) return nullptr;
  return readPresetFile(file).document;
}

// The document is parsed only when the whole file was read; readable can be true while document
// stays null for text that does not parse.
PresetManager::FileContents PresetManager::readPresetFile(const juce::File& file) {
  FileContents contents;
  contents.readable = file.loadFileAsData(contents.bytes);
  if (contents.readable)
    contents.document = quorvex::parseXmlSafely(contents.bytes.getData(), contents.bytes.getSize());
  return contents;
}

// Reads at most the first 4096 bytes; a root element starting beyond them makes the file fail.
bool PresetManager::looksLikePreset(const juce::File& file) {
  juce::FileInputStream in(file);
  if (!in.openedOk()) return false;
  char head[4096];
  const auto got = in.read(head, static_cast<int>(sizeof(head)));
  if (got <= 0) return false;
  const std::string_view text(head, static_cast<size_t>(got));
  // Past the declaration, comments and the like, to the first element's name.
  size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    // Skips "<?" and "<!" openings such as the declaration, comments and DOCTYPE, stopping at the
    // first other "<".
    if (at + 1 < text.size() && text[at + 1] != '?' && text[at + 1] != '!') break;
    ++at;
  }
  if (at == std::string_view::npos) return false;
  static constexpr std::string_view kRoot{"QuorvexParameters"};
  const auto name = text.substr(at + 1, kRoot.size());
  const size_t end = at + 1 + kRoot.size();
  // A character must follow the name within the bytes read: "<QuorvexParameters>" and
  // "<quorvexparameters " pass, "<QuorvexParametersX" fails, and a name cut off at the end of the
  // buffer fails.
  if (name.size() != kRoot.size() || end >= text.size()) return false;
  const char after = text[end];
  if (!(after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' || after == '\n')) return false;
  for (size_t i = 0; i < kRoot.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(kRoot[i])))
      return false;
  return true;
}

// Kept in the product folder beside the "Presets" folder, not inside it.
juce::File PresetManager::getPresetPreferencesFile() const {
  return getProductFolder().getChildFile("user_preset_preferences.json");
}
