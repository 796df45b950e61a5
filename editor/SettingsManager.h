#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// Settings shared by every instance on the computer, kept in
// <application data>/Quorvex/Quorvex.settings. The editor owns one while it is
// open and is the only source of the values written. Message thread only.
class SettingsManager {
 public:
  static constexpr double kUnscaledEditorWidth = 1126.0;
  static constexpr double kMinWindowScale = 0.68;
  static constexpr double kMaxWindowScale = 2.0;
  static constexpr double kDefaultWindowScale = 1.15;
  // Short version number of this build.
  static constexpr const char* kShortVersionText = "147";

  // What the editor currently holds; read at every save.
  struct EditorValues {
    int versionNumber = 1;
    int animationLevel = 0;
    bool backgroundAudioEnabled = false;
    bool settingsReady = false;  // false until the editor's first save is done
    int width = 0;               // current editor width in pixels
  };

  // What the file holds, with the readers' defaults and the scale limited.
  struct StoredValues {
    int shortVersionNo = 1;
    int animationLevel = 0;
    bool backgroundAudioEnabled = false;
    double windowScale = kDefaultWindowScale;
  };

  // Creates the product folder if missing and opens the settings file.
  explicit SettingsManager(std::function<EditorValues()> editorValues);
  ~SettingsManager() = default;

  // Writes the editor's values and saves at once when anything changed.
  void saveGlobalParameters();

  StoredValues readStoredValues() const;

  juce::PropertiesFile* getSettingsFile() const { return settingsFile.get(); }

  static int runningShortVersion();
  static juce::PropertiesFile::Options getOptions();
  static juce::File getSettingsFileLocation();

 private:
  std::function<EditorValues()> editor;
  std::unique_ptr<juce::PropertiesFile> settingsFile;

  JUCE_DECLARE_NON_COPYABLE(SettingsManager)
};
