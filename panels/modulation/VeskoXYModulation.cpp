/*
 * Draws the XY modulation pad: four corner LFOs, six round handles for the modulation
 * destinations, LFO enable buttons in the corners and percentage labels per corner. The pad takes
 * every mouse event, its own and its children's, and hands them to the handles, which never take
 * clicks themselves. A dragged handle reports its normalised centre back to the pad, which writes
 * that destination's X and Y parameters. Parameter changes arrive through the editor's mailbox and
 * move, show, hide or reselect handles. While a handle is selected or dragged, the corner buttons
 * give way to labels with each LFO's rounded share; ending a drag or clicking a corner button
 * brings the buttons back.
 */
#include "VeskoXYModulation.h"

#include "LfoIcons.h"
#include "ModulationManager.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/HelpModeLayer.h"
#include "editor/VeskoButton.h"
#include "processor/LFOConfig.h"
#include "processor/NameTables.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace {
// Prefix of the extra IDs heard for each amount parameter; such an ID only shows its handle and
// sets its halo, never hides it.
const juce::String kAut{"Aut-"};
// Hit-ellipse sizes tried in turn, as fractions of a handle's size, so a click goes first to the
// handle it lies most deeply inside.
constexpr float kHitScales[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.5f};
// Mark in shownPercentages for an LFO shown as OFF, kept apart from -1, which means nothing is
// shown.
constexpr int kShownOff = -2;
}  // namespace

// ---------------------------------------------------------------------------
// Dragger

VeskoXYModulationDragger::VeskoXYModulationDragger(int i, VeskoXYModulation& o, std::unique_ptr<juce::Drawable> d)
    : index(i), icon(std::move(d)), owner(&o) {
  setOpaque(false);
  // The handle takes no clicks; the pad routes mouse events to it through customMouseDown and the
  // other custom calls.
  setInterceptsMouseClicks(false, false);
}

void VeskoXYModulationDragger::readPosition() {
  // Turns the handle's centre into 0..1 coordinates with y pointing up. Example: parent 200 by
  // 100, handle at x 90, y 10, size 20 by 20: the centre 100, 20 gives 0.5 and 1 - 0.2 = 0.8. A
  // parent with no area gives 0.5, 0.5.
  const int W = getParentWidth(), H = getParentHeight();
  float x = 0.5f, y = 0.5f;
  if (W >= 1 && H >= 1) {
    x = (static_cast<float>(getX()) + 0.5f * static_cast<float>(getWidth())) / static_cast<float>(W);
    y = 1.0f - (static_cast<float>(getY()) + 0.5f * static_cast<float>(getHeight())) / static_cast<float>(H);
  }
  positionX = juce::jlimit(0.0f, 1.0f, x);
  positionY = juce::jlimit(0.0f, 1.0f, y);
}

bool VeskoXYModulationDragger::customMouseDown(const juce::MouseEvent& e, float hitScale) {
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  // The hit test is an ellipse centred on the handle with radii of hitScale times half its size.
  // Example: 40 by 40 at scale 0.5 gives radii of 10; a click at 25, 20 gives dx 0.5, dy 0, a sum
  // of 0.25, so a hit.
  const float rx = hitScale * w / 2.0f, ry = hitScale * h / 2.0f;
  bool hit = false;
  if (rx > 0.0f && ry > 0.0f) {
    const auto at = e.getPosition().toFloat();
    const float dx = (at.x - w / 2.0f) / rx, dy = (at.y - h / 2.0f) / ry;
    hit = dx * dx + dy * dy <= 1.0f;
  }
  // A miss also clears dragging, so mouseDrag does not move a handle this press missed.
  if (!hit) {
    dragging = false;
    return false;
  }
  dragging = true;
  held = true;
  // Starts the component drag from this press and reports the current position as the drag begins.
  startDraggingComponent(this, e);
  updatePos(true, dragBegin);
  return true;
}

void VeskoXYModulationDragger::customMouseDrag(const juce::MouseEvent& e) {
  if (!dragging) return;
  // The constrainer keeps the handle inside the pad while it moves.
  dragComponent(this, e, &constrainer);
  updatePos(true, dragMove);
}

