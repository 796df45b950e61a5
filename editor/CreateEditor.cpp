// The one place the processor's type meets the editor's: core knows the open
// editor only through EditorHooks.

#include "PluginEditor.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorEditor* PluginProcessor::createEditor() {
  auto* editor = new PluginEditor(*this, parameters);
  activeEditor.store(editor);
  return editor;
}
