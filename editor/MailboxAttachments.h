#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterMailbox.h"

// A slider or button bound to a parameter the way JUCE's attachments bind
// them (range, text, default, gestures), except for how the widget learns of
// a change. JUCE's attachments post a message from whichever thread changed
// the parameter; under a storm of host automation that keeps the plug-in's
// message queue from ever emptying, and a Linux host, which runs that queue
// until it is empty, never gets its thread back. Here a change made on the
// message thread shows at once; one from any other thread arrives through
// the editor's mailbox, coalesced, at its tick.
class MailboxParameterLink : private juce::AudioProcessorParameter::Listener {
 public:
  MailboxParameterLink(ParameterMailbox* mailbox, juce::RangedAudioParameter& parameter,
                       std::function<void(float)> show);
  ~MailboxParameterLink() override;

  void showCurrent();
  // Plain values, written only when they differ from the parameter's.
  void setAsPartOfGesture(float plain);
  void setAsCompleteGesture(float plain);
  void beginGesture() { parameter.beginChangeGesture(); }
  void endGesture() { parameter.endChangeGesture(); }

 private:
  void parameterValueChanged(int, float normalised) override;
  void parameterGestureChanged(int, bool) override {}

  juce::RangedAudioParameter& parameter;
  const std::function<void(float)> show;
  const juce::Thread::ThreadID messageThread;
  ParameterMailbox::Subscription subscription;
};

class MailboxSliderAttachment : private juce::Slider::Listener {
 public:
  MailboxSliderAttachment(ParameterMailbox* mailbox, juce::RangedAudioParameter& parameter, juce::Slider& slider);
  ~MailboxSliderAttachment() override;

 private:
  void sliderValueChanged(juce::Slider*) override;
  void sliderDragStarted(juce::Slider*) override { link.beginGesture(); }
  void sliderDragEnded(juce::Slider*) override { link.endGesture(); }

  juce::Slider& slider;
  bool ignoreCallbacks = false;
  MailboxParameterLink link;
};

class MailboxButtonAttachment : private juce::Button::Listener {
 public:
  MailboxButtonAttachment(ParameterMailbox* mailbox, juce::RangedAudioParameter& parameter, juce::Button& button);
  ~MailboxButtonAttachment() override;

 private:
  void buttonClicked(juce::Button*) override;

  juce::Button& button;
  bool ignoreCallbacks = false;
  MailboxParameterLink link;
};