void VeskoXYModulationDragger::updatePos(bool notify, dragMode mode) {
  readPosition();
  if (notify) listeners.call([this](Listener& l) { l.paramDraggerMoved(this, positionX, positionY, index); });
  // Only the end of a drag asks listeners to hide the status labels.
  if (mode == dragEnd) listeners.call([](Listener& l) { l.shouldHideStatusLabels(); });
}

void VeskoXYModulationDragger::setXYPos(float x, float y) {
  // Inverse of readPosition: x and y give the centre, with y counted from the bottom. Example: x
  // 0.5 with a relativeWidth of 0.1 puts the left edge at 0.45.
  setBoundsRelative(x - relativeWidth / 2.0f, (1.0f - y) - relativeHeight / 2.0f, relativeWidth, relativeHeight);
  readPosition();
}

void VeskoXYModulationDragger::resized() {
  // Minimum on-screen amounts of at least the handle's own size keep all of it inside the parent
  // while dragged.
  constrainer.setMinimumOnscreenAmounts(getHeight(), getWidth(), getParentHeight(), getParentWidth());
  readPosition();
}

void VeskoXYModulationDragger::paint(juce::Graphics& g) {
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  const auto c = owner->colour;
  // Halo opacity grows with the amount, from 0.02 at 0 to 0.5 at amountMaximum; half the maximum
  // gives 0.26.
  g.setColour(c.withAlpha(amount / amountMaximum * 0.48f + 0.02f));
  g.fillEllipse(0.0f, 0.0f, w, h);
  g.setOpacity(1.0f);
  g.setColour(c);
  g.fillEllipse(0.15f * w, 0.15f * h, 0.7f * w, 0.7f * h);
  if (icon != nullptr)
    icon->drawWithin(g, {0.35f * w, 0.35f * h, 0.3f * w, 0.3f * h}, juce::RectanglePlacement::centred,
                     selected ? 1.0f : 0.35f);
}

// ---------------------------------------------------------------------------
// Pad

juce::String VeskoXYModulation::helpTextAt(juce::Point<int>) const {
  return "Each handle is a modulation destination: the nearer it lies to an LFO's corner, the more that LFO "
         "modulates it. The corner buttons switch the LFOs on and off.";
}

