// The modulation pad and its draggers, the LFO waveform view and the three
// LFO panels, mostly each in a small parent of its own; the pad's picture and
// the routing between the pad and the amount knobs in the effects panel that
// hosts them.

#include "GuiTestSupport.h"

#include "ProcessorInternals.h"
#include "editor/ColourPalette.h"
#include "panels/lower/FXComponent.h"
#include "panels/modulation/LfoIcons.h"
#include "panels/modulation/LfoPanels.h"
#include "panels/modulation/VeskoXYModulation.h"
#include "panels/modulation/WaveformBackgroundComponent.h"
#include "processor/LFOConfig.h"

#include <cmath>
#include <functional>

using guitest::OpenEditor;

namespace {

const char* kEnabled[] = {"LFO 1 Enabled", "LFO 2 Enabled", "LFO 3 Enabled", "LFO 4 Enabled"};

// An editor to borrow the processor, fonts and mailbox from, and a parent
// holding the subject under test.
template <typename Subject>
struct Fixture {
  OpenEditor e;
  juce::Component parent;
  std::unique_ptr<Subject> subject;
  Fixture(int w, int h) {
    e.settle(200);
    parent.setSize(w, h);
  }
  ~Fixture() {
    subject.reset();
    // Knobs registered by a subject go with it.
    for (const auto& id : LFOConfig::getModulatedParams()) e->automatedKnobs.erase(id);
  }
  template <typename... Args>
  Subject& make(Args&&... args) {
    subject = std::make_unique<Subject>(*e.processor, *e.editor, std::forward<Args>(args)...);
    parent.addAndMakeVisible(*subject);
    subject->setBounds(parent.getLocalBounds());
    return *subject;
  }
  void enable(std::initializer_list<bool> on) {
    int i = 0;
    for (bool b : on) e.set(kEnabled[i++], b ? 1.0f : 0.0f);
  }
};

// ---------------------------------------------------------------------------
// Modulation pad

struct PercentCase {
  std::initializer_list<bool> enabled;
  float x, y;
  std::array<const char*, 4> shown;
};

TEST(ModulationPad, CornersShowTheRenderWeightsAsWholePercentages) {
  const PercentCase cases[] = {
      {{true, true, true, true}, 0.5f, 0.5f, {"25 %", "25 %", "25 %", "25 %"}},
      {{true, true, true, false}, 0.5f, 0.5f, {"34 %", "33 %", "33 %", "OFF"}},
      {{true, true, true, true}, 0.0f, 1.0f, {"100 %", "0 %", "0 %", "0 %"}},
      {{true, true, true, true}, 0.25f, 0.75f, {"94 %", "3 %", "3 %", "0 %"}},
      {{false, false, true, false}, 0.9f, 0.9f, {"OFF", "OFF", "100 %", "OFF"}},
  };
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.x) + ", " + juce::String(c.y));
    f.enable(c.enabled);
    f.e.set("LFO Morph X Pos", c.x);
    f.e.set("LFO Morph Y Pos", c.y);
    f.e.settle(30);
    pad.updateDraggerPostion(2);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(pad.statusLabels[i]->getText(), juce::String(c.shown[i])) << i;
      EXPECT_TRUE(pad.statusLabels[i]->isVisible());
      EXPECT_FALSE(pad.enableButtons[i]->isVisible());
    }
    EXPECT_EQ(pad.topLabel.getText(), "MORPH");
    pad.hideStatusLabels();
    EXPECT_TRUE(pad.enableButtons[0]->isVisible());
  }
  // None enabled: the bottom strip says so and the corners keep what they showed.
  f.enable({false, false, false, false});
  f.e.settle(30);
  pad.updateDraggerPostion(2);
  EXPECT_EQ(pad.bottomLabel.getText(), "No LFO enabled");
  EXPECT_TRUE(pad.enableButtons[0]->isVisible());
}

TEST(ModulationPad, AnLfoSwitchedWhileThePercentagesShowRecomputesThem) {
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  f.enable({true, true, true, true});
  f.e.set("LFO Freq X Pos", 0.5f);
  f.e.set("LFO Freq Y Pos", 0.5f);
  f.e.settle(30);
  pad.updateDraggerPostion(0);
  EXPECT_EQ(pad.statusLabels[1]->getText(), "25 %");
  f.e.set("LFO 2 Enabled", 0.0f);
  f.e.settle(30);
  EXPECT_EQ(pad.statusLabels[1]->getText(), "OFF");
  EXPECT_EQ(pad.statusLabels[0]->getText(), "34 %");
  // While the buttons show, a switch changes nothing but the button.
  pad.hideStatusLabels();
  f.e.set("LFO 2 Enabled", 1.0f);
  f.e.settle(30);
  EXPECT_FALSE(pad.statusLabels[0]->isVisible());
  EXPECT_TRUE(pad.enableButtons[1]->getToggleState());
}

