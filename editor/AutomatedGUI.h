#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ShownTimer.h"

// What every widget that records and plays back its parameter offers the
// editor and the recorder strip. Implementers are also a juce::Component and
// a ShownTimer; one override each serves both bases for the timer and mouse
// callbacks.
class AutomatedGUI {
 public:
  virtual ~AutomatedGUI() = default;

  virtual void setAutomationValue(float value) { automationValue = value; }
  virtual void setAutomationPlaybackState(bool on) = 0;
  virtual void setAutomationRecordState(bool on) { recordOn = on; }
  virtual bool checkAutomationData() { return false; }
  virtual void timerCallback() = 0;
  virtual void mouseDown(const juce::MouseEvent&) = 0;
  virtual void mouseUp(const juce::MouseEvent&) = 0;

  bool hasAutomationData = false;
  juce::RangedAudioParameter* parameter = nullptr;
  juce::RangedAudioParameter* automationParameter = nullptr;
  bool stopPending = false;
  bool playbackOn = false;
  bool recordOn = false;
  float automationValue = 0.0f;
  float shownValue = 0.0f;
  bool mouseIsDown = false;
  bool recordingStarted = false;

  // The usual setAutomationPlaybackState: playback shows the lane's values
  // at the widget's timer; a stop is left to the timer's next tick.
  void switchPlayback(ShownTimer& timer, bool on) {
    playbackOn = on;
    if (on) {
      stopPending = false;
      timer.startTimer(30);
    } else {
      stopPending = true;
    }
  }

  // Sets a parameter from a widget the way a host gesture would.
  static void writePlain(juce::RangedAudioParameter& target, float plain) {
    const float x = target.convertTo0to1(plain);
    target.setValue(x);
    target.sendValueChangedMessageToListeners(x);
  }
};