VeskoXYModulation::VeskoXYModulation(PluginProcessor& p, EditorServices& e, juce::Colour c)
    : ShownTimer(static_cast<juce::Component&>(*this)), processor(p), editor(e), colour(c) {
  descriptionLabel.setText({}, juce::dontSendNotification);
  addAndMakeVisible(descriptionLabel);
  descriptionLabel.setFont(juce::Font(12.0f));
  descriptionLabel.setJustificationType(juce::Justification::topLeft);
  descriptionLabel.setColour(juce::Label::textColourId, colour.withAlpha(static_cast<juce::uint8>(0xCC)));
  descriptionLabel.setInterceptsMouseClicks(false, false);
  descriptionLabel.setVisible(false);
  // Help explains the pad: it stays over the handles, which come forward as they move.
  descriptionLabel.setAlwaysOnTop(true);

  const auto& enabledIDs = LFOConfig::getLFOEnabledNames();
  for (size_t i = 0; i < 4; ++i) {
    const juce::String name = "LFO " + juce::String(static_cast<int>(i) + 1);
    // Each enable button is bound to its LFO's enabled parameter.
    auto b = std::make_unique<VeskoButton>(enabledIDs[i], name, p, e, "Enable or disable", true);
    styleEnableButton(*b);
    addAndMakeVisible(*b);
    // Buttons stay behind the handles, so a handle over a corner is drawn on top.
    b->toBack();
    b->setInterceptsMouseClicks(true, false);
    enableButtons[i] = std::move(b);
    statusLabels[i] = std::make_unique<juce::Label>(name, juce::String());
  }
  for (auto& l : statusLabels) {
    addAndMakeVisible(*l);
    l->setInterceptsMouseClicks(false, false);
    l->setJustificationType(juce::Justification::centred);
    l->setColour(juce::Label::textColourId, colTextGrey);
    // Status labels start hidden; updateDraggerPostion shows them in place of the enable buttons.
    l->setVisible(false);
  }
  addAndMakeVisible(topLabel);
  topLabel.setJustificationType(juce::Justification::centredTop);
  topLabel.setColour(juce::Label::textColourId, colTextGrey);
  topLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(bottomLabel);
  bottomLabel.setJustificationType(juce::Justification::centredBottom);
  bottomLabel.setColour(juce::Label::textColourId, colTextGrey);
  bottomLabel.setInterceptsMouseClicks(false, false);

  const auto& icons = LfoIcons::getLFOIcons();
  for (size_t d = 0; d < draggers.size(); ++d) {
    std::unique_ptr<juce::Drawable> icon;
    if (icons[d].data != nullptr) icon = juce::Drawable::createFromImageData(icons[d].data, static_cast<size_t>(icons[d].size));
    auto dragger = std::make_unique<VeskoXYModulationDragger>(static_cast<int>(d), *this, std::move(icon));
    dragger->addListener(this);
    addAndMakeVisible(*dragger);
    // Handles start hidden and unselected; parameterChanged shows them for an amount above 0 or
    // for an automation ID.
    dragger->selected = false;
    dragger->setAlpha(1.0f);
    dragger->setVisible(false);
    draggers[d] = std::move(dragger);
  }
  auto& tree = p.getValueTreeState();
  if (auto* amount = tree.getParameter(LFOConfig::getModulatedParams()[0]))
    draggers[0]->amountMaximum = amount->getNormalisableRange().end;
  // Destination 0 starts selected, matching selectedDestination.
  draggers[0]->selected = true;

  for (const auto& id : enabledIDs) listenedIDs.add(id);
  for (const auto& id : LFOConfig::getModulatedParams()) {
    listenedIDs.add(kAut + id);
    listenedIDs.add(id);
  }
  for (const auto& id : LFOConfig::getXParamNames()) listenedIDs.add(id);
  for (const auto& id : LFOConfig::getYParamNames()) listenedIDs.add(id);
  // Changes reach the pad through the editor's mailbox, on the message thread.
  for (const auto& id : listenedIDs)
    subscriptions.push_back(e.parameterMailbox()->subscribe(id, [this, id](float v) { parameterChanged(id, v); }));
  // Pulls the current values once, so the handles start where the parameters stand; IDs with the
  // automation prefix are skipped.
  for (const auto& id : listenedIDs)
    if (!id.startsWith(kAut))
      if (auto* value = tree.getRawParameterValue(id)) parameterChanged(id, value->load());

  for (size_t i = 0; i < waveformViews.size(); ++i) {
    waveformViews[i] = std::make_unique<WaveformBackgroundComponent>(p, static_cast<int>(i));
    addAndMakeVisible(*waveformViews[i]);
    // Waveform views go to the very back, under the buttons and handles.
    waveformViews[i]->toBack();
  }
  setInterceptsMouseClicks(true, true);
  // Listens to child events too, so presses and releases on labels and buttons also reach the
  // pad's handle logic through childMouse.
  addMouseListener(&childMouse, true);
}

VeskoXYModulation::~VeskoXYModulation() {
  // Detaches from mouse events, handles and mailbox, and stops the timer, before the members are
  // destroyed.
  removeMouseListener(&childMouse);
  for (auto& d : draggers) d->removeListener(this);
  subscriptions.clear();
  stopTimer();
}

void VeskoXYModulation::ChildMouse::mouseUp(const juce::MouseEvent& e) {
  // The pad's own events already reach its mouseUp directly; only child events are forwarded, so a
  // release is not handled twice.
  if (e.eventComponent == &pad) return;
  pad.mouseUp(e);
  // A click on an enable button puts the buttons back. (Its onClick would
  // also fire when the parameter changes elsewhere.)
  for (auto& b : pad.enableButtons)
    if (e.eventComponent == b.get() && e.mouseWasClicked()) pad.shouldHideStatusLabels();
}

