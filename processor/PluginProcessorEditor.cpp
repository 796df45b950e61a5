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

void PluginProcessor::loadUserPresetOnEditor(int programIndex) {
  if (auto* editor = activeEditor.load()) editor->loadUserPresetByProgramIndex(programIndex);
}

void PluginProcessor::callEditorBeforeLoadPreset() {
  if (auto* editor = activeEditor.load()) editor->beforeLoadPreset();
}

void PluginProcessor::callEditorOnPresetChanged() {
  if (auto* editor = activeEditor.load()) editor->afterLoadPreset();
}
