/*
 * Implements a knob bound to one parameter through a MailboxSliderAttachment taken from the
 * editor's parameter mailbox. While the mouse holds it, its name label shows the value; in
 * external-value mode the value goes to a label owned by the panel instead. Value changes and
 * presses fan out to VeskoKnobListeners, and a listener may be removed while they are being
 * called. The drag sensitivity is recomputed from the height on every resize. In help mode a press
 * shows the help text and does not move the value.
 */
#include "ParameterIds.h"
#include "VeskoKnob.h"

#include "EditorServices.h"
#include "PixelAlignedImage.h"
#include "editor/ColourPalette.h"
#include "processor/PluginProcessor.h"

#include <algorithm>

namespace {
// The BPM parameter gets its own decimal and drag-sensitivity rules.
const juce::String kBpmID{pid::GlobalStandaloneBPM};

// A knob inside a disabled panel counts as disabled even when it is enabled itself.
bool enabledWithParents(const juce::Component& c) {
  for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    if (!p->isEnabled()) return false;
  return true;
}
}  // namespace

VeskoKnob::VeskoKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& p, EditorServices& e,
                     const juce::String& help)
    : processor(p), editor(e), paramID(parameterID), labelText(label), tooltip(help) {
  setSliderStyle(juce::Slider::RotaryVerticalDrag);
  construct(true);
  initialize();
  addLabel(labelText);
}

VeskoKnob::VeskoKnob(const juce::String& parameterID, const juce::String& label, PluginProcessor& p, EditorServices& e,
                     const juce::String& help, juce::Slider::SliderStyle style)
    : processor(p), editor(e), paramID(parameterID), labelText(label), tooltip(help) {
  // Set before `initialize`, so value text goes to `externalValueLabel` and never to the name
  // label.
  externalValueMode = true;
  setSliderStyle(style);
  construct(false);
  initialize();
  // Vertical sliders get no name label; `resized` checks the label's parent to skip it.
  if (style != juce::Slider::LinearVertical) addLabel(labelText);
}

void VeskoKnob::construct(bool rotary) {
  setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  // Computed once, at construction.
  decimals = decimalsFor(processor.getValueTreeState().getParameter(paramID), paramID, rotary);
}

// An int parameter gives 0; a float with interval 0.5 gives 1, and one with interval 0.01 or a
// continuous range (interval 0) gives 2. Other types, or a null parameter, give 2. With `bpmRule`,
// the BPM parameter always gives 1.
int VeskoKnob::decimalsFor(const juce::RangedAudioParameter* parameter, const juce::String& parameterID,
                           bool bpmRule) {
  int d = 2;
  if (dynamic_cast<const juce::AudioParameterInt*>(parameter) != nullptr)
    d = 0;
  else if (auto* f = dynamic_cast<const juce::AudioParameterFloat*>(parameter))
    d = f->range.interval >= 0.1f ? 1 : 2;
  if (bpmRule && parameterID == kBpmID) d = 1;
  return d;
}

VeskoKnob::~VeskoKnob() {
  // Closed mid-drag: the host would otherwise keep the parameter held.
  if (dragGestureOpen && attachment != nullptr)
    if (auto* parameter = processor.getValueTreeState().getParameter(paramID)) parameter->endChangeGesture();
  removeListener(this);
  onDoubleClick = nullptr;
  listeners.clear();
  attachment.reset();
}

void VeskoKnob::initialize() {
  fillColour = colSliderdarkBG;
  setColour(juce::Slider::rotarySliderFillColourId, fillColour);
  outlineColour = colSynth;
  setColour(juce::Slider::rotarySliderOutlineColourId, outlineColour);
  // Removing first lets `initialize` run again without registering the knob twice.
  removeListener(this);
  addListener(this);
  nameFontHeight = 15.0f;
  setWantsKeyboardFocus(false);
  PixelAlignedCache::attachTo(*this);
  // Any previous binding is dropped first; an unknown parameter ID leaves the knob with no
  // attachment at all.
  attachment.reset();
  if (auto* parameter = processor.getValueTreeState().getParameter(paramID))
    attachment = std::make_unique<MailboxSliderAttachment>(editor.parameterMailbox(), *parameter, *this);
}

void VeskoKnob::addLabel(const juce::String& text) {
  nameLabel.setText(shownName(text), juce::dontSendNotification);
  nameLabel.setVisible(true);
  addAndMakeVisible(nameLabel);
  nameLabel.setFont(juce::Font(juce::jlimit(0.1f, 10000.0f, nameFontHeight)));
  nameLabel.setJustificationType(juce::Justification::centred);
  // The name occupies the top 16.5 % of the knob; `resized` later sets this to 17 %.
  nameLabel.setBoundsRelative(0.0f, 0.0f, 1.0f, 0.165f);
  nameLabel.setColour(juce::Label::textColourId, colCompoWhite);
  nameLabel.setInterceptsMouseClicks(false, false);
}

void VeskoKnob::setNameLabel(const juce::String& text) {
  labelText = text;
  nameLabel.setText(shownName(text), juce::dontSendNotification);
}