float VeskoXYModulation::raw(const juce::String& id) const {
  auto* value = processor.getValueTreeState().getRawParameterValue(id);
  // A parameter missing from the tree reads 0.
  return value != nullptr ? value->load() : 0.0f;
}

void VeskoXYModulation::styleEnableButton(VeskoButton& b) {
  b.offColour = colCompoGrey;
  b.onColour = colLFO;
  b.textColour = colTextGrey;
  b.activeTextColour = colLFO;
  b.showChoiceText = true;
  b.filledBackground = true;
  b.backgroundShape = 4;
  b.backgroundAlpha = 0.05f;
}

std::array<bool, 4> VeskoXYModulation::enabledLfos() const {
  std::array<bool, 4> enabled{};
  const auto& ids = LFOConfig::getLFOEnabledNames();
  // An LFO counts as on above 0.5.
  for (size_t i = 0; i < 4; ++i) enabled[i] = raw(ids[i]) > 0.5f;
  return enabled;
}

void VeskoXYModulation::setAutomationPlaybackState(bool on) { switchPlayback(*this, on); }

void VeskoXYModulation::resized() {
  const int W = getWidth(), H = getHeight();
  // Nothing is laid out again while the bounds are unchanged, so repeated resized calls leave the
  // handles where they are.
  if (getLocalBounds() == lastLayoutBounds) return;
  lastLayoutBounds = getLocalBounds();
  padHeight = H;
  scaleFactor = editor.scale();
  const float s = scaleFactor;
  margin = static_cast<int>(10.0f * s);
  stripHeight = static_cast<int>(20.0f * s);
  const auto font = editor.getRobotoMediumFont(14.0f * s);

  bottomLabel.setBounds(0, H - margin - stripHeight, W, stripHeight);
  topLabel.setBounds(0, margin, W, stripHeight);
  bottomLabel.setFont(font);
  topLabel.setFont(font);
  descriptionLabel.setBounds(margin, static_cast<int>(std::floor(1.5 * stripHeight)), W - 2 * margin, H - 3 * stripHeight);
  descriptionLabel.setFont(editor.getRobotoRegularFont(12.0f * s));

  // Corner buttons are a fifth of the width wide and three insets taller than a text strip.
  const float b = 3.3f * s, bw = static_cast<float>(W) / 5.0f, bh = static_cast<float>(stripHeight) + 3.0f * b;
  const float fw = static_cast<float>(W), fh = static_cast<float>(H);
  // Corner order is top-left, top-right, bottom-left, bottom-right, matching the LFO order.
  const std::array<juce::Point<float>, 4> corners{{{b, b}, {fw - bw - b, b}, {b, fh - bh - b}, {fw - bw - b, fh - bh - b}}};
  for (size_t i = 0; i < 4; ++i) {
    const auto at = corners[i];
    const bool right = (i % 2) == 1, bottom = i >= 2;
    // Right and bottom edges round outward, left and top edges inward. Example at scale 1 and 300
    // by 300: inset 3.3 and button 60 by 29.9, so the top-right button sits at x = ceil(236.7) =
    // 237 and the top-left at floor(3.3) = 3.
    const int x = right ? static_cast<int>(std::ceil(at.x)) : static_cast<int>(std::floor(at.x));
    const int y = bottom ? static_cast<int>(std::ceil(at.y)) : static_cast<int>(std::floor(at.y));
    enableButtons[i]->setBounds(x, y, static_cast<int>(bw), static_cast<int>(bh));
    // Labels truncate instead, so they can sit a pixel left of or above their button.
    statusLabels[i]->setBounds(static_cast<int>(at.x), static_cast<int>(at.y), static_cast<int>(bw), static_cast<int>(bh));
    statusLabels[i]->setFont(font);
  }
  for (auto& button : enableButtons) button->toBack();
  repaint();

  // relativeHeight expresses 0.17 of the width as a fraction of the height, capped at 1; a height
  // under 2 counts as 1. Example: 400 wide and 200 high gives 0.34, a handle 68 pixels high.
  const float ratio = 0.17f * fw / static_cast<float>(H >= 2 ? H : 1);
  for (auto& d : draggers) d->relativeHeight = juce::jmin(ratio, 1.0f);
  auto& tree = processor.getValueTreeState();
  for (size_t d = 0; d < draggers.size(); ++d) {
    auto* x = tree.getRawParameterValue(LFOConfig::getXParamNames()[d]);
    auto* y = tree.getRawParameterValue(LFOConfig::getYParamNames()[d]);
    // A destination whose X or Y parameter is missing keeps its old place.
    if (x == nullptr || y == nullptr) continue;
    draggers[d]->setXYPos(x->load(), y->load());
    // Handles are brought forward in destination order, so a later handle is drawn above an
    // earlier one where they overlap.
    draggers[d]->toFront(true);
  }

  // With odd sizes the right and bottom quadrants get the extra pixel: a width of 301 gives 150
  // and 151.
  const int hw = W / 2, hh = H / 2;
  waveformViews[0]->setBounds(0, 0, hw, hh);
  waveformViews[1]->setBounds(hw, 0, W - hw, hh);
  waveformViews[2]->setBounds(0, hh, hw, H - hh);
  waveformViews[3]->setBounds(hw, hh, W - hw, H - hh);
  for (auto& view : waveformViews) {
    view->toBack();
    view->setInterceptsMouseClicks(false, false);
  }
}