struct Picks : VeskoXYModulation::Listener {
  std::vector<int> chosen;
  void lfoParamTargetChangedFromMix(int d) override { chosen.push_back(d); }
};

TEST(ModulationPad, APressPicksTheSmallestScaleThenTheHighestIndex) {
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  Picks picks;
  pad.addListener(&picks);
  f.enable({true, true, true, true});
  for (const char* id : {"LFO Timbre", "LFO Cutoff"}) {
    f.e.set(juce::String(id) + " Amount", 0.5f);
    f.e.set(juce::String(id) + " X Pos", 0.5f);
    f.e.set(juce::String(id) + " Y Pos", 0.5f);
  }
  f.e.set("LFO Freq Amount", 0.5f);
  f.e.set("LFO Freq X Pos", 0.8f);
  f.e.set("LFO Freq Y Pos", 0.2f);
  f.e.settle(40);
  const juce::Point<float> centre{150.0f, 150.0f};
  pad.lfoParamChanged(0);
  pad.mouseDown(guitest::mouseEvent(pad, centre));
  ASSERT_EQ(picks.chosen, std::vector<int>{4});  // same scale: the higher index wins
  EXPECT_EQ(pad.selectedDestination, 4);
  EXPECT_TRUE(pad.draggers[4]->held);
  EXPECT_TRUE(pad.statusLabels[0]->isVisible());
  pad.mouseUp(guitest::mouseEvent(pad, centre));
  EXPECT_FALSE(pad.draggers[4]->held);
  EXPECT_FALSE(pad.draggers[4]->dragging);
  EXPECT_FALSE(pad.statusLabels[0]->isVisible());

  // Near the selected dragger's centre the selected one takes it, quietly.
  pad.lfoParamChanged(1);
  pad.mouseDown(guitest::mouseEvent(pad, centre));
  EXPECT_TRUE(pad.draggers[1]->dragging);
  EXPECT_FALSE(pad.draggers[4]->dragging);
  EXPECT_EQ(picks.chosen.size(), 1u);
  pad.mouseUp(guitest::mouseEvent(pad, centre));

  // Far from every dragger nothing happens.
  pad.mouseDown(guitest::mouseEvent(pad, {20.0f, 280.0f}));
  EXPECT_EQ(picks.chosen.size(), 1u);
  for (auto& d : pad.draggers) EXPECT_FALSE(d->dragging);
  pad.mouseUp(guitest::mouseEvent(pad, {20.0f, 280.0f}));
  pad.removeListener(&picks);
}

TEST(ModulationPad, DraggingWritesThePositionAndTheReleaseKeepsIt) {
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  f.enable({true, true, true, true});
  f.e.set("LFO Pan Amount", 0.7f);
  f.e.set("LFO Pan X Pos", 0.5f);
  f.e.set("LFO Pan Y Pos", 0.5f);
  f.e.settle(40);
  pad.mouseDown(guitest::mouseEvent(pad, {150.0f, 150.0f}));
  pad.mouseDrag(guitest::mouseEvent(pad, {210.0f, 120.0f}));
  f.e.settle(30);
  EXPECT_NEAR(f.e.plain("LFO Pan X Pos"), 0.7f, 0.01f);
  EXPECT_NEAR(f.e.plain("LFO Pan Y Pos"), 0.6f, 0.01f);
  pad.mouseUp(guitest::mouseEvent(pad, {210.0f, 120.0f}));
  f.e.settle(30);
  EXPECT_NEAR(pad.draggers[5]->positionX, 0.7f, 0.01f);
  EXPECT_NEAR(f.e.plain("LFO Pan X Pos"), 0.7f, 0.01f);
}

TEST(ModulationPad, AmountZeroHidesTheDraggerAndItsTwinShowsItFaintly) {
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  auto& dragger = *pad.draggers[1];
  f.e.set("LFO Timbre Amount", 0.6f);
  f.e.settle(30);
  EXPECT_TRUE(dragger.isVisible());
  EXPECT_EQ(pad.selectedDestination, 1);
  f.e.set("LFO Timbre Amount", 0.0f);
  f.e.settle(30);
  EXPECT_FALSE(dragger.isVisible());
  f.e.set("Aut-LFO Timbre Amount", 0.0f);
  f.e.set("Aut-LFO Timbre Amount", 0.0f);
  f.e.parameter("Aut-LFO Timbre Amount").setValueNotifyingHost(0.0f);
  pad.parameterChanged("Aut-LFO Timbre Amount", 0.0f);
  EXPECT_TRUE(dragger.isVisible());
  EXPECT_FLOAT_EQ(dragger.amount, 0.0f);
  // The ring, outside the inner disc, at alpha 0.02.
  auto image = dragger.createComponentSnapshot(dragger.getLocalBounds(), true, 1.0f);
  const auto ring = image.getPixelAt(dragger.getWidth() / 2, 2);
  EXPECT_NEAR(ring.getAlpha(), 5, 1);
}

