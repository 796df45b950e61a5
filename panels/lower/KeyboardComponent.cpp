/*
 * Builds the keyboard strip: pitch and mod wheels, pitch-bend range sliders behind a toggle on the
 * PITCH caption, octave buttons, the on-screen keyboard and a thin top-edge line. Button clicks
 * and slider events all come back to this component as their listener. The range toggle swaps the
 * pitch wheel for the two range sliders, the octave buttons shift the visible keys, and releasing
 * the pitch wheel starts a timer that eases it back to zero. A height under 100 hides the wheels
 * and fades out the range controls.
 */
#include "KeyboardComponent.h"

#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/ParameterIds.h"
#include "editor/VeskoAlert.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace {

// The spring-back tick interval in milliseconds, about 60 ticks per second.
constexpr int kSpringBackMs = 16;

// Makes a centred white caption that ignores the mouse; callers add it to the component
// themselves.
std::unique_ptr<juce::Label> caption(const juce::String& text) {
  auto label = std::make_unique<juce::Label>(juce::String(), text);
  label->setFont(juce::Font(14.0f));
  label->setJustificationType(juce::Justification::centred);
  label->setColour(juce::Label::textColourId, colCompoWhite);
  label->setInterceptsMouseClicks(false, false);
  return label;
}

// Holds the automation manager's lane lock during the scan and returns true at the first lane with
// recorded data; with no lanes it returns false.
bool anyLaneRecorded(PluginProcessor& p) {
  auto& m = p.automationManager;
  const juce::SpinLock::ScopedLockType lock(m.laneLock);
  for (const auto& lane : m.lanes)
    if (lane.hasData) return true;
  return false;
}

}  // namespace

void KeyboardTopEdge::paint(juce::Graphics& g) {
  const int w = getWidth();
  // A 1-pixel dark line along the top, then 2 pixels of half-transparent grey beneath it.
  g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xD9)));
  g.fillRect(0, 0, w, 1);
  g.setColour(colCompoGrey.withAlpha(static_cast<juce::uint8>(0x80)));
  g.fillRect(0, 1, w, 2);
}