void VeskoXYModulation::paint(juce::Graphics& g) {
  paintPadFrame(g, getLocalBounds(), editor.scale());
  const float W = static_cast<float>(getWidth());
  // The cross lines run through the middle of an area inset by a tenth of the width on each side,
  // drawn with a thickness of 0.008 of the width.
  const int mm = static_cast<int>(0.1f * W);
  const int iw = juce::jmax(getWidth() - 2 * mm, 0), ih = juce::jmax(getHeight() - 2 * mm, 0);
  g.setColour(juce::Colour(200, 200, 200));
  const float t = 0.008f * W;
  const float vx = static_cast<float>(iw / 2 + mm), hy = static_cast<float>(ih / 2 + mm);
  g.drawLine(vx, static_cast<float>(mm), vx, static_cast<float>(mm + ih), t);
  g.drawLine(static_cast<float>(mm), hy, static_cast<float>(mm + iw), hy, t);
}

void VeskoXYModulation::mouseDown(const juce::MouseEvent& e) {
  // Help mode picks up no handle; the corner buttons explain themselves.
  if (editor.inHelpMode()) {
    if (e.eventComponent == this) HelpModeLayer::showHelp(editor, *this, e.getPosition());
    return;
  }
  // The selected handle gets the first try, with a tight quarter-size ellipse, so a press near its
  // centre keeps it even where handles overlap; it is already selected, so no listener is told.
  auto& selected = *draggers[static_cast<size_t>(selectedDestination)];
  if (selected.isVisible() && selected.customMouseDown(e.getEventRelativeTo(&selected), 0.25f)) return;
  // Then every visible handle is tried, loosest scale last and highest index first within a scale;
  // the first hit is selected and listeners hear its destination.
  for (const float scale : kHitScales)
    for (int d = 5; d >= 0; --d) {
      auto& dragger = *draggers[static_cast<size_t>(d)];
      if (!dragger.isVisible()) continue;
      if (dragger.customMouseDown(e.getEventRelativeTo(&dragger), scale)) {
        dragger.dragging = true;
        lfoParamChanged(d);
        listeners.call([d](Listener& l) { l.lfoParamTargetChangedFromMix(d); });
        return;
      }
    }
}

void VeskoXYModulation::mouseDrag(const juce::MouseEvent& e) {
  for (int d = 5; d >= 0; --d) {
    auto& dragger = *draggers[static_cast<size_t>(d)];
    // Every handle marked dragging follows, with the event made relative to that handle.
    if (dragger.dragging) dragger.customMouseDrag(e.getEventRelativeTo(&dragger));
  }
}