TEST(ModulationDragger, HitTestIsTheScaledEllipseAndTheReleaseNotifiesInOrder) {
  Fixture<VeskoXYModulation> f(300, 300);
  auto& pad = f.make(colFX);
  auto& d = *pad.draggers[3];
  d.setVisible(true);
  d.setXYPos(0.5f, 0.5f);
  const float w = static_cast<float>(d.getWidth());
  EXPECT_FALSE(d.customMouseDown(guitest::mouseEvent(d, {w / 2.0f, w / 2.0f}), 0.0f));
  EXPECT_FALSE(d.dragging);
  // A point on the boundary of the half-size ellipse hits.
  EXPECT_TRUE(d.customMouseDown(guitest::mouseEvent(d, {w / 2.0f + w / 4.0f, w / 2.0f}), 0.5f));
  EXPECT_TRUE(d.dragging);

  struct Order : VeskoXYModulationDragger::Listener {
    std::vector<juce::String> calls;
    void paramDraggerMoved(VeskoXYModulationDragger*, float, float, int) override { calls.push_back("moved"); }
    void shouldHideStatusLabels() override { calls.push_back("hide"); }
  } order;
  d.addListener(&order);
  d.updatePos(true, dragEnd);
  EXPECT_EQ(order.calls, (std::vector<juce::String>{"moved", "hide"}));
  d.removeListener(&order);

  d.setXYPos(0.0f, 0.0f);
  EXPECT_NEAR(d.positionX, 0.0f, 1.0f / 300.0f);
  EXPECT_NEAR(d.positionY, 0.0f, 1.0f / 300.0f);
  d.dragging = false;
  const auto before = d.getBounds();
  d.customMouseDrag(guitest::mouseEvent(d, {5.0f, 5.0f}));
  EXPECT_EQ(d.getBounds(), before);
}

// The middle of the ink in column x of a view's picture, or -1 without ink.
float inkCentre(const juce::Image& image, int x) {
  double sum = 0.0, weight = 0.0;
  for (int y = 0; y < image.getHeight(); ++y) {
    const float a = image.getPixelAt(x, y).getFloatAlpha();
    sum += a * static_cast<float>(y);
    weight += a;
  }
  return weight > 0.5 ? static_cast<float>(sum / weight) : -1.0f;
}

// Where the view's geometry puts the line at phase p for a displacement v.
juce::Point<float> linePoint(const juce::Component& view, float p, float v, float fadeGain = 1.0f) {
  const float w = static_cast<float>(view.getWidth()), h = static_cast<float>(view.getHeight());
  const float areaHeight = h - 0.3f * h;
  return {0.25f * h + p * (w - 0.5f * h), 0.15f * h + areaHeight / 2.0f + v * 0.3f * fadeGain * areaHeight};
}

// The modulation pad where the editor shows it (the LFO page's mix view),
// with LFOs 2 to 4 set to shapes other than their defaults: the corners draw
// the shapes set once their morphs have run.
TEST(ModulationPad, SnapshotWithFourLfosAndThreeDraggers) {
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle(200);
  auto& fx = *e->fxPanel;
  e.set("FX Selection", 5.0f);
  e.settle(60);
  fx.lfoPanelRight->mixButton->setToggleState(true, juce::sendNotificationSync);
  auto& pad = *fx.modulationPad;
  ASSERT_TRUE(pad.isVisible());
  for (int i = 0; i < 4; ++i) e.set(kEnabled[i], i < 3 ? 1.0f : 0.0f);
  e.set("LFO 2 Type", 2.5f);
  e.set("LFO 3 Type", 4.5f);
  e.set("LFO 4 Type", 1.5f);
  e.set("LFO Freq Amount", 0.8f);
  e.set("LFO Freq X Pos", 0.3f);
  e.set("LFO Freq Y Pos", 0.7f);
  e.set("LFO Morph Amount", 0.3f);
  e.set("LFO Morph X Pos", 0.7f);
  e.set("LFO Morph Y Pos", 0.4f);
  e.set("LFO Pan Amount", 1.0f);
  e.set("LFO Pan X Pos", 0.5f);
  e.set("LFO Pan Y Pos", 0.2f);
  // What the render would show of a playing voice: full fade-in, the LFOs at some phase.
  for (int lfo = 0; lfo < 4; ++lfo) {
    auto& display =
        const_cast<tevra::modulation::LfoDisplayState&>(internals(*e.processor).modulationManager.display(0, lfo));
    display.fadeGain.store(1.0f);
    display.phase.store(0.2f * static_cast<float>(lfo + 1));
  }
  // A paint takes the new types; the views' own timers morph to them.
  guitest::snapshot(pad);
  e.settle(400);
  auto image = guitest::snapshot(pad, "modulation-pad");
  for (auto& view : pad.waveformViews) EXPECT_TRUE(view->isTicking());

  // Sine, RampUp, Pulse, Triangle, at points where the line has no step.
  using Shape = std::function<float(float)>;
  const Shape shapes[] = {
      [](float p) { return static_cast<float>(std::sin(-2.0 * juce::MathConstants<double>::pi * p)); },
      [](float p) { return 1.0f - 2.0f * p; },
      [](float p) { return p < 0.5f ? -1.0f : 1.0f; },
      [](float p) { return p < 0.5f ? 1.0f - 4.0f * p : 1.0f - 4.0f * (1.0f - p); },
  };
  for (size_t lfo = 0; lfo < 4; ++lfo) {
    auto& view = *pad.waveformViews[lfo];
    SCOPED_TRACE("LFO " + juce::String(static_cast<int>(lfo) + 1));
    EXPECT_FALSE(view.morphing);
    const auto drawn = view.createComponentSnapshot(view.getLocalBounds(), true, 1.0f);
    const float amplitude = 0.3f * 0.7f * static_cast<float>(view.getHeight());
    for (int i : {3, 6, 9, 12, 18, 21, 24, 27}) {
      const float p = static_cast<float>(i) / 30.0f;
      const auto at = linePoint(view, p, shapes[lfo](p));
      EXPECT_NEAR(inkCentre(drawn, juce::roundToInt(at.x)), at.y, 0.1f * amplitude) << "phase " << p;
    }
  }

  pad.updateDraggerPostion(0);
  guitest::snapshot(pad, "modulation-pad-percentages");
  // The pad's light ground inside its frame, and a dragger drawn in the pad colour.
  EXPECT_EQ(image.getPixelAt(pad.getWidth() / 2 + 20, 12).getRed(), colXYbackground.getRed());
  const auto at = pad.draggers[5]->getBounds().getCentre();
  EXPECT_EQ(image.getPixelAt(at.x + pad.draggers[5]->getWidth() / 4, at.y), colFX);
}

