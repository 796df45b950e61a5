#pragma once

#include "editor/VeskoButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PluginEditor;
class PluginProcessor;
class PresetManager;
class PresetsHeaderComponent;

// Stand-in for the preset browser until it lands: the fields and calls the
// editor shell uses, over the preset store's current category, with a plain
// list of names.
class PresetListComponent : public juce::Component {
 public:
  PresetListComponent(PluginProcessor& processor, PluginEditor& editor, PresetManager& presets,
                      PresetsHeaderComponent& header);

  void syncPresetNameFromProcessor();
  void backupCurrentPreset(const juce::String& name);
  void updatePresetTitle(const juce::String& title, bool);
  int getNumRows() const;
  bool loadPresetWithNumber(int row);

  void paint(juce::Graphics&) override;
  void resized() override;

  PluginProcessor& processor;
  PluginEditor& editor;
  PresetManager& presetManager;
  PresetsHeaderComponent& presetsHeader;
  bool backupTaken = false;
  bool presetEdited = false;
  juce::String currentPresetName;
  int currentRow = 0;
  juce::MemoryBlock backup;
  std::unique_ptr<VeskoButton> compareButton, initButton, userDataButton;
};
