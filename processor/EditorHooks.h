#pragma once

// What the processor asks of its open editor. The processor holds the open
// editor only as this, so core needs no editor type; the editor registers
// itself in PluginProcessor::activeEditor when created and clears it when it
// closes.
//
// Every hook runs on the message thread. A state restored on a host thread
// calls none of them there: it puts the MPE values aside and the processor
// calls finishStateRestore from handlePendingEditorWork instead.

#include <juce_core/juce_core.h>

#include <map>

class EditorHooks {
 public:
  virtual ~EditorHooks() = default;

  // Around a state or preset load made on the message thread.
  virtual void beforeLoadPreset() = 0;
  virtual void afterLoadPreset() = 0;
  // Once a state restored on a host thread is done: the MPE values of the
  // moment before it, for the MPE lock.
  virtual void finishStateRestore(const std::map<juce::String, float>& mpeSnapshot) = 0;
  // A host's program change: the preset browser loads that user preset, so
  // it shows it.
  virtual void loadUserPresetByProgramIndex(int index) = 0;
};
