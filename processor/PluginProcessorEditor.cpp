// The processor's side of the editor: the hooks through which state loads,
// program changes and "MPE Keys" reach an open editor. The editor itself is
// created on the editor's side (editor/CreateEditor.cpp).

#include "EditorHooks.h"
#include "PluginProcessor.h"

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