KeyboardComponent::KeyboardComponent(juce::MidiKeyboardState& state, juce::KeyboardComponentBase::Orientation,
                                     PluginProcessor& p, EditorServices& e)
    : ShownTimer(static_cast<juce::Component&>(*this)),
      keyboard(state, p),
      processor(p),
      editor(e),
      keyboardState(state) {
  gradientBackground = std::make_unique<GradientComponent>(colSynthGradTop, colSynthGradBottom);
  gradientBackground->updateGradient(1.0f);
  addAndMakeVisible(*gradientBackground);

  // The range labels start empty; setPitchUpLabelText and setPitchDownLabelText fill them in
  // further down, once the sliders are set up.
  pitchDownLabel = caption({});
  pitchUpLabel = caption({});

  // Both wheels are vertical knobs bound to their parameter ids. This component listens to them so
  // that a drag end can start the spring-back or the mod check.
  auto wheel = [&](const char* id, const char* name, const char* help) {
    auto knob = std::make_unique<VeskoKnob>(id, name, p, e, help, juce::Slider::LinearVertical);
    knob->outlineColour = colCompoWhite;
    knob->setColour(juce::Slider::rotarySliderOutlineColourId, colCompoWhite);
    knob->addListener(this);
    addAndMakeVisible(*knob);
    return knob;
  };
  pitchWheel = wheel(pid::KeybPitchBend, "Pitch",
                     "Pitchbend: Tap on Pitch, to change the range for pitching up and down.");
  modLabel = caption("MOD");
  addAndMakeVisible(*modLabel);
  modWheel = wheel(pid::KeybModWheel, "Mod",
                   "Modwheel, acts differently than usual: Sets how much of the Modulation you recorded plays back. "
                   "1: full modulation, 0: zero modulation");

  auto rangeSlider = [&](juce::Slider& slider, const char* id, std::unique_ptr<MailboxSliderAttachment>& attachment) {
    // The range sliders run from 0 to 12 in whole steps, and their values appear as signed text in
    // the labels.
    slider.setRange(0.0, 12.0, 1.0);
    slider.setSliderStyle(juce::Slider::LinearVertical);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour(juce::Slider::rotarySliderOutlineColourId, colCompoWhite);
    slider.addListener(this);
    // The attachment is made only when the parameter id exists in the state; otherwise the slider
    // still moves but drives nothing.
    if (auto* parameter = p.getValueTreeState().getParameter(id))
      attachment = std::make_unique<MailboxSliderAttachment>(e.parameterMailbox(), *parameter, slider);
    addAndMakeVisible(slider);
  };
  rangeSlider(pitchUpSlider, pid::KeybPitchBendRangeUp, pitchUpAttachment);
  rangeSlider(pitchDownSlider, pid::KeybPitchBendRangeDown, pitchDownAttachment);
  for (auto* range : {&pitchUpSlider, &pitchDownSlider})
    HelpText::setHelpText(*range, "Pitch bend range in semitones, up and down.");
  setPitchUpLabelText();
  setPitchDownLabelText();

  pitchLabel = caption("PITCH");
  addAndMakeVisible(*pitchLabel);

  // The range button has transparent colours and no caption. resized places it over the PITCH
  // caption, so clicking the caption toggles the range view.
  pitchRangeButton = std::make_unique<VeskoButton>(juce::String(), e, juce::String(), true);
  pitchRangeButton->addListener(this);
  pitchRangeButton->filledBackground = true;
  pitchRangeButton->offColour = colCompoWhite.withAlpha(0.0f);
  pitchRangeButton->onColour = colCompoWhite.withAlpha(0.0f);
  addAndMakeVisible(*pitchRangeButton);
  addAndMakeVisible(*pitchDownLabel);
  addAndMakeVisible(*pitchUpLabel);

  // A local static, initialised once on the first construction.
  static const juce::Colour roundBGcol = colCompoDarkDarkGrey;
  octaveBackground = std::make_unique<RoundedRectangleComponent>(roundBGcol, 1.4f * 2.0f * e.scale());
  addAndMakeVisible(*octaveBackground);

  auto octaveButton = [&](const char* text, const char* help, const char* glyph, int shape, juce::Colour colour) {
    auto b = std::make_unique<VeskoButton>(text, e, help, false);
    b->setButtonIconText(glyph, VeskoButton::IconRegular, 30);
    b->backgroundShape = shape;
    b->filledBackground = true;
    b->addListener(this);
    addAndMakeVisible(*b);
    b->offColour = colour;
    return b;
  };
  octaveDownButton = octaveButton("-", "Keyboard one octave down", "\xe2\x88\x92", 1, colCompoGrey);  // U+2212
  octaveUpButton = octaveButton("+", "Keyboard one octave up", "+", 2, colCompoLightGrey);
  octaveUpButton->onColour = colCompoLightGrey;

  addAndMakeVisible(keyboard);
  topEdge = std::make_unique<KeyboardTopEdge>();
  addAndMakeVisible(*topEdge);

  keyboard.setColour(CustomJuceMidiKeyboard::hoverOverlayColourId, colSynth.withAlpha(static_cast<juce::uint8>(0x80)));
  keyboard.setColour(CustomJuceMidiKeyboard::downOverlayColourId, colSynth);
  keyboard.setInterceptsMouseClicks(true, false);
  keyboard.setWantsKeyboardFocus(true);
  // The keyboard can scroll over notes 24 to 96 and starts with note 48 as its lowest key.
  keyboard.setAvailableRange(24, 96);
  keyboard.setLowestVisibleKey(48);

  // Arrives after the editor's first layout (which shows from note 36).
  octaveUpButton->triggerClick();
  // Applies the range button's current toggle state now, so the wheel and the range sliders start
  // with matching visibility.
  buttonClicked(pitchRangeButton.get());
}

KeyboardComponent::~KeyboardComponent() {
  // Stops the timer first so that no spring-back tick runs during teardown, then detaches from the
  // four sliders it listened to.
  stopTimer();
  for (auto* s : {static_cast<juce::Slider*>(pitchWheel.get()), static_cast<juce::Slider*>(modWheel.get()),
                  &pitchUpSlider, &pitchDownSlider})
    s->removeListener(this);
}

void KeyboardComponent::paint(juce::Graphics& g) { g.fillAll(colDarkBG); }

