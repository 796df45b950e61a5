#pragma once

#include "editor/Backgrounds.h"
#include "editor/HelpText.h"
#include "editor/SegmentsSlider.h"
#include "editor/ShownTimer.h"
#include "editor/VeskoButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>

class EditorServices;
class MPESettingsComponent;
class PluginProcessor;
class PresetManager;
class PresetsHeaderComponent;

// The preset browser: ten categories, the list of the chosen one with a
// favourite heart per row, the name field, and the preset actions (save,
// compare, delete, init, randomize, export, import, user-data import). It owns
// the presentation, the current preset name, the compare snapshot and the
// edit-tracking flags; the presets themselves live in the preset store and the
// sound in the processor.
class PresetListComponent : public juce::Component,
                            public juce::ListBoxModel,
                            public juce::TextEditor::Listener,
                            public juce::KeyListener,
                            public juce::Slider::Listener,
                            public ShownTimer {
 public:
  // The clickable heart strip at the right end of a row.
  class HeartOverlay : public juce::Component, public HelpText {
   public:
    juce::String helpTextAt(juce::Point<int> position) const override;
    explicit HeartOverlay(PresetListComponent& owner);
    ~HeartOverlay() override = default;
    void mouseDown(const juce::MouseEvent&) override;
    bool hitTest(int x, int y) override;
    void paint(juce::Graphics&) override {}

    int row = -1;
    int hitWidth = 30;
    PresetListComponent* owner;
  };

  PresetListComponent(PluginProcessor& processor, EditorServices& editor, PresetManager& presetManager,
                      PresetsHeaderComponent& presetsHeader);
  ~PresetListComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;

  int getNumRows() override;
  void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
  juce::Component* refreshComponentForRow(int row, bool isRowSelected, juce::Component* existing) override;
  void listBoxItemClicked(int row, const juce::MouseEvent&) override;
  // However a row gets highlighted (a click, the list's own keys, a load),
  // the selection follows it: Delete and Share act on what is highlighted.
  void selectedRowsChanged(int lastRowSelected) override;

  void sliderValueChanged(juce::Slider* slider) override;
  using juce::Component::keyPressed;
  bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
  // The snapshot 200 ms after a load; it waits while the editor is hidden
  // and, shown again, follows 200 ms later.
  void timerCallback() override;
  void shownAgain() override { startTimer(getTimerInterval()); }

  void updatePresetList();
  void updatePresetTitle(const juce::String& title, bool takeBackup);
  void selectPresetInList(const juce::String& name);
  void syncPresetNameFromProcessor();
  void backupCurrentPreset(const juce::String& name);
  // A state or preset is about to replace the sound: its own parameter
  // changes are no edits, and its snapshot follows the hooks.
  void loadStarting();
  // A live parameter change while edits are tracked: the title gains its
  // "*" and compare lights, once.
  void markEdited();
  void applyPresetNameEditorFont();
  void layoutTextLabel(juce::Label* label, const juce::String& text);
  bool loadPresetWithNumber(int row);
  // The editor's arrow keys and the header's arrows: the next (+1) or
  // previous (-1) row that loads, round the list.
  void stepPreset(int direction);
  // What a row shows: the name without extension, the whole file name where
  // another row has the same name, and a note on a file that is no preset.
  juce::String rowText(int row) const;

  // Saving.
  void saveCurrentPreset();
  void savePreset(const juce::String& fileName);
  // Empty when the typed name can be a file name in the preset folder, else
  // the reason it cannot.
  static juce::String invalidNameReason(const juce::String& typedName);

  // Favourites: toggles the row's heart and rewrites the favourites file.
  void toggleFavourite(int row);
  void writeFavourites();

  // Compare, delete, init, randomize.
  void toggleCompare();
  void deleteSelectedPreset();
  void initPreset();
  void randomizePreset();
  // Randomize draws from this; tests seed it.
  juce::Random random;

  // Export, import, user data.
  void shareSelectedPreset();
  void openUserDataPicker();
  // What the window does for the browser, wired by the editor that builds
  // it: its file pickers (the browser learns of an import when it is done)
  // and the settings overlay's MPE page, which may not exist (null).
  std::function<void()> pickDocument;
  std::function<void(int engine)> pickUserData;
  std::function<MPESettingsComponent*()> mpePage;

  // Shared with the other preset actions and the editor.
  bool trackEdits = false;
  bool isEdited = false;
  PresetManager& presetManager;
  PluginProcessor& processor;
  EditorServices& editor;
  std::unique_ptr<SegmentsSlider> categorySelector;
  std::unique_ptr<juce::AudioParameterChoice> categoryParameter;
  std::unique_ptr<RoundedRectangleComponent> categoryBackdrop;
  PresetsHeaderComponent& presetsHeader;
  juce::ListBox presetList;
  std::unique_ptr<juce::TextEditor> presetNameEditor;
  std::unique_ptr<VeskoButton> saveButton, deleteButton, initButton, compareButton, randomizeButton, importButton,
      userDataButton;
  std::unique_ptr<juce::Label> categoryMarker;
  std::unique_ptr<VeskoButton> shareButton;
  std::unique_ptr<juce::Label> saveWithNameLabel, editPresetLabel;
  int selectedRow = -1;
  juce::Rectangle<int> lastLayoutBounds;
  int baseControlHeight = 30;
  int baseListRowHeight = 30;
  juce::String currentPresetName{"_Init"};
  std::unique_ptr<juce::ValueTree> backupState;
  std::unique_ptr<juce::ValueTree> editedState;
  bool isComparing = false;
  float sideMargin = 2.0f, columnWidth = 10.0f, controlHeight = 10.0f;
  std::unique_ptr<juce::Drawable> heartOutline, heartFilled;
  std::unique_ptr<juce::FileChooser> exportChooser;

 private:
  float scale() const;
  void placeCategoryMarker(int category);
  void dropNameFocus();
  bool isFavourite(const juce::String& shownName) const;
  void setTree(const juce::ValueTree& state);
  void setParameterQuietly(juce::RangedAudioParameter& parameter, float normalised);
  void showSelection(int row);
  void checkUserFiles();

  // User files that a look or a load found not to be presets.
  std::set<juce::String> notPresets;

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetListComponent)
};