// In the effects panel, a press on an amount knob selects its destination on
// the pad, and a press on a dragger of the pad selects it on the knobs; the
// pad's corners show the percentages while the press lasts.
TEST(ModulationPad, TheAmountKnobsAndThePadSelectTheSameDestinationBothWays) {
  OpenEditor e;
  e->setSize(1126, 790);
  e.settle(200);
  auto& fx = *e->fxPanel;
  e.set("FX Selection", 5.0f);
  e.settle(60);
  fx.lfoPanelRight->mixButton->setToggleState(true, juce::sendNotificationSync);
  auto& pad = *fx.modulationPad;
  auto& amounts = *fx.lfoPanelBottom;
  for (const char* id : kEnabled) e.set(id, 1.0f);
  const auto& amountIDs = LFOConfig::getModulatedParams();
  for (size_t d = 0; d < 6; ++d) {
    const float k = static_cast<float>(d);
    e.set(amountIDs[d], 0.5f);
    e.set(LFOConfig::getXParamNames()[d], 0.15f + 0.14f * k);
    e.set(LFOConfig::getYParamNames()[d], 0.8f - 0.12f * k);
  }
  e.settle(60);
  ASSERT_TRUE(pad.isVisible());
  ASSERT_TRUE(amounts.isVisible());

  auto expectSelected = [&](int d) {
    EXPECT_EQ(pad.selectedDestination, d);
    EXPECT_EQ(amounts.selectedDestination, d);
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(pad.draggers[k]->selected, static_cast<int>(k) == d) << k;
      EXPECT_EQ(amounts.knobs[k]->highlighted, static_cast<int>(k) == d) << k;
    }
    EXPECT_EQ(pad.topLabel.getText(), LFOConfig::getParams()[static_cast<size_t>(d)].label);
  };
  for (const int d : {3, 0, 5, 1, 4, 2}) {
    SCOPED_TRACE("knob " + juce::String(d));
    auto& knob = *amounts.knobs[static_cast<size_t>(d)];
    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    knob.mouseDown(guitest::mouseEvent(knob, centre));
    expectSelected(d);
    EXPECT_TRUE(pad.statusLabels[0]->isVisible());
    knob.mouseUp(guitest::mouseEvent(knob, centre));
    EXPECT_FALSE(pad.statusLabels[0]->isVisible());
  }
  for (const int d : {2, 5, 0, 4, 1, 3}) {
    SCOPED_TRACE("dragger " + juce::String(d));
    const auto at = pad.draggers[static_cast<size_t>(d)]->getBounds().getCentre().toFloat();
    pad.mouseDown(guitest::mouseEvent(pad, at));
    expectSelected(d);
    EXPECT_TRUE(pad.statusLabels[0]->isVisible());
    pad.mouseUp(guitest::mouseEvent(pad, at));
    EXPECT_FALSE(pad.statusLabels[0]->isVisible());
  }
  // A knob held, then let go, leaves its amount where it was.
  EXPECT_EQ(e.plain(amountIDs[3]), 0.5f);
}