void VeskoKnob::addVeskoKnobListener(VeskoKnobListener* l) {
  // Null pointers and listeners already registered are ignored.
  if (l != nullptr && std::find(listeners.begin(), listeners.end(), l) == listeners.end()) listeners.push_back(l);
}

void VeskoKnob::removeVeskoKnobListener(VeskoKnobListener* l) {
  auto it = std::find(listeners.begin(), listeners.end(), l);
  if (it == listeners.end()) return;
  if (notifying > 0)
    *it = nullptr;  // skipped by the running notification, dropped after it
  else
    listeners.erase(it);
}

// Uses an index loop that rereads the size, so a listener added during a call is called in the
// same pass. Removed entries become null, and only the outermost pass (the one bringing
// `notifying` back to 0) compacts them away, so nested notifications never see the vector shrink.
void VeskoKnob::callListeners(void (VeskoKnobListener::*method)(VeskoKnob*)) {
  ++notifying;
  for (size_t i = 0; i < listeners.size(); ++i)
    if (auto* l = listeners[i]) (l->*method)(this);
  if (--notifying == 0) listeners.erase(std::remove(listeners.begin(), listeners.end(), nullptr), listeners.end());
}

void VeskoKnob::sliderValueChanged(juce::Slider*) {
  // The external label is written only while the mouse is over or pressing the knob; changes
  // arriving otherwise leave its text alone.
  const bool idle = !isMouseButtonDown() && !isMouseOverOrDragging();
  // In choice mode the name label shows the choice name while held; an out-of-range index shows an
  // empty name, and no listener is called.
  if (showChoiceText) {
    juce::String text;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter(paramID))) {
      const int index = static_cast<int>(getValue());
      if (index >= 0 && index < choice->choices.size()) text = choice->choices[index];
    }
    if (mouseHeld) nameLabel.setText(shownName(text), juce::dontSendNotification);
    return;
  }
  // With 1 decimal, 3.14159 shows as "3.1"; with 0, 2.6 shows as "3".
  const juce::String text = decimals > 0 ? juce::String(getValue(), decimals) : juce::String(juce::roundToInt(getValue()));
  if (!externalValueMode && mouseHeld) nameLabel.setText(text, juce::dontSendNotification);
  if (externalValueMode && externalValueLabel != nullptr && isVisible() && !idle)
    externalValueLabel->setText(text, juce::dontSendNotification);
  callListeners(&VeskoKnobListener::veskoKnobValueChanged);
}

void VeskoKnob::mouseDown(const juce::MouseEvent& e) {
  // The press only explains: no drag starts and no listener hears of it.
  if (editor.inHelpMode()) {
    editor.showTooltip(this, tooltip);
    return;
  }
  callListeners(&VeskoKnobListener::veskoKnobMouseDown);
  // `mouseHeld` is set after the base press, and the value is shown at once, before any movement,
  // but only if the knob and all its parents are enabled.
  juce::Slider::mouseDown(e);
  mouseHeld = true;
  if (enabledWithParents(*this)) sliderValueChanged(this);
}

void VeskoKnob::mouseUp(const juce::MouseEvent& e) {
  juce::Slider::mouseUp(e);
  // Releasing brings back the name in place of the value.
  nameLabel.setText(shownName(labelText), juce::dontSendNotification);
  mouseHeld = false;
  callListeners(&VeskoKnobListener::veskoKnobMouseUp);
  if (externalValueMode && externalValueLabel != nullptr && isVisible())
    externalValueLabel->setText(shownName(labelText), juce::dontSendNotification);
}

void VeskoKnob::mouseDoubleClick(const juce::MouseEvent& e) {
  if (editor.inHelpMode()) return;  // the press explained; the value stays
  // A set callback replaces the slider's own double-click handling entirely.
  if (onDoubleClick) {
    onDoubleClick();
    return;
  }
  if (enabledWithParents(*this)) juce::Slider::mouseDoubleClick(e);
}

// An ordinary knob 40 px high gets 250, one 100 px high gets 500, and one 400 px high is capped at
// 1500. A BPM knob 60 px high gets 2000, one 72 px high gets 2016, and one 300 px high is capped
// at 8000.
int VeskoKnob::dragSensitivityFor(int h, bool bpmKnob) {
  if (bpmKnob) return h >= 72 ? std::min(28 * h, 8000) : 2000;
  return h >= 50 ? std::min(5 * h, 1500) : 250;
}

void VeskoKnob::resized() {
  juce::Slider::resized();
  setMouseDragSensitivity(dragSensitivityFor(getHeight(), paramID == kBpmID));
  if (nameLabel.getParentComponent() != this) return;  // vertical sliders show no name
  nameLabel.setColour(juce::Label::textColourId, colCompoWhite);
  // The name font follows the editor's scale; names kept in their own case use the smaller size.
  nameLabel.setFont(editor.getRobotoMediumFont((keepNameCase ? 12.32f : 14.0f) * editor.scale()));
  nameLabel.setBoundsRelative(0.0f, 0.0f, 1.0f, 0.17f);
  nameLabel.setText(shownName(labelText), juce::dontSendNotification);
}
