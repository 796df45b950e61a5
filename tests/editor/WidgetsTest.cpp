// The widgets: knob value text and drag sensitivity, button looks by their
// flags, segmented selectors, the favourites heart, backgrounds and the drag
// scroller.

#include "GuiTestSupport.h"

#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/ColourPalette.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "editor/VeskoKnob.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/PresetManager.h"

using guitest::OpenEditor;

namespace {

TEST(Knob, DecimalsFollowTheParameter) {
  const std::pair<const char*, int> cases[] = {
      {"Filter Reso", 2},            // interval 0.01
      {"Delay Time", 1},             // interval 1
      {"Arp Octave", 0},             // integer
      {"Global Standalone BPM", 1},  // one decimal whatever its interval
      {"Osc Attack", 2},             // interval 0.001
      {"Arp Mode", 2},               // a choice: other types keep two
  };
  OpenEditor e;
  for (const auto& [id, decimals] : cases) {
    VeskoKnob knob(id, "Name", *e.processor, *e, "help");
    EXPECT_EQ(knob.decimals, decimals) << id;
  }
  VeskoKnob vertical("Global Standalone BPM", "BPM", *e.processor, *e, "help", juce::Slider::LinearVertical);
  EXPECT_EQ(vertical.decimals, 2) << "the style constructor has no BPM rule";
}

TEST(Knob, DragSensitivityFollowsItsHeight) {
  const struct {
    int h;
    bool bpm;
    int pixels;
  } cases[] = {{40, false, 250}, {50, false, 250}, {100, false, 500}, {300, false, 1500}, {400, false, 1500},
               {71, true, 2000}, {72, true, 2016}, {100, true, 2800}, {400, true, 8000}};
  for (const auto& c : cases) EXPECT_EQ(VeskoKnob::dragSensitivityFor(c.h, c.bpm), c.pixels) << c.h;
}

struct CountingListener : VeskoKnobListener {
  int changes = 0, downs = 0, ups = 0;
  void veskoKnobValueChanged(VeskoKnob*) override { ++changes; }
  void veskoKnobMouseDown(VeskoKnob*) override { ++downs; }
  void veskoKnobMouseUp(VeskoKnob*) override { ++ups; }
};

// Pressing shows the value with the knob's two decimals in place of the name, and releasing puts
// back the name in upper case; one press also counts as one value change for the listener.
TEST(Knob, PressShowsTheValueAndReleaseTheUpperCaseName) {
  OpenEditor e;
  e.set("Filter Freq", 0.5f);
  VeskoKnob knob("Filter Freq", "Cutoff", *e.processor, *e, "help");
  knob.setSize(80, 80);
  CountingListener listener;
  knob.addVeskoKnobListener(&listener);
  knob.addVeskoKnobListener(&listener);  // once only
  knob.mouseDown(guitest::mouseEvent(knob, {40.0f, 40.0f}));
  EXPECT_EQ(knob.nameLabel.getText(), "0.50");
  EXPECT_EQ(listener.downs, 1);
  // The listener was added twice, yet each callback arrives once, so a repeated registration is
  // ignored.
  EXPECT_EQ(listener.changes, 1);
  knob.mouseUp(guitest::mouseEvent(knob, {40.0f, 40.0f}));
  EXPECT_EQ(knob.nameLabel.getText(), "CUTOFF");
  EXPECT_EQ(listener.ups, 1);
  // With keepNameCase set, setNameLabel keeps the given text exactly as written instead of
  // upper-casing it.
  knob.keepNameCase = true;
  knob.setNameLabel("Cutoff");
  EXPECT_EQ(knob.nameLabel.getText(), "Cutoff");
}

// With showChoiceText, a press on a choice parameter shows the name of the current choice rather
// than a number, and no value-changed callback fires.
TEST(Knob, ChoiceKnobShowsTheChoiceNameAndNotifiesNobody) {
  OpenEditor e;
  e.set("Arp Rate", 2.0f);
  VeskoKnob knob("Arp Rate", "Rate", *e.processor, *e, "help");
  knob.showChoiceText = true;
  CountingListener listener;
  knob.addVeskoKnobListener(&listener);
  knob.mouseDown(guitest::mouseEvent(knob, {5.0f, 5.0f}));
  EXPECT_EQ(knob.nameLabel.getText(), "1/8");
  EXPECT_EQ(listener.changes, 0);
  knob.mouseUp(guitest::mouseEvent(knob, {5.0f, 5.0f}));
}

// The knob belongs to the editor's synth panel, so help mode can open the help box on the editor
// that owns it.
TEST(Knob, HelpModePressOpensTheHelpAndNothingElse) {
  OpenEditor e;
  e.settle();
  auto& knob = *e->synthPanel->attackKnob;
  CountingListener listener;
  knob.addVeskoKnobListener(&listener);
  e->helpMode = true;
  knob.mouseDown(guitest::mouseEvent(knob, {5.0f, 5.0f}));
  EXPECT_NE(e->helpBox, nullptr);
  // In help mode the press stops at the help box: no mouse-down callback, and the knob is not
  // marked as held.
  EXPECT_EQ(listener.downs, 0);
  EXPECT_FALSE(knob.mouseHeld);
  // The listener is a local declared after the editor, so it is destroyed first; removing it keeps
  // the knob from holding a dangling pointer while the editor is torn down.
  knob.removeVeskoKnobListener(&listener);
}

// A double click runs only onDoubleClick; the value stays at the 0.8 set before.
TEST(Knob, DoubleClickRunsOnlyItsAction) {
  OpenEditor e;
  e.set("Filter Freq", 0.8f);
  VeskoKnob knob("Filter Freq", "Cutoff", *e.processor, *e, "help");
  int calls = 0;
  knob.onDoubleClick = [&] { ++calls; };
  knob.mouseDoubleClick(guitest::mouseEvent(knob, {5.0f, 5.0f}));
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(knob.getValue(), 0.8, 1e-6);
}

// Pixel probes of one button, drawn alone at 60 x 30.
juce::Colour pixel(VeskoButton& b, int x, int y) {
  // The snapshot is taken at scale 1, so a probe coordinate maps to exactly one pixel of the 60 x
  // 30 button.
  b.setSize(60, 30);
  b.resized();
  return b.createComponentSnapshot(b.getLocalBounds(), true, 1.0f).getPixelAt(x, y);
}

// Only red, green and blue are compared, each within the tolerance; alpha is ignored, so
// transparent results need their own check.
bool near(juce::Colour a, juce::Colour b, int tolerance = 6) {
  return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance &&
         std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

// Each case applies one combination of flags to a fresh button, then reads one pixel: {30, 1} lies
// on the ring at the top edge, {30, 20} and {30, 15} lie inside, and {1, 1} is in the top-left
// corner.
TEST(Button, LooksFollowTheirFlags) {
  OpenEditor e;
  // The expected on-state fill is the dark background moved 64/255, about a quarter, of the way
  // toward the on colour.
  const auto tint = colSliderdarkBG.interpolatedWith(colBlue, 0x40 / 255.0f);
  struct Case {
    const char* what;
    std::function<void(VeskoButton&)> setUp;
    juce::Point<int> at;
    juce::Colour expected;
  };
  const Case cases[] = {
      {"ring off: ring in the off colour", [](VeskoButton&) {}, {30, 1}, colCompoGrey},
      {"ring off: no tint", [](VeskoButton&) {}, {30, 20}, colSliderdarkBG},
      {"ring on: tint of the on colour", [](VeskoButton& b) { b.setToggleState(true, juce::dontSendNotification); },
       {30, 20}, tint},
      {"led 1: grey ring whatever the state",
       [](VeskoButton& b) {
         b.ledState = 1;
         b.setToggleState(true, juce::dontSendNotification);
       },
       {30, 1}, colGrey},
      {"led 1: no tint",
       [](VeskoButton& b) {
         b.ledState = 1;
         b.setToggleState(true, juce::dontSendNotification);
       },
       {30, 20}, colSliderdarkBG},
      {"disabled: grey ring", [](VeskoButton& b) { b.setEnabled(false); }, {30, 1}, colGrey},
      {"filled on", [](VeskoButton& b) {
         b.filledBackground = true;
         b.backgroundShape = 4;
         b.setToggleState(true, juce::dontSendNotification);
       },
       {1, 1}, colBlue},
      {"filled, shape 5: no background", [](VeskoButton& b) {
         b.filledBackground = true;
         b.backgroundShape = 5;
       },
       {1, 1}, juce::Colours::transparentBlack},
      {"select outline off: outline only", [](VeskoButton& b) { b.selectOutline = true; }, {30, 15},
       juce::Colours::transparentBlack},
      {"select outline on: filled blue", [](VeskoButton& b) {
         b.selectOutline = true;
         b.setToggleState(true, juce::dontSendNotification);
       },
       {30, 15}, colBlue},
  };
  for (const auto& c : cases) {
    VeskoButton b("", *e, "help", true);
    // Every case uses blue as the on colour, which is what the tint and the filled cases expect.
    b.onColour = colBlue;
    c.setUp(b);
    const auto got = pixel(b, c.at.x, c.at.y);
    // A transparent expectation is checked through alpha alone, because near ignores alpha.
    if (c.expected.isTransparent())
      EXPECT_EQ(got.getAlpha(), 0) << c.what;
    else
      EXPECT_TRUE(near(got, c.expected)) << c.what << ": " << got.toDisplayString(true);
  }
}

// A three-state button bound to a choice parameter steps through the choices itself on each press,
// and a change made from outside updates both its text and its state.
TEST(Button, ThreeStateStepsItsChoiceAndTheTitleFollows) {
  OpenEditor e;
  e.settle();
  VeskoButton b("Global Automation Len", "Len", *e.processor, *e, "help", false);
  b.attachment.reset();  // a three-state button sets the choice itself
  b.threeState = true;
  b.bindChoice(dynamic_cast<juce::AudioParameterChoice*>(&e.parameter("Global Automation Len")));
  e.set("Global Automation Len", 0.0f);
  e.settle(40);
  // Starting from state 0, the presses step through the normalised values of three choices, 0.5,
  // then 1.0, then back to 0.0.
  b.state = 0;
  const float expected[] = {0.5f, 1.0f, 0.0f};
  for (const float x : expected) {
    b.mouseDown(guitest::mouseEvent(b, {2.0f, 2.0f}));
    EXPECT_FLOAT_EQ(e.parameter("Global Automation Len").getValue(), x);
  }
  // Setting the third choice from outside, then letting the editor settle, must reach the button:
  // its text becomes that choice's name and its state becomes 2.
  e.set("Global Automation Len", 2.0f);
  e.settle(60);
  EXPECT_EQ(b.getButtonText(), "4");
  EXPECT_EQ(b.state, 2);
}

// The tooltip text is built from the button name in upper case.
TEST(Button, TooltipAndHelpMode) {
  OpenEditor e;
  VeskoButton b("Filter", *e, "Enable Filter", true);
  EXPECT_EQ(b.getTooltip(), "Tooltip for FILTER");
  VeskoButton glyph("gear", *e, "", true);
  // Once icon text is set, the tooltip uses that icon text instead of the button name.
  glyph.setButtonIconText("\xee\xa2\xb8", VeskoButton::MaterialIcons, 22);
  EXPECT_EQ(glyph.getTooltip(), "Tooltip for " + juce::String::fromUTF8("\xee\xa2\xb8"));

  e->helpMode = true;
  b.setSize(40, 20);
  b.mouseDown(guitest::mouseEvent(b, {2.0f, 2.0f}));
  EXPECT_NE(e->helpBox, nullptr);
  // In help mode a press opens the help box and leaves the toggle off.
  EXPECT_FALSE(b.getToggleState());
}

// Six segments across 600 px give 100 px each: 250 falls in segment 2, 0 in segment 0, and 599 in
// segment 5. A press at 600, on the right edge, is clamped to the last segment rather than giving
// a seventh. The FX Selection parameter follows each choice.
TEST(SegmentsSlider, ClicksSelectTheSegmentUnderTheMouse) {
  OpenEditor e;
  e.settle();
  auto& selector = *e->fxPanel->fxSelector;  // six pages
  selector.setSize(600, 30);
  const struct {
    float x;
    int index;
  } cases[] = {{250.0f, 2}, {0.0f, 0}, {599.0f, 5}, {600.0f, 5}};
  for (const auto& c : cases) {
    selector.mouseDown(guitest::mouseEvent(selector, {c.x, 10.0f}));
    selector.mouseUp(guitest::mouseEvent(selector, {c.x, 10.0f}));
    e.settle(40);
    EXPECT_EQ(selector.selectedIndex, c.index) << c.x;
    EXPECT_EQ(static_cast<int>(e.plain("FX Selection")), c.index) << c.x;
  }
}

// Selecting segment 3 after segment 1 darkens label 3 and turns label 1 back to white; an
// out-of-range index such as 99 is clamped to the last segment, 5.
TEST(SegmentsSlider, TheSelectedEffectLabelTurnsDarkAndThePreviousWhite) {
  OpenEditor e;
  e.settle();
  auto& selector = *e->fxPanel->fxSelector;
  selector.processSelectedSegmentChange(1);
  selector.processSelectedSegmentChange(3);
  EXPECT_EQ(selector.labels[3]->findColour(juce::Label::textColourId), colSliderdarkBG);
  EXPECT_EQ(selector.labels[1]->findColour(juce::Label::textColourId), colCompoWhite);
  selector.processSelectedSegmentChange(99);
  EXPECT_EQ(selector.selectedIndex, 5);
}

// The expected indices fit 24 segments of 10 px across the 240 px selector. Moves at 5 and 8 both
// fall in segment 0 and give only one callback, 15 gives 1, and 235 gives 23. The move at 500,
// past the end, repeats 23 and adds nothing, and leaving the selector reports 0.
TEST(SegmentsSlider, EngineHoverCallsBackOncePerSegmentAndOnLeaving) {
  OpenEditor e;
  e.settle();
  auto& selector = *e->synthPanel->engineSelector;
  selector.setSize(240, 20);
  std::vector<int> hovered;
  selector.onHover = [&](int i) { hovered.push_back(i); };
  for (const float x : {5.0f, 8.0f, 15.0f, 235.0f, 500.0f}) selector.mouseMove(guitest::mouseEvent(selector, {x, 5.0f}));
  selector.mouseExit(guitest::mouseEvent(selector, {500.0f, 5.0f}));
  EXPECT_EQ(hovered, (std::vector<int>{0, 1, 23, 0}));
}

TEST(SegmentsSlider, HelpModeClickShowsHelpAndKeepsTheSelection) {
  OpenEditor e;
  e.settle();
  auto& selector = *e->fxPanel->fxSelector;
  selector.setSize(600, 30);
  e->helpMode = true;
  // The click falls in segment 4, yet in help mode the selection stays at 0.
  selector.mouseDown(guitest::mouseEvent(selector, {450.0f, 10.0f}));
  selector.mouseUp(guitest::mouseEvent(selector, {450.0f, 10.0f}));
  e.settle(40);
  EXPECT_NE(e->helpBox, nullptr);
  EXPECT_EQ(selector.selectedIndex, 0);
}

// During automation playback, an automation value moves only the highlighted segment and leaves
// the Osc Engine parameter at 0; ending playback returns the highlight to the parameter's segment.
TEST(SegmentsSlider, PlaybackMovesOnlyTheHighlight) {
  OpenEditor e;
  e.settle();
  auto& selector = *e->synthPanel->engineSelector;
  selector.setAutomationPlaybackState(true);
  selector.setAutomationValue(7.0f);
  e.settle(80);
  EXPECT_EQ(selector.selectedIndex, 7);
  EXPECT_EQ(e.plain("Osc Engine"), 0.0f);
  selector.setAutomationPlaybackState(false);
  e.settle(80);
  EXPECT_EQ(selector.selectedIndex, 0);
}

TEST(SegmentsSlider, FavouritesHeartShowsWhetherAnyFavouriteExists) {
  OpenEditor e;
  juce::AudioParameterChoice categories("Presets Category", "Presets Category",
                                        {"User Presets", "Factory", "MPE", "LFO", "Favourites"}, 0);
  // An empty factory list starts the manager with no favourites, so hasFavourites begins false.
  PresetManager presets(std::vector<PresetManager::FactoryPresetEntry>{});
  SegmentsSlider selector(&categories, *e, "Categories", juce::Slider::LinearVertical, 14.0f, &presets);
  selector.setSize(120, 250);
  ASSERT_NE(selector.heart, nullptr);
  // The last segment has an empty label, and the heart is shown in its place.
  EXPECT_EQ(selector.labels.back()->getText(), "");
  EXPECT_TRUE(selector.heart->isVisible());
  EXPECT_FALSE(selector.hasFavourites());
  // A single favourite entry is enough to make hasFavourites true.
  presets.favourites[1].insert("Pad");
  EXPECT_TRUE(selector.hasFavourites());
  // All labels stay white on this selector.
  selector.processSelectedSegmentChange(2);
  for (auto& label : selector.labels) EXPECT_EQ(label->findColour(juce::Label::textColourId), colCompoWhite);
  // Drawn in the favourites colour: light grey pixels inside the heart.
  const auto image = selector.createComponentSnapshot(selector.getLocalBounds(), true, 1.0f);
  const auto centre = selector.heart->getBounds().getCentre();
  // The probe sits 2 px below the heart's centre, and the wide tolerance of 40 allows for the fill
  // being smoothed at its edges.
  EXPECT_TRUE(near(image.getPixelAt(centre.x, centre.y + 2), colFavoriteFilled, 40));
}

// The 101 px width is halved as an integer, so both gradient points sit at x = 50. The gradient is
// linear and runs down to the bottom at y = 40.
TEST(Backgrounds, GradientHalvesTheWidthAndRoundedCornersRoundHalfAway) {
  GradientComponent gradient(juce::Colours::red, juce::Colours::blue);
  gradient.setSize(101, 40);
  gradient.updateGradient(1.0f);
  EXPECT_EQ(gradient.gradient.point1.x, 50.0f);
  EXPECT_EQ(gradient.gradient.point2.x, 50.0f);
  EXPECT_EQ(gradient.gradient.point2.y, 40.0f);
  EXPECT_FALSE(gradient.gradient.isRadial);

  // A radius of 4.5 draws corners of 5: the pixel 1 in from a corner stays clear.
  for (const auto& [radius, cornerClear] : {std::pair<float, bool>{4.5f, true}, {0.4f, false}}) {
    RoundedRectangleComponent box(juce::Colours::white, radius);
    box.setSize(40, 40);
    const auto image = box.createComponentSnapshot(box.getLocalBounds(), true, 1.0f);
    // A radius of 0.4 rounds to square corners, so the corner pixel is drawn opaque.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha() < 128, cornerClear) << radius;
  }
}

// A 1 px drag released at once does not glide, while a 1.5 px drag does, so the glide threshold
// lies between the two.
TEST(Backgrounds, DragScrollerGlidesOnlyAfterAQuickRelease) {
  juce::Viewport viewport;
  DragScrollableComponent content(viewport);
  viewport.setViewedComponent(&content, false);
  viewport.setSize(100, 100);
  viewport.setVisible(true);  // stands for a window: the glide's timer ticks
  content.setSize(100, 1000);
  for (const auto& [step, glides] : {std::pair<float, bool>{1.0f, false}, {1.5f, true}}) {
    content.mouseDown(guitest::mouseEvent(content, {10.0f, 500.0f}));
    content.mouseDrag(guitest::mouseEvent(content, {10.0f, 500.0f - step}));
    content.mouseUp(guitest::mouseEvent(content, {10.0f, 500.0f - step}));
    EXPECT_EQ(content.gliding, glides) << step;
  }
  // The glide started by the 1.5 px case must finish before the flicks below begin from a known
  // position.
  guitest::pumpUntil([&] { return !content.gliding; });

  // A flick glides on in its direction, and no further than the content's
  // own limits, well inside what the viewport would allow.
  auto flick = [&](float step) {
    content.mouseDown(guitest::mouseEvent(content, {10.0f, 500.0f}));
    content.mouseDrag(guitest::mouseEvent(content, {10.0f, 500.0f + step}));
    content.mouseUp(guitest::mouseEvent(content, {10.0f, 500.0f + step}));
    const int released = viewport.getViewPositionY();
    EXPECT_TRUE(guitest::pumpUntil([&] { return !content.gliding; }));
    return released;
  };
  for (const auto& [step, limit] : {std::pair<float, int>{-3.0f, 104}, {3.0f, 96}}) {
    SCOPED_TRACE(step);
    // Each flick starts at 100, inside the 96 to 104 limits. A drag of -3 glides down to 104 and a
    // drag of +3 glides up to 96. The release position differing from the limit shows that the
    // glide, and not the drag, reached it.
    viewport.setViewPosition(0, 100);
    content.minViewY = 96;
    content.maxViewY = 104;
    const int released = flick(step);
    EXPECT_NE(released, limit);
    EXPECT_EQ(viewport.getViewPositionY(), limit);
  }
  content.minViewY = 0;
  content.maxViewY = 10000;
  viewport.setViewPosition(0, 100);
  // With wide limits, the same flick glides past 104.
  EXPECT_GT(flick(-3.0f), 100);
  EXPECT_GT(viewport.getViewPositionY(), 104);
  // The content is a local declared after the viewport, so it is destroyed first; detaching it
  // keeps the viewport from holding a destroyed component.
  viewport.setViewedComponent(nullptr, false);
}

}  // namespace