// ---------------------------------------------------------------------------
// LFO waveform view

juce::Image paintInto(WaveformBackgroundComponent& view) {
  juce::Image image(juce::Image::ARGB, view.getWidth(), view.getHeight(), true);
  juce::Graphics g(image);
  view.paint(g);
  return image;
}

void settleMorph(WaveformBackgroundComponent& view) {
  paintInto(view);
  for (int i = 0; i < 5; ++i) view.timerCallback();
}

struct LineCase {
  float typeValue;
  int point;  // phase = point / 30
  float value;
};

TEST(LfoView, LineValuesPerType) {
  const LineCase cases[] = {
      {0.5f, 0, 0.0f},     {0.5f, 6, -0.9510565f}, {0.5f, 15, 0.0f},  {1.5f, 0, 1.0f},  {1.99f, 15, -1.0f},
      {1.5f, 30, 1.0f},    {2.5f, 0, 1.0f},        {2.5f, 30, -1.0f}, {3.5f, 0, -1.0f}, {3.5f, 15, 0.0f},
      {4.5f, 14, -1.0f},   {4.5f, 15, 1.0f},
  };
  Fixture<WaveformBackgroundComponent> f(200, 120);
  f.subject = std::make_unique<WaveformBackgroundComponent>(*f.e.processor, 0);
  auto& view = *f.subject;
  view.setSize(200, 120);
  for (const auto& c : cases) {
    SCOPED_TRACE(juce::String(c.typeValue) + " at " + juce::String(c.point));
    f.e.set("LFO 1 Type", c.typeValue);
    settleMorph(view);
    EXPECT_FALSE(view.morphing);
    EXPECT_NEAR(view.shownLine()[static_cast<size_t>(c.point)], c.value, 1e-5f);
  }
  f.e.set("LFO 1 Type", 5.5f);
  settleMorph(view);
  EXPECT_EQ(view.shownType, WaveformBackgroundComponent::SampleAndHold);
}

TEST(LfoView, AStreamOfTypeChangesKeepsEveryPaintBounded) {
  Fixture<WaveformBackgroundComponent> f(200, 120);
  f.subject = std::make_unique<WaveformBackgroundComponent>(*f.e.processor, 1);
  auto& view = *f.subject;
  view.setSize(200, 120);
  auto paintCost = [&] {
    const auto before = view.evaluations;
    paintInto(view);
    return view.evaluations - before;
  };
  // The automation twin drives the shape like the type itself.
  view.parameterChanged("Aut-LFO 2 Type", static_cast<float>((view.shownType + 1) % 5) + 0.5f);
  const auto first = paintCost();  // freezes the line and draws it
  EXPECT_TRUE(view.morphing);
  EXPECT_EQ(first, 2u * WaveformBackgroundComponent::kPoints);
  for (int k = 0; k < 1000; ++k) {
    view.parameterChanged("Aut-LFO 2 Type", static_cast<float>(k % 5) + 0.5f);
    const auto cost = paintCost();
    ASSERT_LE(cost, first) << k;
    if (k % 3 == 0) view.timerCallback();  // a morph is always under way
  }
  EXPECT_TRUE(view.morphing);
  for (float v : view.sourceLine) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(view.sourceLine.size(), static_cast<size_t>(WaveformBackgroundComponent::kPoints));
  // Halfway through a morph the new morph starts from the line shown.
  const auto shown = view.shownLine();
  view.parameterChanged("Aut-LFO 2 Type", 0.5f);
  paintInto(view);
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(view.sourceLine[i], shown[i], 1e-6f);
}

TEST(LfoView, DisabledLfoDrawsNoBandAndAFadeOfZeroIsFlat) {
  Fixture<WaveformBackgroundComponent> f(200, 120);
  f.subject = std::make_unique<WaveformBackgroundComponent>(*f.e.processor, 2);
  auto& view = *f.subject;
  view.setSize(200, 120);
  f.e.set("LFO 3 Type", 0.5f);
  f.e.set("LFO 3 Enabled", 0.0f);
  auto& display =
      const_cast<tevra::modulation::LfoDisplayState&>(internals(*f.e.processor).modulationManager.display(0, 2));
  display.fadeGain.store(0.0f);
  auto flat = paintInto(view);
  // A flat line across the centre: nothing drawn a quarter of the height above it.
  EXPECT_EQ(flat.getPixelAt(100, 60 - 30).getAlpha(), 0);
  EXPECT_GT(flat.getPixelAt(100, 60).getAlpha(), 0);
  display.fadeGain.store(1.0f);
  display.phase.store(0.5f);
  auto plain = paintInto(view);
  EXPECT_FALSE(view.parameter.enabled.load());
  const auto line = plain.getPixelAt(100, 60);
  view.parameterChanged("LFO 3 Enabled", 1.0f);
  auto banded = paintInto(view);
  // At phase 0.5 the band sits mid-line and is darker than the plain line.
  EXPECT_LT(banded.getPixelAt(100, 60).getRed(), line.getRed());
}