void VeskoXYModulation::mouseUp(const juce::MouseEvent&) {
  for (int d = 5; d >= 0; --d) {
    auto& dragger = *draggers[static_cast<size_t>(d)];
    if (!dragger.dragging) continue;
    dragger.held = false;
    // Ending a drag reports the final position and asks listeners to hide the status labels; held
    // is cleared first so that later parameter values move the handle again.
    dragger.updatePos(true, dragEnd);
    dragger.dragging = false;
  }
}

void VeskoXYModulation::lfoParamChanged(int d) {
  for (auto& dragger : draggers) {
    dragger->selected = dragger->index == d;
    dragger->repaint();
  }
  selectedDestination = d;
  // selectedDestination changes even for an index out of range; only the label text and the handle
  // move are guarded.
  if (d >= 0 && d < LFOConfig::kNumDestinations)
    topLabel.setText(LFOConfig::getParams()[static_cast<size_t>(d)].label, juce::dontSendNotification);
  topLabel.setColour(juce::Label::textColourId, colGrey);
  bottomLabel.setColour(juce::Label::textColourId, colGrey);
  // A hidden handle gets no percentages and keeps its place in the stacking order.
  if (d >= 0 && d < 6 && draggers[static_cast<size_t>(d)]->isVisible()) {
    updateDraggerPostion(d);
    draggers[static_cast<size_t>(d)]->toFront(true);
  }
}

std::array<float, 4> VeskoXYModulation::lfoWeights(float x, float y, const std::array<bool, 4>& enabled) {
  float cornerX[4], cornerY[4];
  bool on[4];
  for (size_t i = 0; i < 4; ++i) {
    cornerX[i] = LFOUtils::lfoPositions[i].x;
    cornerY[i] = LFOUtils::lfoPositions[i].y;
    on[i] = enabled[i];
  }
  std::array<float, 4> weights{};
  // Corner positions come from LFOUtils::lfoPositions in LFO order; xyWeights fills one weight per
  // LFO.
  tevra::modulation::xyWeights(x, y, on, cornerX, cornerY, weights.data());
  return weights;
}

std::array<int, 4> VeskoXYModulation::percentages(float x, float y, const std::array<bool, 4>& enabled) {
  const auto w = lfoWeights(x, y, enabled);
  std::array<float, 4> rest{};
  std::array<int, 4> n{};
  int total = 0;
  for (size_t i = 0; i < 4; ++i) {
    const float p = 100.0f * w[i];
    n[i] = static_cast<int>(p);
    rest[i] = p - static_cast<float>(n[i]);
    total += n[i];
  }
  // Largest-remainder rounding: when the floored percentages sum to 99 or less, the missing points
  // go one each to the largest leftover fractions. Example: weights 0.333, 0.333, 0.334, 0 floor
  // to 33, 33, 33 with leftovers 0.3, 0.3, 0.4, so LFO 3 gets the extra point: 33, 33, 34.
  if (total <= 99)
    for (int k = 0; k < 100 - total; ++k) {
      size_t best = 0;
      for (size_t i = 1; i < 4; ++i)
        if (rest[i] > rest[best]) best = i;
      ++n[best];
      // Marking a used remainder as -1 gives each LFO at most one extra point.
      rest[best] = -1.0f;
    }
  return n;
}

