/*
 * Binds a knob to its parameter and its "Aut-" twin, both looked up in the value tree, and copies
 * the parameter's range and value into the slider. A drag, from mouseDown to mouseUp, opens one
 * recording span with the editor's recorder. While that span is open, each move goes to the twin
 * when playback and recording are both on, and to the parameter otherwise; mouseUp closes the
 * span. During playback the timer shows the values that arrive through setAutomationValue. A
 * pending stop ends the timer and restores the parameter's own value.
 */
#include "AutomatedKnob.h"

#include "AutomationComponent.h"
#include "EditorServices.h"
#include "processor/PluginProcessor.h"

AutomatedKnob::AutomatedKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& p,
                             EditorServices& e, const juce::String& help)
    : VeskoKnob(parameterID, label, p, e, help), ShownTimer(static_cast<juce::Component&>(*this)) {
  initializeAutomation();
}

AutomatedKnob::AutomatedKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& p,
                             EditorServices& e, const juce::String& help, juce::Slider::SliderStyle style)
    : VeskoKnob(parameterID, label, p, e, help, style), ShownTimer(static_cast<juce::Component&>(*this)) {
  initializeAutomation();
}

// Stopping the timer here keeps any later tick from reaching a knob whose members are already
// being destroyed.
AutomatedKnob::~AutomatedKnob() { stopTimer(); }

// The knob's own initialize ran in its constructor (virtual calls there reach
// only the knob), so the automation part follows here.
void AutomatedKnob::initialize() { VeskoKnob::initialize(); }

void AutomatedKnob::initializeAutomation() {
  auto& tree = processor.getValueTreeState();
  parameter = tree.getParameter(paramID);
  automationParameter = tree.getParameter("Aut-" + paramID);
  if (parameter != nullptr) {
    const auto range = parameter->getNormalisableRange();
    setRange(range.start, range.end, range.interval);
    // dontSendNotification keeps this first value out of sliderValueChanged, so setting up the
    // knob records nothing.
    setValue(parameter->convertFrom0to1(parameter->getValue()), juce::dontSendNotification);
  }
  checkAutomationData();
}

void AutomatedKnob::mouseDown(const juce::MouseEvent& e) {
  VeskoKnob::mouseDown(e);
  mouseIsDown = true;
}

void AutomatedKnob::mouseUp(const juce::MouseEvent& e) {
  VeskoKnob::mouseUp(e);
  mouseIsDown = false;
  recordingStarted = false;
  if (auto* recorder = editor.recorder()) recorder->stopRecordingParameter(paramID);
}

void AutomatedKnob::sliderValueChanged(juce::Slider* s) {
  if (mouseIsDown) {
    if (!recordingStarted) {
      if (auto* recorder = editor.recorder()) recorder->startRecordingParameter(paramID);
      recordingStarted = true;
      checkAutomationData();
    }
    const auto value = static_cast<float>(getValue());
    if (playbackOn && recordOn) {
      if (automationParameter != nullptr) writePlain(*automationParameter, value);
    } else {
      if (parameter != nullptr) writePlain(*parameter, value);
      checkAutomationData();
    }
  }
  VeskoKnob::sliderValueChanged(s);
}

void AutomatedKnob::setAutomationPlaybackState(bool on) {
  switchPlayback(*this, on);
}

void AutomatedKnob::timerCallback() {
  // The slider is set only when the value changed, which avoids a redundant update on every 30 ms
  // tick.
  if (automationValue != shownValue) {
    setValue(automationValue, juce::dontSendNotification);
    shownValue = automationValue;
  }
  if (stopPending) {
    stopTimer();
    // After a stop, the knob shows the parameter's live value again instead of the last value
    // played back.
    if (parameter != nullptr) setValue(parameter->convertFrom0to1(parameter->getValue()), juce::dontSendNotification);
  }
}

bool AutomatedKnob::checkAutomationData() {
  hasAutomationData = editor.laneHasData(paramID);
  getProperties().set("isAutomated", hasAutomationData);
  if (isShowing()) repaint();
  return hasAutomationData;
}
