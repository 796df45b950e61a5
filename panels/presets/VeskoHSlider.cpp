/*
 * Wraps a hidden juce::Slider, bound to a plugin parameter through a mailbox attachment, as the
 * value model of a horizontal control that paints its own track and a bar running from the centre
 * to the value. Presses and drags map the pointer's x position straight to a proportion of the
 * range. Each drag sits inside one begin/end change gesture, and a double-click resets the value
 * to mid-range. A label above the track shows the value while the mouse is down or the value is
 * away from zero. In help mode a press shows the tooltip instead of editing.
 */
#include "VeskoHSlider.h"

#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "processor/PluginProcessor.h"

#include <cmath>

VeskoHSlider::VeskoHSlider(const juce::String& parameterID, const juce::String& name, PluginProcessor& p,
                           EditorServices& e, const juce::String& help)
    : processor(p),
      editor(e),
      paramID(parameterID),
      shortName(name),
      tooltip(help),
      barColour(colBlue),
      trackColour(colSliderdarkBG) {
  setWantsKeyboardFocus(false);
  slider.setSliderStyle(juce::Slider::LinearHorizontal);
  slider.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  slider.addListener(this);

  // The number of decimals comes from the parameter type: an int parameter gets 0, and a float
  // parameter with interval 1 gets 0, with 0.5 gets 1 and with 0.01 gets 2. A continuous float has
  // interval 0 and gets 2, as does any other parameter type.
  if (auto* param = parameter()) {
    if (dynamic_cast<juce::AudioParameterInt*>(param) != nullptr) {
      decimals = 0;
    } else if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(param)) {
      const float interval = f->range.interval;
      decimals = interval >= 1.0f ? 0 : interval >= 0.1f ? 1 : 2;
    }
  }
  // The attachment is made only when the parameter ID resolves; otherwise the slider is left
  // unbound.
  if (auto* param = parameter())
    attachment = std::make_unique<MailboxSliderAttachment>(editor.parameterMailbox(), *param, slider);

  valueLabel.setText(valueText(), juce::dontSendNotification);
  valueLabel.setJustificationType(juce::Justification::centred);
  valueLabel.setBorderSize(juce::BorderSize<int>(0));
  valueLabel.setColour(juce::Label::textColourId, colTextGrey);
  valueLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(valueLabel);
  showValueIfNeeded();
}

VeskoHSlider::~VeskoHSlider() {
  // Closed mid-drag: the host would otherwise keep the parameter held.
  if (isDragging)
    if (auto* param = parameter()) param->endChangeGesture();
  // The listener is removed first, so nothing fired while the attachment is torn down calls back
  // into this component.
  slider.removeListener(this);
  attachment.reset();
}

juce::RangedAudioParameter* VeskoHSlider::parameter() const { return processor.parameters.getParameter(paramID); }

juce::String VeskoHSlider::valueText() const {
  const double v = slider.getValue();
  // With decimals 2, a value of 0.456 reads "0.46". With decimals 0, a value of 2.6 is rounded and
  // reads "3".
  return decimals > 0 ? juce::String(v, decimals) : juce::String(juce::roundToInt(v));
}

void VeskoHSlider::showValueIfNeeded() {
  // Values within 0.0005 of zero count as zero, so the label hides at rest on zero unless the
  // mouse is held.
  valueLabel.setVisible(isMouseDown || std::abs(slider.getValue()) > 0.0005);
}

void VeskoHSlider::setBarColour(juce::Colour colour) {
  barColour = colour;
  repaint();
}

void VeskoHSlider::setTrackColour(juce::Colour colour) {
  trackColour = colour;
  repaint();
}

float VeskoHSlider::middleOfRange() const {
  return static_cast<float>((slider.getMinimum() + slider.getMaximum()) * 0.5);
}

void VeskoHSlider::setValueWithGesture(float value) {
  auto* param = parameter();
  if (param != nullptr) param->beginChangeGesture();
  // The notification is synchronous, so listeners see the new value before endChangeGesture closes
  // the bracket.
  slider.setValue(static_cast<double>(value), juce::sendNotificationSync);
  if (param != nullptr) param->endChangeGesture();
}

void VeskoHSlider::sliderValueChanged(juce::Slider*) {
  valueLabel.setText(valueText(), juce::dontSendNotification);
  showValueIfNeeded();
  repaint();
}

