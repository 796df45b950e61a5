/*
 * Builds the header's recorder strip of three buttons and routes their clicks. Play is bound to a
 * parameter, record flips the arm flag held by the automation manager, and clear opens a three-way
 * dialog whose answer comes back through handleClearChoice. Widgets name a parameter ID, which
 * becomes a lane by the parameter's index. Arm and playback are shown through EditorServices, so
 * the header and every recording widget follow the same state.
 */
#include "ParameterIds.h"
#include "AutomationComponent.h"

#include "EditorBinaryData.h"
#include "EditorServices.h"
#include "VeskoAlert.h"
#include "editor/ColourPalette.h"
#include "processor/PluginProcessor.h"

AutomationComponent::AutomationComponent(PluginProcessor& p, EditorServices& e)
    : automationManager(&p.automationManager), editor(e), processor(p) {
  // Play is tied to pid::GlobalAutomActive, so its toggle state follows that parameter rather than
  // anything kept in this strip.
  playButton = std::make_unique<VeskoButton>(EditorData::ArrowRechts_svg, static_cast<size_t>(EditorData::ArrowRechts_svgSize),
                                             p, e, "Enable Modulation, to play and record GUI Modulations.", 0.3f,
                                             true, juce::Colour(0xFF00FF9B), pid::GlobalAutomActive);
  playButton->offColour = colHeaderButtonGrey;
  playButton->onColour = colPlayBtn;
  playButton->textColour = juce::Colour(0xFF00FF9B);
  playButton->filledBackground = true;
  playButton->backgroundShape = 1;

  // Record has no parameter of its own; its toggle only mirrors recordArmed, set in
  // showProcessorArm.
  recordButton = std::make_unique<VeskoButton>(
      "record", e,
      "Record Modulation of 1, 2 or 4 bars length with simply moving a knob/slider or the XY pad. If Record is "
      "disabled, GUI changes will delete recorded Modulations.",
      true);
  recordButton->setButtonIconText("\xee\x81\xa1", VeskoButton::MaterialIcons, 22);  // U+E061, a filled circle
  recordButton->offColour = colHeaderButtonGrey;
  recordButton->onColour = colRecBtn;
  recordButton->textColour = colRed;
  recordButton->filledBackground = true;
  recordButton->backgroundShape = 4;

  clearButton = std::make_unique<VeskoButton>(EditorData::Delete_svg, static_cast<size_t>(EditorData::Delete_svgSize), p,
                                              e,
      "Deletes recorded Modulations: asks whether to Delete Last (the most recent recording) or Delete All.",
      0.3f, false, colCompoWhite, "");
  clearButton->offColour = colHeaderButtonGrey;
  clearButton->textColour = colCompoWhite;
  clearButton->activeTextColour = colCompoWhite;
  clearButton->filledBackground = true;
  clearButton->backgroundShape = 2;

  // All three buttons report to this one listener, and buttonClicked tells them apart by pointer.
  for (auto* b : {playButton.get(), recordButton.get(), clearButton.get()}) {
    addAndMakeVisible(*b);
    b->addListener(this);
    b->setWantsKeyboardFocus(false);
  }
}

AutomationComponent::~AutomationComponent() {
  clearButton.reset();
  recordButton.reset();
  playButton.reset();
}

void AutomationComponent::resized() {
  const int w = getWidth(), h = getHeight();
  // Each button gets a third less the gap, and clear takes whatever is left up to the right edge.
  // Example: width 301 and gap 4 give a third of 100.33, play and record 96 wide at 0 and 100, and
  // clear at 200 with width 101.
  const auto third = static_cast<float>(static_cast<double>(w) / 3.0);
  const int bw = static_cast<int>(third - static_cast<float>(editor.segmentGap()));
  playButton->setBounds(0, 0, bw, h);
  recordButton->setBounds(static_cast<int>(third), 0, bw, h);
  const int x = static_cast<int>(2.0f * third);
  clearButton->setBounds(x, 0, w - x, h);
  for (auto* b : {playButton.get(), recordButton.get(), clearButton.get()}) b->repaint();
}

void AutomationComponent::showProcessorArm() {
  const bool armed = automationManager->recordArmed.load();
  recordButton->setToggleState(armed, juce::dontSendNotification);
  editor.showRecordArm(armed);
}

void AutomationComponent::showPlayback() { editor.showPlayback(playButton->getToggleState()); }

void AutomationComponent::buttonClicked(juce::Button* button) {
  // Stopped, the loop position no longer moves: the playhead learns it here.
  if (button == playButton.get()) showPlayback();
  if (button == recordButton.get()) {
    // The new arm is the stored one flipped, written back before anything is shown.
    const bool armed = !automationManager->recordArmed.load();
    automationManager->recordArmed.exchange(armed);
    showProcessorArm();
    if (armed) {
      // Arming starts playback if it isn't shown yet; the synchronous notification runs
      // buttonClicked for play before this returns, so the playhead is updated at once.
      if (!editor.playbackShown()) playButton->setToggleState(true, juce::sendNotificationSync);
      // Arming also puts KeybModWheel at its top normalised value, 1.0, and tells its listeners
      // directly.
      if (auto* wheel = processor.getValueTreeState().getParameter(pid::KeybModWheel)) {
        wheel->setValue(1.0f);
        wheel->sendValueChangedMessageToListeners(1.0f);
      }
    }
  }
  if (button == clearButton.get()) {
    VeskoAlert::showThreeButtonDialog(*this, "Clear Automations", "Delete the most recent one or all recorded automation",
                                      "Cancel", "Delete All", "Delete Last",
                                      [safe = juce::Component::SafePointer<AutomationComponent>(this)](int choice) {
                                        if (auto* self = safe.getComponent()) self->handleClearChoice(choice);
                                      },
                                      0);
  }
}

void AutomationComponent::handleClearChoice(int choice) {
  // Choices follow the dialog's button order: 1 is "Delete All", 2 is "Delete Last", and 0
  // (Cancel) does nothing. Widgets are refreshed after a single deletion only when the manager
  // reports that one was removed.
  if (choice == 1) {
    automationManager->resetLanes();
    editor.onPresetChanged();
  } else if (choice == 2) {
    if (automationManager->deleteLastRecording()) editor.onPresetChanged();
  }
}

int AutomationComponent::laneIndexOf(const juce::String& parameterID) const {
  auto* parameter = processor.getValueTreeState().getParameter(parameterID);
  // An unknown ID gives -1, which is handed to the manager unchanged.
  return parameter != nullptr ? parameter->getParameterIndex() : -1;
}

void AutomationComponent::startRecordingParameter(const juce::String& parameterID) {
  // Only starting depends on the arm; stopping is always passed on, so a recording begun before
  // disarming still ends.
  if (!automationManager->recordArmed.load()) return;
  automationManager->startLaneRecording(laneIndexOf(parameterID), parameterID);
}

void AutomationComponent::stopRecordingParameter(const juce::String& parameterID) {
  automationManager->stopLaneRecording(laneIndexOf(parameterID));
}