void VeskoXYModulation::updateDraggerPostion(int d) {
  selectedDestination = d;
  if (d < 0 || d >= LFOConfig::kNumDestinations) return;
  const auto index = static_cast<size_t>(d);
  const float x = raw(LFOConfig::getXParamNames()[index]), y = raw(LFOConfig::getYParamNames()[index]);
  const auto enabled = enabledLfos();
  // With every LFO off, the status labels and buttons are left as they are; only the bottom label
  // says so.
  if (!enabled[0] && !enabled[1] && !enabled[2] && !enabled[3]) {
    bottomLabel.setText("No LFO enabled", juce::dontSendNotification);
    return;
  }
  const auto n = percentages(x, y, enabled);
  topLabel.setColour(juce::Label::textColourId, colGrey);
  bottomLabel.setColour(juce::Label::textColourId, colGrey);
  topLabel.setText(LFOConfig::getParams()[index].label, juce::dontSendNotification);
  for (size_t i = 0; i < 4; ++i) {
    // "OFF" has its own mark: with -1 (nothing shown) it would keep a stale percentage.
    const int k = enabled[i] ? n[i] : kShownOff;
    // Label text is only rewritten when the shown value changes.
    if (k != shownPercentages[i]) {
      shownPercentages[i] = k;
      statusLabels[i]->setText(enabled[i] ? juce::String(n[i]) + " %" : juce::String("OFF"), juce::dontSendNotification);
    }
    if (!statusLabels[i]->isVisible()) statusLabels[i]->setVisible(true);
    if (enableButtons[i]->isVisible()) enableButtons[i]->setVisible(false);
  }
}

void VeskoXYModulation::hideStatusLabels() {
  bottomLabel.setText({}, juce::dontSendNotification);
  topLabel.setText({}, juce::dontSendNotification);
  for (size_t i = 0; i < 4; ++i) {
    // -1 forces the next updateDraggerPostion to rewrite every label.
    shownPercentages[i] = -1;
    statusLabels[i]->setVisible(false);
    enableButtons[i]->setVisible(true);
  }
}

void VeskoXYModulation::paramDraggerMoved(VeskoXYModulationDragger*, float x, float y, int index) {
  if (index < 0 || index >= LFOConfig::kNumDestinations) return;
  auto& tree = processor.getValueTreeState();
  const auto d = static_cast<size_t>(index);
  // No gesture: the position parameters are not automated.
  if (auto* px = tree.getParameter(LFOConfig::getXParamNames()[d])) {
    px->setValue(x);
    // Listeners are told explicitly, with the value just set.
    px->sendValueChangedMessageToListeners(x);
  }
  if (auto* py = tree.getParameter(LFOConfig::getYParamNames()[d])) {
    py->setValue(y);
    py->sendValueChangedMessageToListeners(y);
  }
  // Refreshes the percentages for the moved destination and makes it the selected one.
  updateDraggerPostion(index);
}

void VeskoXYModulation::parameterChanged(const juce::String& id, float v) {
  const auto& enabledIDs = LFOConfig::getLFOEnabledNames();
  // An LFO switched while the percentages are showing refreshes them for the selected destination.
  if (std::find(enabledIDs.begin(), enabledIDs.end(), id) != enabledIDs.end() && statusLabels[0]->isVisible())
    updateDraggerPostion(selectedDestination);
  const auto& amounts = LFOConfig::getModulatedParams();
  const auto& xs = LFOConfig::getXParamNames();
  const auto& ys = LFOConfig::getYParamNames();
  for (size_t d = 0; d < draggers.size(); ++d) {
    auto& dragger = *draggers[d];
    // An automation ID shows the handle whatever its value.
    if (id == kAut + amounts[d]) {
      dragger.setVisible(true);
      dragger.amount = v;
      dragger.repaint();
    }
    if (id == amounts[d]) {
      dragger.amount = v;
      dragger.repaint();
      // A positive amount shows and selects the handle; 0 or less hides it.
      if (v > 0.0f) {
        dragger.setVisible(true);
        lfoParamChanged(static_cast<int>(d));
      } else {
        dragger.setVisible(false);
      }
    }
  }
  for (size_t d = 0; d < draggers.size(); ++d) {
    auto& dragger = *draggers[d];
    if (id == xs[d]) {
      // Each coordinate arrives on its own, so the other one is taken from positions.
      positions[d].x = v;
      // A handle held by the mouse is not moved by incoming values, so it does not fight the drag.
      if (!dragger.held) dragger.setXYPos(v, positions[d].y);
    }
    if (id == ys[d]) {
      positions[d].y = v;
      if (!dragger.held) dragger.setXYPos(positions[d].x, v);
    }
  }
}