void KeyboardComponent::resized() {
  const int W = getWidth(), H = getHeight();
  const float s = editor.scale();
  // Heights under 100 count as short: the wheels are hidden, the captions and range controls go to
  // alpha 0, and the octave buttons move up. E.g. H=80 gives the buttons y=27 and height 25, while
  // H=120 gives y=96 and height 19.
  const bool tall = H >= 100;
  const float w = static_cast<float>(W), h = static_cast<float>(H);
  repaint();
  gradientBackground->setBounds(0, 0, W, H);
  gradientBackground->updateGradient(1.0f);
  pitchLabel->setFont(editor.getRobotoMediumFont(12.0f * s));
  modLabel->setFont(editor.getRobotoMediumFont(12.0f * s));
  pitchDownLabel->setFont(editor.getRobotoMediumFont(11.0f * s - 1.0f));
  pitchUpLabel->setFont(editor.getRobotoMediumFont(11.0f * s - 1.0f));

  const int ox = static_cast<int>(0.02f * w), ow = static_cast<int>(0.05f * w);
  const int oy = tall ? static_cast<int>(0.8f * h) : static_cast<int>(0.34f * h);
  const int oh = tall ? static_cast<int>(0.16f * h) : static_cast<int>(0.32f * h);
  octaveDownButton->setBounds(ox, oy, ow, oh);
  // The up button starts one pixel right of the down button, and the backdrop spans both.
  octaveUpButton->setBounds(octaveDownButton->getRight() + 1, oy, ow, oh);
  octaveBackground->setBounds(ox, oy, octaveUpButton->getRight() - ox, oh);

  const bool rangeShown = pitchRangeButton->getToggleState();
  pitchWheel->setBoundsRelative(0.021f, 0.115f, 0.042f, 0.69f);
  // In the tall layout the pitch wheel shows only while the range view is off; the range sliders
  // keep their own visibility and rely on alpha in the short layout.
  pitchWheel->setVisible(tall && !rangeShown);
  modWheel->setBoundsRelative(0.077f, 0.115f, 0.042f, 0.69f);
  modWheel->setVisible(tall);
  const int captionY = juce::roundToInt(0.039f * h), captionH = juce::roundToInt(0.115f * h);
  pitchLabel->setBounds(pitchWheel->getX(), captionY, pitchWheel->getWidth(), captionH);
  modLabel->setBounds(modWheel->getX(), captionY, modWheel->getWidth(), captionH);
  const float opaque = tall ? 1.0f : 0.0f;
  pitchLabel->setAlpha(opaque);
  modLabel->setAlpha(opaque);
  pitchDownSlider.setBoundsRelative(0.02f, 0.115f, 0.025f, 0.69f);
  pitchUpSlider.setBoundsRelative(0.045f, 0.115f, 0.025f, 0.69f);
  const float hw = 0.18f * static_cast<float>(pitchWheel->getHeight());
  // The value labels sit just above the wheel's bottom: the bottom minus 18% of the wheel's height
  // minus 11 scaled pixels.
  const int labelY = static_cast<int>(static_cast<float>(pitchWheel->getBottom()) - hw - 11.0f * s);
  pitchDownLabel->setBounds(pitchDownSlider.getX(), labelY, pitchDownSlider.getWidth(), static_cast<int>(hw));
  pitchUpLabel->setBounds(pitchUpSlider.getX(), labelY, pitchDownSlider.getWidth() + 1, static_cast<int>(hw));
  for (juce::Component* c : {static_cast<juce::Component*>(&pitchDownSlider), static_cast<juce::Component*>(&pitchUpSlider),
                             static_cast<juce::Component*>(pitchDownLabel.get()),
                             static_cast<juce::Component*>(pitchUpLabel.get())})
    c->setAlpha(opaque);
  pitchRangeButton->setBounds(pitchLabel->getBounds());
  pitchRangeButton->setVisible(tall);

  // The keyboard takes the right 86% at full height; the 4-pixel top edge is then raised above it.
  keyboard.setBounds(static_cast<int>(0.14f * w), 0, static_cast<int>(0.86f * w), H);
  topEdge->setBounds(0, 0, W, 4);
  topEdge->toFront(false);

  // A 1-pixel scroll button with transparent colours keeps the scroll arrows out of sight.
  keyboard.setScrollButtonWidth(1);
  keyboard.setColour(juce::KeyboardComponentBase::upDownButtonBackgroundColourId, juce::Colours::transparentBlack);
  keyboard.setColour(juce::KeyboardComponentBase::upDownButtonArrowColourId, juce::Colours::transparentBlack);
  keyboard.setColour(CustomJuceMidiKeyboard::blackKeyColourId, colDarkBG);
}