void VeskoHSlider::setValueFromPointer(float x) {
  const double w = getWidth();
  // This insets the track by 3 px on each side to match the inner track drawn in paint. At width
  // 106, x = 53 gives 50 / 100 = 0.5; x = 1 gives a negative value, which is clamped to 0.
  double p = (static_cast<double>(x) - 3.0) / juce::jmax(0.0, w - 6.0);
  // A slider too narrow for a track maps every pointer to the range start.
  if (!std::isfinite(p)) p = 0.0;
  p = juce::jlimit(0.0, 1.0, p);
  slider.setValue(slider.proportionOfLengthToValue(p), juce::sendNotificationSync);
}

void VeskoHSlider::mouseDown(const juce::MouseEvent& e) {
  // In help mode no gesture starts and isDragging stays false, so the following mouseUp only
  // clears isMouseDown.
  if (editor.inHelpMode()) {
    editor.showTooltip(this, tooltip);
    return;
  }
  // The gesture opens before the first value change so the host groups the whole drag; mouseUp
  // closes it only if isDragging is set.
  if (auto* param = parameter()) param->beginChangeGesture();
  isDragging = isMouseDown = true;
  valueLabel.setVisible(true);
  valueLabel.setText(valueText(), juce::dontSendNotification);
  setValueFromPointer(e.position.x);
}

void VeskoHSlider::mouseDrag(const juce::MouseEvent& e) {
  if (isDragging) setValueFromPointer(e.position.x);
}

void VeskoHSlider::mouseUp(const juce::MouseEvent&) {
  if (isDragging) {
    if (auto* param = parameter()) param->endChangeGesture();
    isDragging = false;
  }
  isMouseDown = false;
  showValueIfNeeded();
}

void VeskoHSlider::mouseDoubleClick(const juce::MouseEvent&) {
  if (editor.inHelpMode()) return;
  // For a range of -1 to 1 this sets 0; for 0 to 100 it sets 50.
  setValueWithGesture(middleOfRange());
}

void VeskoHSlider::paint(juce::Graphics& g) {
  const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
  // The track is at most 14 px tall, or half the component's height, and is centred vertically.
  // The dark outer shape is inset 2 px and the coloured inner track is inset 3 px across and 1 px
  // down.
  const float t = juce::jmin(14.0f, H / 2.0f);
  const float y0 = H / 2.0f - t / 2.0f;
  const float r = 0.35f * t;
  g.setColour(colCompoDarkDarkGrey);
  g.fillRoundedRectangle(2.0f, y0, W - 4.0f, t, r);

  const juce::Rectangle<float> inner(3.0f, y0 + 1.0f, juce::jmax(0.0f, W - 6.0f), juce::jmax(0.0f, t - 2.0f));
  g.setColour(trackColour);
  g.fillRoundedRectangle(inner, 0.7f * r);

  const float p = static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
  const float vx = inner.getX() + p * inner.getWidth();
  const float cx = inner.getX() + 0.5f * inner.getWidth();
  g.setColour(barColour);
  if (inner.getHeight() > 0.0f)
    g.fillRect(juce::Rectangle<float>(static_cast<float>(static_cast<int>(cx)), inner.getY(), 1.0f, inner.getHeight()));
  // The bar is drawn only when the value is more than half a pixel from the centre. It is clipped
  // to the inner rounded shape so its end at the track edge follows the corners, and it is always
  // opaque whatever the alpha of barColour.
  if (std::abs(vx - cx) > 0.5f) {
    juce::Graphics::ScopedSaveState state(g);
    juce::Path clip;
    clip.addRoundedRectangle(inner, 0.7f * r);
    g.reduceClipRegion(clip);
    g.setColour(barColour.withAlpha(static_cast<juce::uint8>(255)));
    g.fillRect(juce::Rectangle<float>(juce::jmin(vx, cx), inner.getY(), std::abs(vx - cx), inner.getHeight()));
  }
}

void VeskoHSlider::resized() {
  const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
  const float t = juce::jmin(14.0f, H / 2.0f);
  const float y0 = H / 2.0f - t / 2.0f;
  // The label takes a band of up to 20 px directly above the track. At H = 60: t = 14, y0 = 23,
  // top = 3 and height = 20. At H = 20: y0 = 5, so top = 0 and height = 5. A computed height of 0
  // falls back to 20.
  const int top = juce::jmax(0, static_cast<int>(y0 - 20.0f));
  const int height = static_cast<int>(y0) - top;
  valueLabel.setBounds(0, top, static_cast<int>(W), height > 0 ? height : 20);
  valueLabel.setFont(editor.getRobotoMediumFont(12.0f * editor.scale()));
}
