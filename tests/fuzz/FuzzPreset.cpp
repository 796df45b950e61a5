// Preset documents: the text of a preset file, read by the preset store both
// as an embedded factory preset and as a user file in the preset folder, then
// applied to the processor through the load function the preset browser uses
// (working copy through the text form, state restore), then played.

#include <memory>

#include "FuzzHost.h"
#include "PresetManager.h"

namespace {

const juce::String kFactoryName{"Fuzz Preset.demo"};
const juce::String kUserName{"Fuzz Preset.qvex"};

std::unique_ptr<juce::XmlElement> loadAsFactoryPreset(const uint8_t* data, size_t size) {
  PresetManager::FactoryPresetEntry entry;
  entry.name = kFactoryName;
  entry.data = reinterpret_cast<const char*>(data);
  entry.size = static_cast<int>(size);
  PresetManager store(std::vector<PresetManager::FactoryPresetEntry>{entry});
  store.scanForPresets();
  return store.loadPreset(kFactoryName);
}

std::unique_ptr<juce::XmlElement> loadAsUserPreset(const uint8_t* data, size_t size) {
  PresetManager store(std::vector<PresetManager::FactoryPresetEntry>{});
  const auto folder = store.getPresetFolder();
  if (!folder.isDirectory() && !folder.createDirectory()) fuzzhost::fail("preset folder", "cannot create it");
  if (!folder.getChildFile(kUserName).replaceWithData(data, size))
    fuzzhost::fail("preset folder", "cannot write the preset file");
  store.scanForPresets();
  return store.loadPreset(kUserName);
}

void applyAndPlay(juce::XmlElement& document, const juce::String& name, const char* context) {
  auto& p = fuzzhost::processor();
  p.applyPresetDocument(document, name);
  fuzzhost::drainMessages();
  fuzzhost::renderAndCheck(48, 90, context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return -1;
  fuzzhost::restoreInitialState();

  auto factory = loadAsFactoryPreset(data, size);
  auto user = loadAsUserPreset(data, size);
  if (factory != nullptr) applyAndPlay(*factory, kFactoryName, "factory preset");
  if (user != nullptr) applyAndPlay(*user, kUserName, "user preset");
  return 0;
}
