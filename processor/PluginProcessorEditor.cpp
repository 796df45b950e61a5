// The processor's side of the editor: creating it, and the hooks through
// which state loads, program changes and "MPE Keys" reach an open editor.
// The only processor file that knows the editor's type.

#include "PluginProcessor.h"

#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* PluginProcessor::createEditor() {
  auto* editor = new PluginEditor(*this, parameters);
  activeEditor.store(editor);
  return editor;
}

bool PluginProcessor::loadUserPresetOnEditor(int programIndex) {
  auto* editor = activeEditor.load();
  if (editor == nullptr) return false;
  editor->loadUserPresetByProgramIndex(programIndex);
  return true;
}

void PluginProcessor::finishRestoreOnEditor() {
  const auto snapshot = getRestoreMpeSnapshot();
  if (auto* editor = activeEditor.load()) editor->finishStateRestore(snapshot);
}

void PluginProcessor::callEditorBeforeLoadPreset() {
  if (auto* editor = activeEditor.load()) editor->beforeLoadPreset();
}

void PluginProcessor::callEditorOnPresetChanged() {
  if (auto* editor = activeEditor.load()) editor->afterLoadPreset();
}
