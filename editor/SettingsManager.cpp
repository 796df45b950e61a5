/*
 * Keeps editor-wide settings in an XML properties file in a "Quorvex" folder under the user's
 * application data. The constructor creates the folder if needed and opens the file;
 * readStoredValues reads each key with a default, and saveGlobalParameters asks the callback for
 * the current editor values and writes them.
 */
#include "SettingsManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
juce::File productFolder() {
  return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
      .getChildFile("Quorvex");
}
}  // namespace

// atoi reads only the leading digits; text starting with none gives 0.
int SettingsManager::runningShortVersion() { return std::atoi(kShortVersionText); }

juce::PropertiesFile::Options SettingsManager::getOptions() {
  juce::PropertiesFile::Options options;
  options.applicationName = "Quorvex";
  options.filenameSuffix = ".settings";
  // A full path: it replaces the platform's default folder on every system.
  options.folderName = productFolder().getFullPathName();
  options.osxLibrarySubFolder = "Application Support/tevra";
  options.storageFormat = juce::PropertiesFile::storeAsXML;
  // Changes would otherwise be written 3 seconds later; saveGlobalParameters saves at once when
  // anything changed.
  options.millisecondsBeforeSaving = 3000;
  options.commonToAllUsers = false;
  options.ignoreCaseOfKeyNames = false;
  options.doNotSave = false;
  return options;
}

juce::File SettingsManager::getSettingsFileLocation() {
  return productFolder().getChildFile("Quorvex.settings");
}

SettingsManager::SettingsManager(std::function<EditorValues()> editorValues)
    : editor(std::move(editorValues)) {
  const juce::File folder = productFolder();
  if (!folder.isDirectory()) folder.createDirectory();
  auto options = getOptions();
  settingsFile = std::make_unique<juce::PropertiesFile>(getSettingsFileLocation(), options);
}

SettingsManager::StoredValues SettingsManager::readStoredValues() const {
  StoredValues v;
  if (settingsFile == nullptr) return v;
  v.shortVersionNo = settingsFile->getIntValue("shortVersionNo", 1);
  v.animationLevel = settingsFile->getIntValue("animationLevel", 0);
  v.backgroundAudioEnabled = settingsFile->getBoolValue("backgroundAudioEnabled", false);
  const double scale = settingsFile->getDoubleValue("windowScale", kDefaultWindowScale);
  // A stored scale that is not finite gives the default; any other is clamped into the allowed
  // range.
  v.windowScale = std::isfinite(scale) ? std::clamp(scale, kMinWindowScale, kMaxWindowScale)
                                       : kDefaultWindowScale;
  return v;
}

void SettingsManager::saveGlobalParameters() {
  if (settingsFile == nullptr || !editor) return;
  const EditorValues v = editor();

  settingsFile->setValue("shortVersionNo", v.versionNumber);
  settingsFile->setValue("animationLevel", v.animationLevel);
  settingsFile->setValue("backgroundAudioEnabled", v.backgroundAudioEnabled);
  // The scale is stored only once settings are ready and the width is known: a window twice the
  // unscaled width stores 2.0.
  if (v.settingsReady && v.width > 0)
    settingsFile->setValue("windowScale", static_cast<double>(v.width) / kUnscaledEditorWidth);

  // The lock is held across the check and the save.
  const juce::ScopedLock lock(settingsFile->getLock());
  if (settingsFile->needsToBeSaved()) settingsFile->save();
}