// The middle of the ink in row y between x0 and x1, or -1 without ink.
float inkCentreInRow(const juce::Image& image, int y, int x0 = 0, int x1 = -1) {
  if (x1 < 0) x1 = image.getWidth();
  double sum = 0.0, weight = 0.0;
  for (int x = juce::jmax(0, x0); x < juce::jmin(x1, image.getWidth()); ++x) {
    const float a = image.getPixelAt(x, y).getFloatAlpha();
    sum += a * static_cast<float>(x);
    weight += a;
  }
  return weight > 0.5 ? static_cast<float>(sum / weight) : -1.0f;
}

// A view of 600 x 400 for LFO 1 of the given type, with voice 0's LFO at full
// fade-in.
struct BigView {
  Fixture<WaveformBackgroundComponent> f{600, 400};
  WaveformBackgroundComponent* view = nullptr;
  tevra::modulation::LfoDisplayState& display =
      const_cast<tevra::modulation::LfoDisplayState&>(internals(*f.e.processor).modulationManager.display(0, 0));
  BigView(float type, bool enabled) {
    f.e.set("LFO 1 Type", type);
    f.e.set("LFO 1 Enabled", enabled ? 1.0f : 0.0f);
    display.fadeGain.store(1.0f);
    f.subject = std::make_unique<WaveformBackgroundComponent>(*f.e.processor, 0);
    view = f.subject.get();
    view->setSize(600, 400);
  }
  juce::Point<float> at(float p, float v) const { return linePoint(*view, p, v); }
  float stroke() const { return 0.035f * static_cast<float>(view->getWidth()); }
};

// The pulse's edge is drawn upright at the point before the middle.
TEST(LfoView, ThePulseEdgeIsUprightAtTheLastPointOfTheFirstHalf) {
  BigView v(4.5f, false);
  const auto image = paintInto(*v.view);
  const auto top = v.at(14.0f / 30.0f, -1.0f), bottom = v.at(15.0f / 30.0f, 1.0f);
  ASSERT_EQ(v.view->shownType, WaveformBackgroundComponent::Pulse);
  for (const float between : {0.25f, 0.5f, 0.75f}) {
    const int y = juce::roundToInt(top.y + between * (bottom.y - top.y));
    EXPECT_NEAR(inkCentreInRow(image, y), top.x, 1.5f) << "row " << y;
  }
}

// A sample-and-hold line steps upright at the left edge, from the value held
// before to the value held now, and one point before the right end, to the
// value of the next cycle.
TEST(LfoView, SampleAndHoldStepsAreUprightAtBothEnds) {
  BigView v(5.5f, false);
  v.display.sampleValue.store(0.8f);
  v.display.nextSampleValue.store(-0.8f);
  const auto image = paintInto(*v.view);
  ASSERT_EQ(v.view->shownType, WaveformBackgroundComponent::SampleAndHold);
  const int half = v.view->getWidth() / 2;
  const auto left = v.at(0.0f, -0.4f);
  EXPECT_NEAR(inkCentreInRow(image, juce::roundToInt(left.y), 0, half), left.x, 1.5f);
  const auto right = v.at(29.0f / 30.0f, 0.4f);
  EXPECT_NEAR(inkCentreInRow(image, juce::roundToInt(right.y), half), right.x, 1.5f);
  // Held at -0.8 now (drawn at +0.8): the old held value becomes the left step's start.
  v.display.sampleValue.store(-0.8f);
  v.display.nextSampleValue.store(0.3f);
  const auto after = paintInto(*v.view);
  const auto middle = v.at(0.0f, 0.0f);
  EXPECT_NEAR(inkCentreInRow(after, juce::roundToInt(middle.y), 0, half), middle.x, 1.5f);
}

struct BandCase {
  float phase;
  std::vector<float> bandAt, lineAt;  // x as a fraction of the width
};

// The band is centred at 0.22 w + phase x 0.56 w; near either end its
// remainder shows at the other end, 0.56 w away.
TEST(LfoView, TheBandWrapsToTheOtherEndNearEitherEnd) {
  const BandCase cases[] = {
      {0.05f, {0.248f, 0.808f}, {0.6f}},
      {0.95f, {0.752f, 0.192f}, {0.4f}},
      {0.5f, {0.5f}, {0.192f, 0.808f}},
  };
  BigView v(4.5f, true);
  const float w = static_cast<float>(v.view->getWidth());
  const float h = static_cast<float>(v.view->getHeight());
  const float edge = (14.0f / 30.0f) * (w - 0.5f * h) + 0.25f * h;
  auto onLine = [&](float fraction) {
    const float x = fraction * w;
    return juce::Point<int>(juce::roundToInt(x), juce::roundToInt(v.at(0.0f, x < edge ? -1.0f : 1.0f).y));
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("phase " + juce::String(c.phase));
    v.display.phase.store(c.phase);
    const auto image = paintInto(*v.view);
    for (float x : c.bandAt) EXPECT_LT(image.getPixelAt(onLine(x).x, onLine(x).y).getRed(), 195) << "band at " << x;
    for (float x : c.lineAt) EXPECT_GT(image.getPixelAt(onLine(x).x, onLine(x).y).getRed(), 205) << "line at " << x;
  }
}

