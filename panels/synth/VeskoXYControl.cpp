/*
 * Draws an XY pad whose round handle sets two bound parameters at once. A press on the handle
 * opens a host change gesture on both parameters, each move goes through updateHost, and the
 * release closes the gestures; a press anywhere else on the pad first centres the handle under the
 * mouse and then hands the press to it. The first move of a drag starts recording both lanes as
 * one group, and the release stops them. During playback the timer moves the handle to the lane
 * values, or to a parameter's own value where that axis has no lane. Parameter changes from the
 * mailbox also move the handle, but only while no gesture is open.
 */
#include "VeskoXYControl.h"

#include "EditorBinaryData.h"
#include "editor/AutomationComponent.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/HelpModeLayer.h"
#include "editor/VeskoButton.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace {
// The X parameter whose label shows the name of its current choice instead of the formatted value.
const juce::String kSyncedTime{"Delay SyncedTime"};
}  // namespace

// Only the size of bounds is used: the frame is always drawn from the origin. For example, with s
// = 1 on a 200x100 pad, the inner ground fills 193.4x93.4 at (3.3, 3.3).
void paintPadFrame(juce::Graphics& g, juce::Rectangle<int> bounds, float s) {
  const float W = static_cast<float>(bounds.getWidth()), H = static_cast<float>(bounds.getHeight());
  g.setColour(colCompoLightGrey);
  g.fillRoundedRectangle(0.0f, 0.0f, W, H, 2.2f * s);
  g.setColour(colXYbackground);
  g.fillRoundedRectangle(3.3f * s, 3.3f * s, W - 6.6f * s, H - 6.6f * s, 2.2f * s);
}

// ---------------------------------------------------------------------------
// Handle

VeskoXYDragger::VeskoXYDragger(VeskoXYControl& o) : owner(&o) { setOpaque(false); }

// X is the handle's left offset over its travel, W - w, and y is inverted so the top reads 1.
// Example: parent 200 wide, handle 30, x = 85 gives 85 / 170 = 0.5. The jmax(1.0, ...) keeps the
// division finite when the handle is as large as the pad.
void VeskoXYDragger::readPosition() {
  auto* parent = getParentComponent();
  if (parent == nullptr) return;
  const double W = parent->getWidth(), H = parent->getHeight();
  const double w = getWidth(), h = getHeight();
  normalisedX = static_cast<float>(juce::jmax(0.0, getX() / juce::jmax(1.0, W - w)));
  normalisedY = static_cast<float>(1.0 - getY() / juce::jmax(1.0, H - h));
}

// The help position is converted to pad coordinates. In help mode no gesture is opened, so the
// drag and release that follow return early.
void VeskoXYDragger::mouseDown(const juce::MouseEvent& e) {
  auto& pad = *owner;
  if (pad.editor.inHelpMode()) {
    HelpModeLayer::showHelp(pad.editor, pad, pad.getLocalPoint(this, e.getPosition()));
    return;
  }
  // A second press without a release closes the open gestures first, so begin and end calls stay
  // paired.
  if (gestureOpen) {
    if (pad.xParameter != nullptr) pad.xParameter->endChangeGesture();
    if (pad.yParameter != nullptr) pad.yParameter->endChangeGesture();
  }
  if (pad.xParameter != nullptr) pad.xParameter->beginChangeGesture();
  if (pad.yParameter != nullptr) pad.yParameter->beginChangeGesture();
  gestureOpen = true;
  // Stores the grab offset that dragComponent uses on each move.
  startDraggingComponent(this, e);
  readPosition();
  // dragBegin neither starts nor stops recording in updateHost: it only writes the values and the
  // labels.
  pad.updateHost(normalisedX, normalisedY, dragBegin);
  if (pad.animationLevel > 0) {
    pad.starHandler->centre = {static_cast<int>(static_cast<float>(getX()) + halfSize),
                               static_cast<int>(static_cast<float>(getY()) + halfSize)};
    pad.starHandler->startSparkling();
  }
}

