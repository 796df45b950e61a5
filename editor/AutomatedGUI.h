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

  virtual void setAutomationValue(float value) {
    automationValue = value;
    playbackValueArrived();
  }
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
  static constexpr int kPlaybackTickMs = 30;

  // The usual setAutomationPlaybackState: playback shows the lane's values
  // at the widget's timer; a stop is left to the timer's next tick. Only a
  // widget whose lane holds data ticks from the start (most lanes are empty:
  // ticking them all cost ~800 callbacks a second); any other starts at the
  // first value that arrives, as a lane recorded during playback does.
  // A widget whose timer never started shows its parameter still and needs
  // no stop tick.
  void switchPlayback(ShownTimer& timer, bool on) {
    playbackOn = on;
    playbackTimer = &timer;
    if (on) {
      stopPending = false;
      if (hasAutomationData) timer.startTimer(kPlaybackTickMs);
    } else {
      stopPending = true;
    }
  }

  // Implementers that override setAutomationValue call this. The first value
  // shows at once; the timer paces the ones after it.
  void playbackValueArrived() {
    if (!playbackOn || playbackTimer == nullptr || playbackTimer->isTimerRunning()) return;
    playbackTimer->startTimer(kPlaybackTickMs);
    if (playbackTimer->isTicking()) playbackTimer->timerCallback();
  }

  // Sets a parameter from a widget the way a host gesture would.
  static void writePlain(juce::RangedAudioParameter& target, float plain) {
    const float x = target.convertTo0to1(plain);
    target.setValue(x);
    target.sendValueChangedMessageToListeners(x);
  }

 private:
  ShownTimer* playbackTimer = nullptr;
};
