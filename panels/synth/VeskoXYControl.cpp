#include "VeskoXYControl.h"

#include "editor/AutomationComponent.h"
#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"
#include "processor/PluginProcessor.h"

void VeskoXYDragger::paint(juce::Graphics& g) {
  g.setColour(colCompoWhite);
  g.fillEllipse(getLocalBounds().toFloat().reduced(1.0f));
}

VeskoXYControl::VeskoXYControl(PluginProcessor& p, PluginEditor& e, const juce::String& xID, const juce::String& yID,
                               juce::Colour colour)
    : processor(p), editor(e), accent(colour) {
  addAndMakeVisible(dragger);
  descriptionLabel.setColour(juce::Label::textColourId, colCompoWhite);
  descriptionLabel.setJustificationType(juce::Justification::topLeft);
  descriptionLabel.setInterceptsMouseClicks(false, false);
  addChildComponent(descriptionLabel);
  setXParameter(xID, {});
  setYParameter(yID, {});
}

VeskoXYControl::~VeskoXYControl() { stopTimer(); }

void VeskoXYControl::setXParameter(const juce::String& id, const juce::String& label) {
  xParameterID = id;
  xLabel = label;
  xParameter = processor.getValueTreeState().getParameter(id);
  parameter = xParameter;
  automationParameter = processor.getValueTreeState().getParameter("Aut-" + id);
  if (xParameter != nullptr && !dragger.dragging) dragger.xValue = xParameter->getValue();
  placeDragger();
  repaint();
}

void VeskoXYControl::setYParameter(const juce::String& id, const juce::String& label) {
  yParameterID = id;
  yLabel = label;
  yParameter = processor.getValueTreeState().getParameter(id);
  if (yParameter != nullptr && !dragger.dragging) dragger.yValue = yParameter->getValue();
  placeDragger();
  repaint();
}

void VeskoXYControl::setEngineName(const juce::String& text, juce::Colour colour) {
  caption = text;
  captionColour = colour;
  repaint();
}

void VeskoXYControl::setAutomationValue(float value) {
  automationValue = xParameter != nullptr ? xParameter->convertTo0to1(value) : value;
}

void VeskoXYControl::setAutomationPlaybackState(bool on) {
  playbackOn = on;
  if (on) {
    stopPending = false;
    startTimer(30);
  } else {
    stopPending = true;
  }
}

void VeskoXYControl::timerCallback() {
  if (!dragger.dragging) {
    dragger.xValue = automationValue;
    dragger.yValue = yPlaybackValue;
    placeDragger();
  }
  if (stopPending) {
    stopTimer();
    if (xParameter != nullptr) dragger.xValue = xParameter->getValue();
    if (yParameter != nullptr) dragger.yValue = yParameter->getValue();
    placeDragger();
  }
}

bool VeskoXYControl::checkAutomationData() {
  hasAutomationData = editor.laneHasData(xParameterID) || editor.laneHasData(yParameterID);
  repaint();
  return hasAutomationData;
}

void VeskoXYControl::updatePlayhead(float position) {
  playhead = position;
  if (playbackOn) repaint();
}

void VeskoXYControl::updateHost(bool starting) {
  auto* recorder = editor.recorder();
  if (recorder == nullptr) return;
  auto& m = processor.automationManager;
  if (starting) {
    m.groupRecording = true;
    m.groupOpen = false;
    recorder->startRecordingParameter(xParameterID);
    recorder->startRecordingParameter(yParameterID);
    m.groupRecording = false;
    m.groupOpen = false;
  } else {
    recorder->stopRecordingParameter(xParameterID);
    recorder->stopRecordingParameter(yParameterID);
  }
}

void VeskoXYControl::placeDragger() {
  const float w = dragger.relWidth, h = dragger.relHeight;
  dragger.setBoundsRelative((1.0f - w) * dragger.xValue, (1.0f - h) * (1.0f - dragger.yValue), w, h);
}