void VeskoXYDragger::mouseDrag(const juce::MouseEvent& e) {
  auto& pad = *owner;
  if (!gestureOpen) return;  // no press of its own: help mode
  // The constrainer set up in resized keeps the handle wholly inside the pad.
  dragComponent(this, e, &constrainer);
  readPosition();
  pad.updateHost(normalisedX, normalisedY, dragMove);
  pad.starHandler->centre = {static_cast<int>(static_cast<float>(getX()) + halfSize),
                             static_cast<int>(static_cast<float>(getY()) + halfSize)};
}

// The gestures close before the final dragEnd report, which stops the lane recordings and puts the
// captions back on the labels.
void VeskoXYDragger::mouseUp(const juce::MouseEvent&) {
  auto& pad = *owner;
  if (!gestureOpen) return;
  if (pad.xParameter != nullptr) pad.xParameter->endChangeGesture();
  if (pad.yParameter != nullptr) pad.yParameter->endChangeGesture();
  gestureOpen = false;
  readPosition();
  pad.updateHost(normalisedX, normalisedY, dragEnd);
  pad.starHandler->sparkling = false;
  // Refreshes hasAutomationData now that the drag may have recorded a lane.
  pad.checkAutomationData();
}

// A translucent halo fills the whole handle, and a solid disc covers the middle 70%.
void VeskoXYDragger::paint(juce::Graphics& g) {
  const auto c = owner->colour;
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  g.setColour(c.withAlpha(static_cast<juce::uint8>(0x4C)));
  g.fillEllipse(0.0f, 0.0f, w, h);
  g.setOpacity(1.0f);
  g.setColour(c);
  g.fillEllipse(0.15f * w, 0.15f * h, 0.7f * w, 0.7f * h);
}

void VeskoXYDragger::resized() {
  // Passing the handle's own height and width for the top and left edges, and the pad's size for
  // the bottom and right, lets no part of the handle leave the pad.
  if (auto* parent = getParentComponent())
    constrainer.setMinimumOnscreenAmounts(getHeight(), getWidth(), parent->getHeight(), parent->getWidth());
  readPosition();
  // The handle is treated as round, so its size comes from the width alone.
  size = static_cast<float>(getWidth());
  halfSize = 0.5f * size;
}

// ---------------------------------------------------------------------------
// Start marker