// ---------------------------------------------------------------------------
// LFO panels

struct WeightCase {
  std::initializer_list<bool> enabled;
  float x, y;
  std::array<float, 4> weights;
};

TEST(LfoAmountPanel, WeightTableFollowsTheRenderFormula) {
  const WeightCase cases[] = {
      {{false, false, false, false}, 0.1f, 0.9f, {0.0f, 0.0f, 0.0f, 0.0f}},
      {{false, true, false, false}, 0.1f, 0.9f, {0.0f, 1.0f, 0.0f, 0.0f}},
      {{true, true, true, true}, 0.5f, 0.5f, {0.25f, 0.25f, 0.25f, 0.25f}},
  };
  Fixture<LfoPanelBottom> f(605, 100);
  auto& panel = f.make();
  for (const auto& c : cases) {
    f.enable(c.enabled);
    for (const auto& id : LFOConfig::getXParamNames()) f.e.set(id, c.x);
    for (const auto& id : LFOConfig::getYParamNames()) f.e.set(id, c.y);
    f.e.settle(30);
    for (size_t d = 0; d < 6; ++d)
      for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(panel.weights[d][i], c.weights[i], 1e-6f) << d << " " << i;
  }
  // Six columns of 100 pixels; 5 pixels stay empty.
  for (size_t d = 0; d < 6; ++d)
    EXPECT_EQ(panel.knobs[d]->getBounds(), juce::Rectangle<int>(static_cast<int>(d) * 100, 0, 100, 100));
}

TEST(LfoAmountPanel, RingsShowTheSelectedLfosShareOrTheIconsInTheMixView) {
  Fixture<LfoPanelBottom> f(605, 100);
  auto& panel = f.make();
  f.enable({false, true, false, false});
  f.e.set("LFO Freq Amount", 0.5f);
  f.e.set("LFO Timbre Amount", 0.0f);
  f.e.settle(30);
  panel.selectedLFO = 1;
  panel.updateLFO();
  EXPECT_FLOAT_EQ(panel.knobs[0]->modulationDepth, 1.0f);
  EXPECT_FLOAT_EQ(panel.knobs[1]->modulationDepth, 0.0f);  // amount 0: empty ring
  EXPECT_FALSE(panel.knobs[0]->showIcon);
  panel.selectedLFO = 0;
  panel.updateLFO();
  EXPECT_FLOAT_EQ(panel.knobs[0]->modulationDepth, 0.0f);
  panel.mixShown = true;
  panel.updateLFO();
  for (auto& k : panel.knobs) {
    EXPECT_TRUE(k->showIcon);
    EXPECT_FLOAT_EQ(k->modulationDepth, 0.0f);
    EXPECT_NE(k->icon, nullptr);
  }
}

// The pan destination's icon is the stereo one; every destination's icon is
// embedded, so no knob or dragger goes without one.
TEST(LfoAmountPanel, EveryDestinationHasItsEmbeddedIcon) {
  EXPECT_STREQ(LfoIcons::getLFOIconResourceNames()[5], "LFO_STEREO_svg");
  for (size_t d = 0; d < LfoIcons::getLFOIcons().size(); ++d) {
    EXPECT_NE(LfoIcons::getLFOIcons()[d].data, nullptr) << LfoIcons::getLFOIconResourceNames()[d];
    EXPECT_GT(LfoIcons::getLFOIcons()[d].size, 0) << LfoIcons::getLFOIconResourceNames()[d];
  }
}

TEST(LfoAmountPanel, PressingAKnobSelectsItsDestinationAndTheReleaseHidesThePercentages) {
  Fixture<LfoPanelBottom> f(605, 100);
  auto& panel = f.make();
  struct Route : LfoPanelBottom::Listener {
    std::vector<juce::String> calls;
    void lfoParamTargetChangedFromPanel(int d) override { calls.push_back("target " + juce::String(d)); }
    void shouldHideStatusLabels() override { calls.push_back("hide"); }
  } route;
  panel.addListener(&route);
  panel.veskoKnobMouseDown(panel.knobs[1].get());
  EXPECT_EQ(panel.selectedDestination, 1);
  EXPECT_TRUE(panel.knobs[1]->highlighted);
  EXPECT_FALSE(panel.knobs[0]->highlighted);
  panel.veskoKnobMouseUp(panel.knobs[1].get());
  EXPECT_EQ(route.calls, (std::vector<juce::String>{"target 1", "hide"}));
  panel.lfoParamChanged(7);
  for (auto& k : panel.knobs) EXPECT_FALSE(k->highlighted);
  panel.removeListener(&route);
}

