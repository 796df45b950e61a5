// Preset documents: the text of a user preset file, loaded by the preset
// browser's own load function (loadPresetWithNumber: the preset store reads
// the file, the processor applies a working copy through the text form, the
// editor's hooks and the browser's title, list and snapshot follow) with the
// editor built but never shown, then played.

#include "FuzzHost.h"
#include "SafeXml.h"
#include "editor/PluginEditor.h"
#include "panels/presets/PresetListComponent.h"
#include "processor/PresetManager.h"

namespace {

const juce::String kUserName{"Fuzz Preset.qvex"};

// The browser showing the user presets, whose one file is the input's.
PresetListComponent& browserWithTheFile() {
  static PresetListComponent* browser = [] {
    auto& editor = fuzzhost::editor();
    auto& list = *editor.presetList;
    const auto& folder = list.presetManager.getPresetFolder();
    if (!folder.isDirectory() && !folder.createDirectory()) fuzzhost::fail("preset folder", "cannot create it");
    if (!folder.getChildFile(kUserName).replaceWithText("<QuorvexParameters/>"))
      fuzzhost::fail("preset folder", "cannot write the preset file");
    list.presetManager.scanForPresets();
    list.presetManager.currentCategory = PresetManager::kUserPresets;
    list.updatePresetList();
    const auto names = list.presetManager.getCurrentPresetNames();
    if (names.size() != 1 || names[0] != kUserName) fuzzhost::fail("preset folder", "the list is not the one file");
    return &list;
  }();
  return *browser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return -1;

  // The loader's own guard first: text the preset store cannot parse, or a
  // document the processor does not take, leaves sound, title and list alone.
  const auto document = quorvex::parseXmlSafely(data, size);
  const bool taken = document != nullptr && fuzzhost::processor().isStateDocument(*document);
  fuzzhost::countInput(taken);
  if (!taken) return 0;

  auto& browser = browserWithTheFile();
  fuzzhost::freshProcessor();
  const auto file = browser.presetManager.getPresetFolder().getChildFile(kUserName);
  fuzzhost::writeFile(file, data, size);
  if (!browser.loadPresetWithNumber(0)) fuzzhost::fail("preset browser", "refused a preset the guard let through");
  fuzzhost::drainMessages();
  fuzzhost::renderAndCheck(48, 90, "preset from the browser");
  fuzzhost::restoreInitialState();
  return 0;
}
