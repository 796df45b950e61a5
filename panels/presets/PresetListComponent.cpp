#include "PresetListComponent.h"

#include "editor/PluginEditor.h"
#include "panels/lower/HeaderComponent.h"
#include "processor/ColourPalette.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

PresetListComponent::PresetListComponent(PluginProcessor& p, PluginEditor& e, PresetManager& presets,
                                         PresetsHeaderComponent& header)
    : processor(p), editor(e), presetManager(presets), presetsHeader(header) {
  compareButton = std::make_unique<VeskoButton>("Compare", e, "Compare with the stored preset.", true);
  initButton = std::make_unique<VeskoButton>("Init", e, "Load the initial patch.", false);
  userDataButton = std::make_unique<VeskoButton>("DX7 Bank", e, "Import user data.", false);
  for (auto* b : {compareButton.get(), initButton.get(), userDataButton.get()}) {
    b->onColour = colBlue;
    addAndMakeVisible(*b);
  }
  userDataButton->setVisible(false);
}

void PresetListComponent::syncPresetNameFromProcessor() {
  currentPresetName = processor.currentPresetName.isEmpty() ? juce::String("_Init") : processor.currentPresetName;
  updatePresetTitle(currentPresetName, false);
  const auto names = presetManager.getCurrentPresetNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (PresetManager::withoutExtension(names[i]) == currentPresetName) currentRow = static_cast<int>(i);
}

void PresetListComponent::backupCurrentPreset(const juce::String& name) {
  currentPresetName = name;
  processor.currentPresetName = name;
  backup.reset();
  processor.getStateInformation(backup);
  backupTaken = true;
  presetEdited = false;
  compareButton->setToggleState(false, juce::dontSendNotification);
}

void PresetListComponent::updatePresetTitle(const juce::String& title, bool) {
  presetsHeader.presetsButton->setTitle(title);
  repaint();
}

int PresetListComponent::getNumRows() const { return static_cast<int>(presetManager.getCurrentPresetNames().size()); }

bool PresetListComponent::loadPresetWithNumber(int row) {
  const auto names = presetManager.getCurrentPresetNames();
  if (row < 0 || row >= static_cast<int>(names.size())) return false;
  auto document = presetManager.loadPreset(names[static_cast<size_t>(row)]);
  if (document == nullptr || !processor.applyStateDocument(*document, names[static_cast<size_t>(row)])) return false;
  currentRow = row;
  currentPresetName = PresetManager::withoutExtension(names[static_cast<size_t>(row)]);
  updatePresetTitle(currentPresetName, true);
  return true;
}

void PresetListComponent::paint(juce::Graphics& g) {
  g.fillAll(colOverlayDarkGrey.withAlpha(0.97f));
  const float s = editor.uiScale;
  g.setFont(editor.getRobotoMediumFont(14.0f * s));
  const auto names = presetManager.getCurrentPresetNames();
  const int rowHeight = static_cast<int>(24 * s);
  auto area = getLocalBounds().reduced(static_cast<int>(12 * s)).withTrimmedTop(static_cast<int>(36 * s));
  for (int i = 0; i < static_cast<int>(names.size()) && area.getHeight() >= rowHeight; ++i) {
    auto r = area.removeFromTop(rowHeight);
    if (i == currentRow) {
      g.setColour(colBlue.withAlpha(0.4f));
      g.fillRoundedRectangle(r.toFloat(), 3.0f * s);
    }
    g.setColour(colCompoWhite);
    g.drawText(PresetManager::withoutExtension(names[static_cast<size_t>(i)]), r.reduced(static_cast<int>(8 * s), 0),
               juce::Justification::centredLeft, true);
  }
}

void PresetListComponent::resized() {
  const float s = editor.uiScale;
  auto top = getLocalBounds().reduced(static_cast<int>(12 * s)).removeFromTop(static_cast<int>(26 * s));
  const int w = static_cast<int>(80 * s);
  compareButton->setBounds(top.removeFromRight(w));
  top.removeFromRight(static_cast<int>(6 * s));
  initButton->setBounds(top.removeFromRight(w));
  userDataButton->setBounds(initButton->getBounds());
}
