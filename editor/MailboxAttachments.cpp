/*
 * Binds a slider or button to a ranged parameter. Each attachment owns a MailboxParameterLink
 * whose show callback sets the widget with ignoreCallbacks raised, so the widget's own listener
 * callback does not write the shown value back. The link shows a change at once when it happens on
 * the thread that built it, and otherwise only when the mailbox hands it over. Widget edits go
 * back through the link as plain values, converted to the parameter's 0 to 1 scale.
 */
#include "MailboxAttachments.h"

// Must run on the message thread, because the constructing thread is kept as the one whose changes
// show at once. With a null mailbox, only those direct changes ever show.
MailboxParameterLink::MailboxParameterLink(ParameterMailbox* mailbox, juce::RangedAudioParameter& p,
                                           std::function<void(float)> showValue)
    : parameter(p), show(std::move(showValue)), messageThread(juce::Thread::getCurrentThreadId()) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  if (mailbox != nullptr) subscription = mailbox->subscribe(parameter.paramID, [this](float plain) { show(plain); });
  parameter.addListener(this);
}

MailboxParameterLink::~MailboxParameterLink() { parameter.removeListener(this); }

// Takes the plain value from the parameter's own mapping, so for a linear 0 to 100 range a stored
// 0.25 shows as 25.
void MailboxParameterLink::showCurrent() { show(parameter.convertFrom0to1(parameter.getValue())); }

void MailboxParameterLink::parameterValueChanged(int, float normalised) {
  // Any other thread only leaves its change to the mailbox.
  if (juce::Thread::getCurrentThreadId() == messageThread) show(parameter.convertFrom0to1(normalised));
}

void MailboxParameterLink::setAsPartOfGesture(float plain) {
  const float normalised = parameter.convertTo0to1(plain);
  // The comparison is an exact float match, so an unchanged value sends nothing to the host.
  if (parameter.getValue() != normalised) parameter.setValueNotifyingHost(normalised);
}

void MailboxParameterLink::setAsCompleteGesture(float plain) {
  const float normalised = parameter.convertTo0to1(plain);
  // Returning before beginChangeGesture keeps an unchanged click from sending an empty gesture.
  if (parameter.getValue() == normalised) return;
  parameter.beginChangeGesture();
  parameter.setValueNotifyingHost(normalised);
  parameter.endChangeGesture();
}

// The header declares link after slider and ignoreCallbacks, so both are initialised before the
// link that captures this.
MailboxSliderAttachment::MailboxSliderAttachment(ParameterMailbox* mailbox, juce::RangedAudioParameter& p,
                                                 juce::Slider& s)
    : slider(s), link(mailbox, p, [this](float plain) {
        const juce::ScopedValueSetter<bool> guard(ignoreCallbacks, true);
        // Slider::setValue does nothing for the value it already shows.
        slider.setValue(plain, juce::sendNotificationSync);
      }) {
  slider.valueFromTextFunction = [&p](const juce::String& text) {
    return static_cast<double>(p.convertFrom0to1(p.getValueForText(text)));
  };
  slider.textFromValueFunction = [&p](double value) { return p.getText(p.convertTo0to1(static_cast<float>(value)), 0); };
  slider.setDoubleClickReturnValue(true, p.convertFrom0to1(p.getDefaultValue()));
  // The parameter's own mapping, with the slider's range ends.
  const auto range = p.getNormalisableRange();
  // Copies the parameter's range, conversion functions included, and swaps in the ends the slider
  // passes, so the slider maps through the parameter's own curve.
  auto withEnds = [range](double start, double end) {
    auto r = range;
    r.start = static_cast<float>(start);
    r.end = static_cast<float>(end);
    return r;
  };
  juce::NormalisableRange<double> mapped{
      static_cast<double>(range.start), static_cast<double>(range.end),
      [withEnds](double start, double end, double v) {
        return static_cast<double>(withEnds(start, end).convertFrom0to1(static_cast<float>(v)));
      },
      [withEnds](double start, double end, double v) {
        return static_cast<double>(withEnds(start, end).convertTo0to1(static_cast<float>(v)));
      },
      [withEnds](double start, double end, double v) {
        return static_cast<double>(withEnds(start, end).snapToLegalValue(static_cast<float>(v)));
      }};
  mapped.interval = static_cast<double>(range.interval);
  mapped.skew = static_cast<double>(range.skew);
  mapped.symmetricSkew = range.symmetricSkew;
  slider.setNormalisableRange(mapped);
  link.showCurrent();
  // The setValue inside showCurrent changes nothing when the slider already shows that value, so
  // valueChanged is called directly for the initial value.
  slider.valueChanged();
  slider.addListener(this);
}

MailboxSliderAttachment::~MailboxSliderAttachment() { slider.removeListener(this); }

void MailboxSliderAttachment::sliderValueChanged(juce::Slider*) {
  if (!ignoreCallbacks) link.setAsPartOfGesture(static_cast<float>(slider.getValue()));
}

MailboxButtonAttachment::MailboxButtonAttachment(ParameterMailbox* mailbox, juce::RangedAudioParameter& p,
                                                 juce::Button& b)
    : button(b), link(mailbox, p, [this](float plain) {
        const juce::ScopedValueSetter<bool> guard(ignoreCallbacks, true);
        // Any plain value of 0.5 or more shows as on: 1.0 is on, while 0.0 and 0.4 are off.
        button.setToggleState(plain >= 0.5f, juce::sendNotificationSync);
      }) {
  link.showCurrent();
  button.addListener(this);
}

MailboxButtonAttachment::~MailboxButtonAttachment() { button.removeListener(this); }

void MailboxButtonAttachment::buttonClicked(juce::Button*) {
  if (!ignoreCallbacks) link.setAsCompleteGesture(button.getToggleState() ? 1.0f : 0.0f);
}