TEST(LfoSelectorPanel, ButtonsRouteTheSelectionAndTheMarker) {
  Fixture<LfoPanelRight> f(80, 300);
  auto& panel = f.make();
  struct Route : LfoPanelRight::Listener {
    std::vector<juce::String> calls;
    void showMixMenu(bool on) override { calls.push_back(on ? "mix" : "lfo"); }
    void selectedLFOChanged(int i) override { calls.push_back("select " + juce::String(i)); }
  } route;
  panel.addListener(&route);
  panel.mixButton->triggerClick();
  f.e.settle(30);
  EXPECT_EQ(route.calls, std::vector<juce::String>{"mix"});
  EXPECT_EQ(panel.selectedLFO, 0);
  EXPECT_FLOAT_EQ(panel.markerPosition, static_cast<float>(panel.mixButton->getY()));
  panel.lfoButtons[2]->triggerClick();
  f.e.settle(30);
  EXPECT_EQ(route.calls, (std::vector<juce::String>{"mix", "lfo", "select 2"}));
  EXPECT_TRUE(panel.lfoButtons[2]->getToggleState());
  EXPECT_FALSE(panel.mixButton->getToggleState());
  EXPECT_FLOAT_EQ(panel.markerPosition, static_cast<float>(panel.lfoButtons[2]->getY()));
  EXPECT_EQ(panel.lfoButtons[2]->getComponentID(), "2");
  panel.removeListener(&route);
}

TEST(LfoSettingsPanel, EnablingAnLfoShowsItsSetAndOtherIndicesHideAll) {
  Fixture<LfoPanelLeft> f(80, 300);
  auto& panel = f.make();
  auto shown = [&] {
    int set = -1, visible = 0;
    for (size_t i = 0; i < panel.widgets.size(); ++i)
      for (auto* c : panel.widgets[i].all())
        if (c->isVisible()) {
          ++visible;
          set = static_cast<int>(i);
        }
    return visible == 4 ? set : (visible == 0 ? -1 : -2);
  };
  EXPECT_EQ(shown(), 0);
  f.e.set("LFO 3 Enabled", 0.0f);
  f.e.set("LFO 3 Enabled", 1.0f);
  f.e.settle(30);
  EXPECT_EQ(shown(), 2);
  f.e.set("LFO 3 Enabled", 0.0f);
  f.e.settle(30);
  EXPECT_EQ(shown(), 2);
  panel.selectedLFOChanged(-1);
  EXPECT_EQ(shown(), -1);
  panel.selectedLFOChanged(4);
  EXPECT_EQ(shown(), -1);
  panel.selectedLFOChanged(1);
  EXPECT_EQ(shown(), 1);
  // Hidden sets are laid out too.
  EXPECT_EQ(panel.widgets[3].fadeKnob->getBounds(), panel.widgets[0].fadeKnob->getBounds());
  EXPECT_EQ(panel.widgets[0].syncButton->getHeight(), static_cast<int>(0.13f * 300.0f));

  // Each click on the retrigger button steps its LFO's mode, shown and set,
  // and the fourth returns to the first.
  auto& retrigger = *panel.widgets[1].retriggerButton;
  const struct {
    const char* shown;
    int index;
  } steps[] = {{"RETRIG", 0}, {"1SHOT", 1}, {"FREE", 2}, {"RETRIG", 0}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("after " + juce::String(static_cast<int>(i)) + " clicks");
    if (i > 0) retrigger.mouseDown(guitest::mouseEvent(retrigger, {5.0f, 5.0f}));
    f.e.settle(30);
    EXPECT_EQ(retrigger.getButtonText(), steps[i].shown);
    EXPECT_EQ(f.e.plain("LFO 2 Retrigger"), static_cast<float>(steps[i].index));
    EXPECT_EQ(f.e.plain("LFO 1 Retrigger"), 0.0f);
  }
}

// The retrigger button reads its choice: the name must be painted, not only
// stored as the button's text.
TEST(LfoSettingsPanel, RetriggerButtonPaintsItsChoice) {
  Fixture<LfoPanelLeft> f(80, 300);
  auto& panel = f.make();
  auto& retrigger = *panel.widgets[0].retriggerButton;
  EXPECT_EQ(retrigger.getButtonText(), "RETRIG");
  const auto image = guitest::snapshot(retrigger);
  // Grey ink inside the frame, right of the choice indicator (the frame and
  // the indicator are blue).
  int ink = 0;
  for (int y = 3; y < image.getHeight() - 3; ++y)
    for (int x = image.getWidth() / 3; x < image.getWidth() - 3; ++x) {
      const auto c = image.getPixelAt(x, y);
      if (c.getSaturation() < 0.3f && c.getPerceivedBrightness() > 0.5f) ++ink;
    }
  EXPECT_GT(ink, 10);
}

}  // namespace
