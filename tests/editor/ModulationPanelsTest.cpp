// The modulation pad and its draggers, the LFO waveform view and the three
// LFO panels, each in a small parent of its own (the effects panel that
// hosts them comes separately).

#include "GuiTestSupport.h"

#include "panels/modulation/LfoPanels.h"
#include "panels/modulation/VeskoXYModulation.h"
#include "panels/modulation/WaveformBackgroundComponent.h"
#include "processor/ColourPalette.h"
#include "processor/LFOConfig.h"

#include <cmath>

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

TEST(ModulationPad, SnapshotWithFourLfosAndThreeDraggers) {
  Fixture<VeskoXYModulation> f(1126 / 2 * 6 / 10, 1126 / 2 * 6 / 10);
  auto& pad = f.make(colFX);
  f.enable({true, true, true, false});
  f.e.set("LFO 2 Type", 2.5f);
  f.e.set("LFO 3 Type", 4.5f);
  f.e.set("LFO 4 Type", 1.5f);
  f.e.set("LFO Freq Amount", 0.8f);
  f.e.set("LFO Freq X Pos", 0.3f);
  f.e.set("LFO Freq Y Pos", 0.7f);
  f.e.set("LFO Morph Amount", 0.3f);
  f.e.set("LFO Morph X Pos", 0.7f);
  f.e.set("LFO Morph Y Pos", 0.4f);
  f.e.set("LFO Pan Amount", 1.0f);
  f.e.set("LFO Pan X Pos", 0.5f);
  f.e.set("LFO Pan Y Pos", 0.2f);
  // What the render would show of a playing voice: full fade-in, the LFOs at some phase.
  for (int lfo = 0; lfo < 4; ++lfo) {
    auto& display = const_cast<tevra::modulation::LfoDisplayState&>(f.e.processor->modulationManager.display(0, lfo));
    display.fadeGain.store(1.0f);
    display.phase.store(0.2f * static_cast<float>(lfo + 1));
  }
  // The views take a new type at their next paint and morph to it on their timer.
  guitest::snapshot(pad);
  f.e.settle(300);
  auto image = guitest::snapshot(pad, "modulation-pad");
  pad.updateDraggerPostion(0);
  guitest::snapshot(pad, "modulation-pad-percentages");
  // The pad's light ground inside its frame, and a dragger drawn in the pad colour.
  EXPECT_EQ(image.getPixelAt(pad.getWidth() / 2 + 20, 12).getRed(), colXYbackground.getRed());
  const auto at = pad.draggers[5]->getBounds().getCentre();
  EXPECT_EQ(image.getPixelAt(at.x + pad.draggers[5]->getWidth() / 4, at.y), colFX);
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
  auto& display = const_cast<tevra::modulation::LfoDisplayState&>(f.e.processor->modulationManager.display(0, 2));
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

  // Three clicks on the retrigger button return to the first choice.
  auto& retrigger = *panel.widgets[1].retriggerButton;
  const auto first = retrigger.getButtonText();
  for (int i = 0; i < 3; ++i) {
    retrigger.mouseDown(guitest::mouseEvent(retrigger, {5.0f, 5.0f}));
    f.e.settle(30);
  }
  EXPECT_EQ(retrigger.getButtonText(), first);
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