void KeyboardComponent::buttonClicked(juce::Button* b) {
  if (b == pitchRangeButton.get()) {
    // With range on, the pitch wheel is hidden and both range sliders and their labels are shown;
    // with range off, the reverse.
    const bool on = b->getToggleState();
    pitchWheel->setVisible(!on);
    for (juce::Component* c : {static_cast<juce::Component*>(&pitchUpSlider), static_cast<juce::Component*>(&pitchDownSlider),
                               static_cast<juce::Component*>(pitchDownLabel.get()),
                               static_cast<juce::Component*>(pitchUpLabel.get())})
      c->setVisible(on);
  } else if (b == octaveDownButton.get()) {
    moveOctave(false);
  } else if (b == octaveUpButton.get()) {
    moveOctave(true);
  }
}

void KeyboardComponent::moveOctave(bool up) {
  // Moves by 12 keys. Up acts only while the lowest key is 60 or below, so from 48 it reaches 60,
  // then 72, and then stops; down always asks for 12 keys lower.
  const int k = keyboard.getLowestVisibleKey();
  if (!up)
    keyboard.setLowestVisibleKey(k - 12);
  else if (k <= 60)
    keyboard.setLowestVisibleKey(k + 12);
}

void KeyboardComponent::sliderValueChanged(juce::Slider* s) {
  if (s == &pitchUpSlider) setPitchUpLabelText();
  if (s == &pitchDownSlider) setPitchDownLabelText();
}

void KeyboardComponent::setPitchUpLabelText() {
  // Shows whole semitones with a sign: 5 shows "+5", and 0 shows "0" with no sign.
  auto text = juce::String(juce::roundToInt(pitchUpSlider.getValue()));
  if (text != "0") text = "+" + text;
  pitchUpLabel->setText(text, juce::dontSendNotification);
}

void KeyboardComponent::setPitchDownLabelText() {
  // Works the same way for the down range, with a minus sign: 7 shows "-7".
  auto text = juce::String(juce::roundToInt(pitchDownSlider.getValue()));
  if (text != "0") text = "-" + text;
  pitchDownLabel->setText(text, juce::dontSendNotification);
}

void KeyboardComponent::sliderDragEnded(juce::Slider* s) {
  if (s == pitchWheel.get()) {
    // Releasing the pitch wheel starts the spring-back timer, and the flag records that the timer
    // is running.
    isSpringingBack = true;
    startTimer(kSpringBackMs);
  } else if (s == modWheel.get()) {
    // When the mod wheel is released at exactly 0 and no lane is recorded, a dialog explains why
    // the wheel has no effect. The flag is never cleared here, so the dialog shows at most once
    // per component.
    if (modWheel->getValue() == 0.0 && !modAlertShown && !anyLaneRecorded(processor)) {
      modAlertShown = true;
      VeskoAlert::showInfoDialog(*this, "Mod Error",
                                 "You have to record some Modulation, before the Modwheel can have any effect.");
    }
  }
}

void KeyboardComponent::hidden() {
  // When the keyboard is hidden, the pitch wheel snaps to 0 and any spring-back stops.
  pitchWheel->setValue(0.0, juce::sendNotificationAsync);
  isSpringingBack = false;
  stopTimer();
}

void KeyboardComponent::timerCallback() {
  // Each tick scales the wheel by 0.6 until its magnitude is 1 or less, then sets it to 0 and
  // stops. From 10 it goes 6, 3.6, 2.16, 1.296, 0.78, then 0 on the sixth tick, about 96 ms in
  // all.
  const double v = pitchWheel->getValue();
  if (std::abs(v) > 1.0) {
    pitchWheel->setValue(v * 0.6, juce::sendNotificationAsync);
  } else {
    pitchWheel->setValue(0.0, juce::sendNotificationAsync);
    isSpringingBack = false;
    stopTimer();
  }
}