void VeskoXYControl::moveTo(juce::Point<float> position) {
  const float w = static_cast<float>(juce::jmax(1, getWidth())), h = static_cast<float>(juce::jmax(1, getHeight()));
  dragger.xValue = juce::jlimit(0.0f, 1.0f, position.x / w);
  dragger.yValue = juce::jlimit(0.0f, 1.0f, 1.0f - position.y / h);
  placeDragger();
  const bool toTwins = playbackOn && recordOn;
  auto write = [&](juce::RangedAudioParameter* own, const juce::String& id, float x) {
    auto* target = toTwins ? processor.getValueTreeState().getParameter("Aut-" + id) : own;
    if (target == nullptr) return;
    target->setValue(x);
    target->sendValueChangedMessageToListeners(x);
  };
  write(xParameter, xParameterID, dragger.xValue);
  write(yParameter, yParameterID, dragger.yValue);
}

void VeskoXYControl::mouseDown(const juce::MouseEvent& e) {
  if (editor.helpMode) return;
  mouseIsDown = true;
  dragger.dragging = true;
  updateHost(true);
  moveTo(e.position);
}

void VeskoXYControl::mouseDrag(const juce::MouseEvent& e) {
  if (mouseIsDown) moveTo(e.position);
}

void VeskoXYControl::mouseUp(const juce::MouseEvent&) {
  if (!mouseIsDown) return;
  mouseIsDown = false;
  dragger.dragging = false;
  updateHost(false);
  checkAutomationData();
}

void VeskoXYControl::paint(juce::Graphics& g) {
  const auto area = getLocalBounds().toFloat();
  const float r = 4.0f * editor.uiScale;
  g.setColour(colSliderdarkBG);
  g.fillRoundedRectangle(area, r);
  g.setColour(accent.withAlpha(0.35f));
  g.drawRoundedRectangle(area.reduced(1.0f), r, 1.5f);
  const auto font = editor.getRobotoMediumFont(13.0f * editor.uiScale);
  g.setFont(font);
  g.setColour(captionColour.isTransparent() ? colCompoWhite : captionColour);
  g.drawText(caption.toUpperCase(), area.reduced(8.0f * editor.uiScale), juce::Justification::topLeft, true);
  g.setColour(colTextGrey);
  g.drawText(xLabel.toUpperCase(), area.reduced(8.0f * editor.uiScale), juce::Justification::bottomRight, true);
  g.drawText(yLabel.toUpperCase(), area.reduced(8.0f * editor.uiScale), juce::Justification::bottomLeft, true);
  if (playbackOn) {
    g.setColour(colCompoWhite.withAlpha(0.5f));
    g.fillRect(area.getX() + playhead * area.getWidth(), area.getBottom() - 2.0f, 2.0f, 2.0f);
  }
  if (hasAutomationData) {
    g.setColour(colRed);
    g.fillEllipse(area.getRight() - 10.0f * editor.uiScale, area.getY() + 4.0f * editor.uiScale,
                  5.0f * editor.uiScale, 5.0f * editor.uiScale);
  }
}

void VeskoXYControl::resized() {
  descriptionLabel.setBounds(getLocalBounds().reduced(juce::roundToInt(8.0f * editor.uiScale)));
  descriptionLabel.setFont(editor.getRobotoRegularFont(12.0f * editor.uiScale));
  // A round handle of about 26 design pixels.
  if (getWidth() > 0 && getHeight() > 0) {
    dragger.relWidth = juce::jmin(0.5f, 26.0f * editor.uiScale / static_cast<float>(getWidth()));
    dragger.relHeight = juce::jmin(0.5f, 26.0f * editor.uiScale / static_cast<float>(getHeight()));
  }
  placeDragger();
}

VeskoXYModulation::VeskoXYModulation() {
  descriptionLabel.setColour(juce::Label::textColourId, colCompoWhite);
  descriptionLabel.setInterceptsMouseClicks(false, false);
  addChildComponent(descriptionLabel);
}

void VeskoXYModulation::paint(juce::Graphics& g) {
  g.setColour(colSliderdarkBG);
  g.fillRoundedRectangle(getLocalBounds().toFloat(), 4.0f);
}

void VeskoXYModulation::resized() { descriptionLabel.setBounds(getLocalBounds().reduced(6)); }