void StartPositionComponent::paint(juce::Graphics& g) {
  // The arc starts at twelve o'clock and sweeps the share of the loop played since recording
  // began. A progress of 0.25 ends at three o'clock. The radius is reduced by half the stroke so
  // the stroke stays inside the 70% disc.
  const auto c = owner->colour;
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  g.setColour(c.withAlpha(static_cast<juce::uint8>(0x26)));
  g.fillEllipse(0.15f * w, 0.15f * h, 0.7f * w, 0.7f * h);
  const float t = 3.0f * owner->strokeScale;
  const float start = -juce::MathConstants<float>::halfPi;
  juce::Path arc;
  arc.addCentredArc(0.5f * w, 0.5f * h, 0.35f * w - t / 2.0f, 0.35f * h - t / 2.0f, 0.0f, start,
                    start + juce::MathConstants<float>::twoPi * owner->playheadProgress, true);
  g.setColour(c.withAlpha(static_cast<juce::uint8>(0xB2)));
  g.strokePath(arc, juce::PathStrokeType(t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// ---------------------------------------------------------------------------
// Pad

juce::String VeskoXYControl::helpTextAt(juce::Point<int>) const {
  // Help stays empty until both axes are bound.
  const bool bound = xParameter != nullptr && yParameter != nullptr;
  if (!bound) return {};
  return "X: " + xParaGUIName + ", Y: " + yParaGUIName +
         ". Drag the handle, or press anywhere on the pad, to set both.";
}

// Children are added in stacking order: stars, help text, axis labels, start marker, and the
// handle last, so it sits above everything except the always-on-top help text. None of the labels
// take clicks, so presses fall through to the pad.
VeskoXYControl::VeskoXYControl(PluginProcessor& p, EditorServices& e, juce::Colour c)
    : ShownTimer(static_cast<juce::Component&>(*this)), processor(p), editor(e), colour(c) {
  setEngineIcon(EditorData::m01_svg, static_cast<size_t>(EditorData::m01_svgSize));

  starHandler = std::make_unique<StarHandler>(colour);
  addAndMakeVisible(*starHandler);

  descriptionLabel.setText({}, juce::dontSendNotification);
  descriptionLabel.setFont(juce::Font(12.0f));
  descriptionLabel.setJustificationType(juce::Justification::topLeft);
  descriptionLabel.setColour(juce::Label::textColourId, colour.withAlpha(static_cast<juce::uint8>(0xCC)));
  descriptionLabel.setInterceptsMouseClicks(false, false);
  // Help explains the pad: it stays over the handle and everything else on it.
  descriptionLabel.setAlwaysOnTop(true);
  addChildComponent(descriptionLabel);

  yLabel.setText("Y ", juce::dontSendNotification);
  yLabel.setJustificationType(juce::Justification::topLeft);
  xLabel.setText("X ", juce::dontSendNotification);
  xLabel.setJustificationType(juce::Justification::bottomRight);
  for (auto* l : {&yLabel, &xLabel}) {
    l->setFont(juce::Font(12.0f));
    l->setColour(juce::Label::textColourId, colTextGrey);
    l->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*l);
  }
  engineLabel.setText("Engine", juce::dontSendNotification);
  engineLabel.setJustificationType(juce::Justification::topRight);
  engineLabel.setColour(juce::Label::textColourId, colour);
  engineLabel.setAlpha(1.0f);
  engineLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(engineLabel);

  startPositionComponent = std::make_unique<StartPositionComponent>(*this);
  addAndMakeVisible(*startPositionComponent);
  dragger = std::make_unique<VeskoXYDragger>(*this);
  addAndMakeVisible(*dragger);
}

// The subscriptions are dropped while the pad is still whole, because their callbacks capture
// this.
VeskoXYControl::~VeskoXYControl() {
  // Closed mid-drag: the host would otherwise keep both axes held.
  if (dragger != nullptr && dragger->gestureOpen) {
    if (xParameter != nullptr) xParameter->endChangeGesture();
    if (yParameter != nullptr) yParameter->endChangeGesture();
    dragger->gestureOpen = false;
  }
  xSubscription.reset();
  ySubscription.reset();
  stopTimer();
}

// Returns an empty subscription when the editor has no mailbox. The callback carries the id so
// that parameterChanged can tell the axes apart.
ParameterMailbox::Subscription VeskoXYControl::subscribe(const juce::String& id) {
  if (editor.parameterMailbox() == nullptr) return {};
  // The mailbox calls back on the message thread only.
  return editor.parameterMailbox()->subscribe(id, [this, id](float value) { parameterChanged(id, value); });
}

// X also becomes the pad's main automated parameter, with its "Aut-" twin. The title and label
// change only if the id exists in the tree, but the subscription is made in either case.
void VeskoXYControl::setXParameter(const juce::String& id, const juce::String& caption) {
  xParaName = id;
  xParameter = processor.getValueTreeState().getParameter(id);
  parameter = xParameter;
  automationParameter = processor.getValueTreeState().getParameter("Aut-" + id);
  xParaGUIName = caption;
  if (xParameter != nullptr) {
    xParameterTitle = xParameter->getName(1024);
    xLabel.setText(caption.toUpperCase(), juce::dontSendNotification);
  }
  xSubscription = subscribe(id);
}

// Y is bound like X but gets no main-parameter or twin fields of its own.
void VeskoXYControl::setYParameter(const juce::String& id, const juce::String& caption) {
  yParaName = id;
  yParameter = processor.getValueTreeState().getParameter(id);
  yParaGUIName = caption;
  if (yParameter != nullptr) {
    yParameterTitle = yParameter->getName(1024);
    yLabel.setText(caption.toUpperCase(), juce::dontSendNotification);
  }
  ySubscription = subscribe(id);
}

void VeskoXYControl::placeDragger(float x, float y) {
  auto& d = *dragger;
  d.setBoundsRelative(x * (1.0f - d.relativeWidth), (1.0f - y) * (1.0f - d.relativeHeight), d.relativeWidth,
                      d.relativeHeight);
}

void VeskoXYControl::setDraggerX(float normalised) {
  // Ignored while the user holds the handle, so values coming back from the host do not fight the
  // drag.
  if (dragger->gestureOpen) return;
  dragger->normalisedX = normalised;
  placeDragger(dragger->normalisedX, dragger->normalisedY);
}

void VeskoXYControl::setDraggerY(float normalised) {
  if (dragger->gestureOpen) return;
  dragger->normalisedY = normalised;
  placeDragger(dragger->normalisedX, dragger->normalisedY);
}

void VeskoXYControl::setEngineName(const juce::String& name, juce::Colour c) {
  engineLabel.setText(name.toUpperCase(), juce::dontSendNotification);
  engineLabel.setColour(juce::Label::textColourId, c);
}

// Icons are cached by data pointer, so each pointer is parsed at most once while its parse
// succeeds. A failed parse keeps the current icon and leaves an empty entry, which is parsed again
// the next time that pointer is passed.
void VeskoXYControl::setEngineIcon(const void* data, size_t size) {
  if (data == engineIconData && engineIcon != nullptr) return;
  auto& parsed = parsedIcons[data];
  if (parsed == nullptr) parsed = juce::Drawable::createFromImageData(data, size);
  if (parsed == nullptr) return;
  engineIcon = parsed.get();
  engineIconData = data;
  // Drops the cached pixels so the next paint draws the new icon.
  engineIconImage.release();
  repaint();
}

void VeskoXYControl::updatePlayhead(float position) {
  playheadPosition = position;
  // Progress is the distance from the recording's start, wrapped at 1. Example: start 0.8 and
  // position 0.1 give -0.7 + 1 = 0.3.
  playheadProgress = position - recordStartPosition;
  if (playheadProgress < 0.0f) playheadProgress += 1.0f;
  // The marker repaints only while recordStartPosition is not zero.
  if (recordStartPosition != 0.0f) startPositionComponent->repaint();
}

void VeskoXYControl::setAnimationLevel(int level) {
  animationLevel = level;
  // Levels below 2 stop any sparkle at once.
  if (level < 2) starHandler->sparkling = false;
}

void VeskoXYControl::setAutomationValue(float plain) {
  // The plain value is mapped through X's range, or kept as it is while X is unbound.
  automationValue = xParameter != nullptr ? xParameter->convertTo0to1(plain) : plain;
  playbackValueArrived();
}

void VeskoXYControl::setYAutomationValue(float plain) {
  yAutomationValue = yParameter != nullptr ? yParameter->convertTo0to1(plain) : plain;
  playbackValueArrived();
}

void VeskoXYControl::setAutomationPlaybackState(bool on) { switchPlayback(*this, on); }

void VeskoXYControl::followStars() {
  auto& stars = *starHandler;
  stars.centre = {static_cast<int>(static_cast<float>(dragger->getX()) + dragger->halfSize),
                  static_cast<int>(static_cast<float>(dragger->getY()) + dragger->halfSize)};
}

// Returns the lane's value when the axis is unbound or its lane holds data, and otherwise the
// parameter's own normalised value.
float VeskoXYControl::playedValue(const juce::String& id, juce::RangedAudioParameter* bound, float lane) const {
  // An axis without a lane plays its parameter: it shows that, not a twin
  // that nothing writes.
  if (bound == nullptr || editor.laneHasData(id)) return lane;
  return bound->getValue();
}

void VeskoXYControl::timerCallback() {
  const float x = playedValue(xParaName, xParameter, automationValue);
  const float y = playedValue(yParaName, yParameter, yAutomationValue);
  // shownValue and lastYAutomationValue hold the last placed position, so the handle moves only
  // when a played value changes. During a drag they are not updated, so the handle catches up once
  // the drag ends.
  if (x != shownValue || y != lastYAutomationValue) {
    if (!dragStarted) {
      placeDragger(x, y);
      shownValue = x;
      lastYAutomationValue = y;
    }
    // Stars follow the handle only at animation setting 2 and only while a lane has data.
    if (editor.animationSetting() == 2 && hasAutomationData) {
      followStars();
      if (!starHandler->sparkling) starHandler->startSparkling();
    }
    if (!hasAutomationData) starHandler->sparkling = false;
  }
  // Stopping puts the handle back on the parameters' current values.
  if (stopPending) {
    stopTimer();
    if (xParameter != nullptr && yParameter != nullptr)
      placeDragger(xParameter->getValue(), yParameter->getValue());
    starHandler->sparkling = false;
  }
}

bool VeskoXYControl::checkAutomationData() {
  // The placeholder names mean an axis is still unbound. In that case it returns false and leaves
  // hasAutomationData as it was.
  if (xParaName == "xParaName" || yParaName == "yParaName") return false;
  hasAutomationData = editor.laneHasData(xParaName) || editor.laneHasData(yParaName);
  if (!hasAutomationData) starHandler->sparkling = false;
  return hasAutomationData;
}

// The value arrives plain and is converted to 0..1. The two checks are independent, so an id bound
// to both axes moves both.
void VeskoXYControl::parameterChanged(const juce::String& id, float value) {
  if (id == xParaName && xParameter != nullptr) setDraggerX(xParameter->convertTo0to1(value));
  if (id == yParaName && yParameter != nullptr) setDraggerY(yParameter->convertTo0to1(value));
}

void VeskoXYControl::updateHost(float x, float y, dragMode mode) {
  auto& manager = processor.automationManager;
  auto* recorder = editor.recorder();
  // Recording starts on the first move, not on the press. A press released without a move still
  // reaches the stop calls below.
  if (mode == dragMove && !dragStarted) {
    // The two lanes start as one entry of the recording history.
    manager.groupRecording = true;
    manager.groupOpen = false;
    if (recorder != nullptr) {
      recorder->startRecordingParameter(xParaName);
      recorder->startRecordingParameter(yParaName);
    }
    manager.groupRecording = false;
    manager.groupOpen = false;
    // While armed, the start marker is shown where the handle stood, and the playhead position is
    // kept for the progress arc.
    if (manager.recordArmed.load()) {
      startPositionComponent->setBounds(dragger->getBounds());
      startPositionComponent->setVisible(true);
      recordStartPosition = playheadPosition;
    }
    dragStarted = true;
  }
  if (mode == dragEnd) {
    if (recorder != nullptr) {
      recorder->stopRecordingParameter(xParaName);
      recorder->stopRecordingParameter(yParaName);
    }
    dragStarted = false;
    startPositionComponent->setVisible(false);
    recordStartPosition = 0.0f;
  }

  auto& tree = processor.getValueTreeState();
  // With both playback and recording on, the drag writes the "Aut-" twins and leaves the played
  // parameters alone.
  const bool toTwins = playbackOn && recordOn;
  auto write = [&](const juce::String& id, float v) {
    if (auto* target = tree.getParameter(toTwins ? "Aut-" + id : id)) {
      target->setValue(v);
      target->sendValueChangedMessageToListeners(v);
    }
  };
  write(xParaName, x);
  write(yParaName, y);

  // During a drag the labels show the formatted value, at most 10 characters, of the real
  // parameter even when the twins are written. On release they go back to the captions.
  if (auto* px = tree.getParameter(xParaName)) xLabel.setText(px->getText(x, 10), juce::dontSendNotification);
  if (auto* py = tree.getParameter(yParaName)) yLabel.setText(py->getText(y, 10), juce::dontSendNotification);
  if (mode == dragEnd) {
    xLabel.setText(xParaGUIName.toUpperCase(), juce::dontSendNotification);
    yLabel.setText(yParaGUIName.toUpperCase(), juce::dontSendNotification);
  }
  // For this parameter the label shows the choice at the parameter's current index, and on release
  // its title instead of the caption.
  if (xParaName == kSyncedTime) {
    juce::String name;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(tree.getParameter(xParaName))) {
      const int index = choice->getIndex();
      if (index >= 0 && index < choice->choices.size()) name = choice->choices[index];
    }
    xLabel.setText(name, juce::dontSendNotification);
    if (mode == dragEnd) xLabel.setText(xParameterTitle.toUpperCase(), juce::dontSendNotification);
  }
}

// In help mode the press only explains the pad and changes nothing.
void VeskoXYControl::mouseDown(const juce::MouseEvent& e) {
  // Help mode explains the pad; the handle and the parameters stay.
  if (editor.inHelpMode()) {
    HelpModeLayer::showHelp(editor, *this, e.getPosition());
    return;
  }
  auto& d = *dragger;
  const auto at = e.getPosition();
  const int maxX = juce::jmax(0, getWidth() - d.getWidth());
  const int maxY = juce::jmax(0, getHeight() - d.getHeight());
  // The handle is centred on the press and clamped to the pad. Example: 200 wide, handle 30, press
  // at x = 10 gives -5, which clamps to 0. The press then goes to the handle so the drag continues
  // from there.
  const int x = juce::jlimit(0, maxX, static_cast<int>(std::round(static_cast<float>(at.x) - d.halfSize)));
  const int y = juce::jlimit(0, maxY, static_cast<int>(std::round(static_cast<float>(at.y) - d.halfSize)));
  d.setTopLeftPosition(x, y);
  d.mouseDown(e.getEventRelativeTo(&d));
}

void VeskoXYControl::mouseDrag(const juce::MouseEvent& e) {
  // Forwarded only while the handle holds a gesture; help-mode presses open none.
  if (dragger->gestureOpen) dragger->mouseDrag(e.getEventRelativeTo(dragger.get()));
}

void VeskoXYControl::mouseUp(const juce::MouseEvent& e) {
  if (dragger->gestureOpen) dragger->mouseUp(e.getEventRelativeTo(dragger.get()));
}

void VeskoXYControl::paint(juce::Graphics& g) {
  paintPadFrame(g, getLocalBounds(), editor.scale());
  // The frame is always drawn. The icon is skipped when a background component covers the pad or
  // the pad has no area.
  if (engineIcon == nullptr || backgroundComponent != nullptr || getLocalBounds().isEmpty()) return;
  // Laid on at the icon's opacity the way a drawable lays on its
  // transparency layer, so the pad looks as when the icon was drawn directly.
  engineIconImage.draw(g, *this, getLocalBounds(), 0.35f, [this](juce::Graphics& ig) {
    engineIcon->drawWithin(ig, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
  });
}

// Unchanged bounds return early, so nothing below runs again.
void VeskoXYControl::resized() {
  if (getLocalBounds() == lastLocalBounds) return;
  lastLocalBounds = getLocalBounds();
  repaint();
  const float s = editor.scale();
  const int W = getWidth(), H = getHeight();
  starHandler->setBounds(0, 0, W, H);

  auto& d = *dragger;
  // The relative height makes the handle round on a non-square pad. Example: 0.15 on a 200x100 pad
  // gives 0.3, capped at 1.
  d.relativeHeight = juce::jmin(d.relativeWidth * static_cast<float>(W) / static_cast<float>(juce::jmax(H, 1)), 1.0f);
  placeDragger(xParameter != nullptr ? xParameter->getValue() : 0.5f,
               yParameter != nullptr ? yParameter->getValue() : 0.5f);
  // Syncs normalisedX and normalisedY with the new placement. Unbound axes start in the centre.
  d.readPosition();
  startPositionComponent->setBounds(d.getBounds());
  startPositionComponent->setVisible(false);

  strokeScale = s;
  margin = static_cast<int>(10.0f * s);
  labelHeight = static_cast<int>(20.0f * s);
  const int lw = static_cast<int>(0.7f * static_cast<float>(W));
  xLabel.setBounds(W - margin - lw, H - margin - labelHeight, lw, labelHeight);
  yLabel.setBounds(margin, margin, lw, labelHeight);
  engineLabel.setBounds(static_cast<int>(static_cast<float>(W) - 0.5f * static_cast<float>(W) - static_cast<float>(margin)),
                        margin, static_cast<int>(0.5f * static_cast<float>(W)), labelHeight);
  for (auto* l : {&xLabel, &yLabel, &engineLabel}) l->setFont(editor.getRobotoMediumFont(14.0f * s));
  descriptionLabel.setBounds(margin, static_cast<int>(1.5f * static_cast<float>(labelHeight)), W - 2 * margin,
                             H - 3 * labelHeight);
  descriptionLabel.setFont(editor.getRobotoRegularFont(12.0f * s));
  if (enableButton != nullptr) {
    // The enable button takes the top-right fifth of the width, inset by the frame's border.
    const float b = 3.3f * s, q = static_cast<float>(W) / 5.0f;
    enableButton->setBounds(static_cast<int>(std::ceil(static_cast<float>(W) - q - b)), static_cast<int>(std::floor(b)),
                            static_cast<int>(q), static_cast<int>(static_cast<float>(labelHeight) + 3.0f * b));
  }
  if (backgroundComponent != nullptr) backgroundComponent->setBounds(0, 0, W, H);
}
