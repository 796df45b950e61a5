#pragma once

#include "VeskoButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AutomationManager;
class EditorServices;
class PluginProcessor;

// The recorder strip in the header: play (automation playback, bound to
// "Global Autom Active"), record (arm) and clear (delete the latest or all
// recordings). Every automatable widget starts and stops the recording of
// its parameter here.
class AutomationComponent : public juce::Component, public juce::Button::Listener {
 public:
  AutomationComponent(PluginProcessor& processor, EditorServices& editor);
  ~AutomationComponent() override;

  void resized() override;
  void buttonClicked(juce::Button*) override;

  void startRecordingParameter(const juce::String& parameterID);
  void stopRecordingParameter(const juce::String& parameterID);

  // The arm lives in the processor and outlives the editor: a new editor
  // shows it on the button, the header and every recording widget.
  void showProcessorArm();
  // The play button took its state from its parameter before this strip
  // listened to it: the header's playhead learns it here.
  void showPlayback();

  // The answer of the clear dialog: 0 cancel, 1 delete all, 2 delete last.
  void handleClearChoice(int choice);

  AutomationManager* automationManager;
  EditorServices& editor;
  PluginProcessor& processor;
  std::unique_ptr<VeskoButton> playButton;
  std::unique_ptr<VeskoButton> recordButton;
  std::unique_ptr<VeskoButton> clearButton;

 private:
  int laneIndexOf(const juce::String& parameterID) const;
};
