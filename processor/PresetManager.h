#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Catalogue of presets: the embedded factory presets (".demo") sorted into eight
// categories by their name, and the user's files (".qvex", ".xml") in the preset
// folder. Message thread only.
class PresetManager {
 public:
  static constexpr int kNumCategories = 9;
  static constexpr int kFavouritesCategory = 9;
  enum Category {
    kUserPresets = 0, kFactoryPresets = 1, kMpePresets = 2, kLfoPresets = 3, kDuloPresets = 4,
    kBremPresets = 5, kMertiskPresets = 6, kNardelPresets = 7, kTovaMelPresets = 8
  };

  // One embedded factory preset: its source file name and its XML text.
  struct FactoryPresetEntry {
    juce::String name;
    const char* data = nullptr;
    int size = 0;
  };

  // Reads the factory presets embedded in the plug-in.
  PresetManager();
  // Uses the given factory catalogue instead (tests, tools).
  explicit PresetManager(std::vector<FactoryPresetEntry> factoryPresets);
  ~PresetManager() = default;

  void scanForPresets();
  std::vector<juce::String> getCurrentPresetNames() const;
  std::unique_ptr<juce::XmlElement> loadPreset(const juce::String& presetName) const;
  juce::File getPresetPreferencesFile() const;

  const std::vector<juce::String>& getCategoryList(int category) const;
  const std::vector<juce::String>& getUserPresetNames() const { return getCategoryList(kUserPresets); }
  const juce::File& getPresetFolder() const { return presetFolder; }

  // The file a user preset name stands for, or an invalid File when the name could
  // lead outside the preset folder (separators, "..", absolute paths, drive names).
  // Everything that turns a name from a state, a preset or the user into a path
  // inside the preset folder goes through here.
  juce::File getUserPresetFile(const juce::String& fileName) const;
  static bool isSafePresetFileName(const juce::String& fileName);

  // A preset file as the browser reads it before a load: its bytes and their
  // document, null when the file could not be read whole or holds no XML that
  // parses. Whether the document is ours is the processor's question.
  struct FileContents {
    bool readable = false;
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> document;
  };
  static FileContents readPresetFile(const juce::File& file);

  // Whether the file starts like a preset: its first element is
  // "QuorvexParameters" (any case). Reads only the start of the file; a
  // preset cut short further on passes and fails when loaded.
  static bool looksLikePreset(const juce::File& file);

  static juce::File getProductFolder();  // application data / "Quorvex"
  static std::vector<FactoryPresetEntry> embeddedFactoryPresets();

  // A preset file as every save writes it: the document as UTF-8 text with the
  // XML declaration, lines wrapped at 60 characters and CR LF line ends. The
  // file is replaced only once the whole text is written.
  static juce::XmlElement::TextFormat presetFileFormat();
  static bool writePresetFile(const juce::XmlElement& document, const juce::File& file);

  // Category 1..8 of a factory preset name, -1 for a name that is not ".demo".
  static int categoryForFactoryName(const juce::String& name);
  static const std::array<const char*, kNumCategories>& getCategoryKeys();
  static bool nameOrder(const juce::String& a, const juce::String& b);
  static bool presetSort(const juce::String& a, const juce::String& b);  // LFO order
  // "Bass.qvex" -> "Bass"; the whole name without a ".".
  static juce::String withoutExtension(const juce::String& name);

  // Per category 0..8, favourite names without extension. Filled by the editor.
  std::map<int, std::set<juce::String>> favourites;
  int currentCategory = kLfoPresets;

 private:
  std::vector<FactoryPresetEntry> factory;
  juce::File presetFolder;
  std::array<std::vector<juce::String>, kNumCategories> lists;

  JUCE_DECLARE_NON_COPYABLE(PresetManager)
};
