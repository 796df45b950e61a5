// The synth panel: its layout at the four window sizes, the engine labels and
// icons, the XY pad's press, drag, recording and playback, and the sparkle
// stars; snapshots of the panel for every engine.

#include "GuiTestSupport.h"

#include "EditorBinaryData.h"
#include "editor/AutomationComponent.h"
#include "editor/ColourPalette.h"
#include "editor/PanelTexts.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/synth/SynthComponent.h"

using guitest::OpenEditor;

namespace {

// An opened editor at 1126 x 790 whose start-up timer has clicked both axis buttons.
struct Synth {
  OpenEditor e;
  explicit Synth(int w = 1126, int h = 790) {
    e->setSize(w, h);
    e.settle(200);
  }
  // Returns the panel the editor built and owns; the reference is valid only while this Synth and
  // its editor live.
  SynthComponent& panel() const { return *e->synthPanel; }
  VeskoXYControl& pad() const { return *e->synthPanel->xyPad; }
};

// Renders the panel once per engine, 0 to 23, and names each image with a two-digit engine number,
// so engine 5 is saved as "synth-panel-engine-05" and the files sort in engine order.
TEST(SynthPanel, SnapshotOfEveryEngine) {
  Synth s;
  for (int engine = 0; engine < 24; ++engine) {
    // The engine is set by its plain value, and the settle after it lets the panel show that
    // engine before the snapshot is taken.
    s.e.set("Osc Engine", static_cast<float>(engine));
    s.e.settle(40);
    const auto image = guitest::snapshot(s.panel(), "synth-panel-engine-" + juce::String(engine).paddedLeft('0', 2));
    // 563 is half of the default 1126 window width, the same panel width the worked example
    // checks.
    ASSERT_EQ(image.getWidth(), 563);
    // The pad's own light background shows at its centre.
    const auto pad = s.pad().getBounds();
    // The pad's bounds are relative to the panel, so they index the panel snapshot directly. A
    // pixel 6 in from the pad's bottom-left corner must differ from the panel's own pixel at (2,
    // 2).
    EXPECT_NE(image.getPixelAt(pad.getX() + 6, pad.getBottom() - 6), image.getPixelAt(2, 2));
  }
}

// ---------------------------------------------------------------------------
// Layout

TEST(SynthPanel, WorkedExampleAt1126x790) {
  // The expected numbers fit together: 563 - 2 * 8 = 547 is the selector's width inside the inset,
  // 547 / 6 = 91.1667 is a cell's width, 355 / 7 = 50.7143 is a cell's height, and cellTop +
  // cellBody = 11.1571 + 39.5571 = cellHeight.
  Synth s;
  auto& p = s.panel();
  EXPECT_EQ(p.getBounds().getWidth(), 563);
  EXPECT_EQ(p.getHeight(), 589);
  EXPECT_FLOAT_EQ(p.panelInset, 8.0f);
  EXPECT_NEAR(p.cellWidth, 91.1667f, 1e-3f);
  EXPECT_NEAR(p.cellHeight, 50.7143f, 1e-3f);
  EXPECT_NEAR(p.marginX, 13.0238f, 1e-3f);
  EXPECT_NEAR(p.marginY, 22.1405f, 1e-3f);
  EXPECT_NEAR(p.cellBody, 39.5571f, 1e-3f);
  EXPECT_NEAR(p.cellTop, 11.1571f, 1e-3f);
  EXPECT_NEAR(p.rowMarginX, 26.7088f, 1e-3f);
  EXPECT_NEAR(p.rowMarginY, 43.4018f, 1e-3f);
  EXPECT_FLOAT_EQ(p.extraMargin, 0.0f);
  // The grid areas show in the first and last items of each grid.
  EXPECT_EQ(p.engineSelector->getX(), 8);
  EXPECT_EQ(p.engineSelector->getY(), 8);
  EXPECT_EQ(p.engineSelector->getWidth(), 547);
  EXPECT_NEAR(p.xAxisButton->getBottom(), 8 + 355, 1);  // JUCE rounds the fractional tracks
  // The knob row starts at x 53 with knobs 91 wide, so the row's last knob ends at 53 + 5 * 91 =
  // 508.
  EXPECT_EQ(p.lpgDecayKnob->getBounds(), juce::Rectangle<int>(53, 378, 91, 109));
  EXPECT_EQ(p.lpgColorKnob->getRight(), 53 + 455);
  EXPECT_EQ(p.polyButton->getX(), 8);
  EXPECT_EQ(p.attackKnob->getY(), 490);
  EXPECT_EQ(p.attackKnob->getHeight(), 109);
  // Integer arithmetic: 5 * 547 / 6 = 455, so the release knob ends at 8 + 455 + 1 = 464, the end
  // of the fifth of six columns.
  EXPECT_EQ(p.releaseKnob->getRight(), 8 + 5 * 547 / 6 + 1);
  // The two gradients stack with no gap: 480 + 54 = 534, where the lower one starts, and it ends
  // at 587. Both span the panel's full 563 width.
  EXPECT_EQ(p.upperGradient->getBounds(), juce::Rectangle<int>(0, 480, 563, 54));
  EXPECT_EQ(p.lowerGradient->getBounds(), juce::Rectangle<int>(0, 534, 563, 53));
  EXPECT_EQ(p.yAxisArrow->getWidth(), 29);
  EXPECT_EQ(p.xAxisArrow->getWidth(), 29);
  EXPECT_EQ(p.ySliderTrack->getX(), p.yAxisButton->getX() + 1);
  EXPECT_EQ(p.xSliderTrack->getY(), p.xyPad->getY());
}

// Walks the four window sizes in turn on one editor, so each layout also follows a resize from the
// previous size.
TEST(SynthPanel, SlidersOfAPairShareTheirPlaceAtEverySize) {
  Synth s;
  for (const auto& size : {juce::Point<int>{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}}) {
    SCOPED_TRACE(juce::String(size.x) + "x" + juce::String(size.y));
    s.e->setSize(size.x, size.y);
    auto& p = s.panel();
    // Each pair of sliders must have exactly equal bounds, for frequency with timbre and for
    // harmonics with morph.
    EXPECT_EQ(p.frequencySlider->getBounds(), p.timbreSlider->getBounds());
    EXPECT_EQ(p.harmonicsSlider->getBounds(), p.morphSlider->getBounds());
    // The inset scales with the editor's uiScale, so it is 8 only when uiScale is 1.
    EXPECT_FLOAT_EQ(p.panelInset, 8.0f * s.e->uiScale);
    // The pad sits between the two slider columns, square-handled.
    EXPECT_GT(p.xyPad->getX(), p.frequencySlider->getRight());
    EXPECT_LT(p.xyPad->getRight(), p.harmonicsSlider->getX());
    // The handle must be square at every size; centreOf depends on this, since it adds one
    // halfSize to both x and y.
    EXPECT_EQ(p.xyPad->dragger->getWidth(), p.xyPad->dragger->getHeight());
    // The envelope row's sixth column stays empty.
    EXPECT_LT(p.releaseKnob->getRight(), p.getWidth() - p.releaseKnob->getWidth() / 2);
  }
}

// After the knob is moved by hand, resized() at the same size must leave it where it was. Only a
// real change of size, even one pixel out and back, lays it out again at its home bounds.
TEST(SynthPanel, ASecondLayoutOfTheSameSizeMovesNothing) {
  Synth s;
  auto& p = s.panel();
  const auto home = p.attackKnob->getBounds();
  p.attackKnob->setBounds(1, 2, 3, 4);
  p.resized();
  EXPECT_EQ(p.attackKnob->getBounds(), juce::Rectangle<int>(1, 2, 3, 4));
  p.setSize(p.getWidth() + 1, p.getHeight());
  p.setSize(p.getWidth() - 1, p.getHeight());
  EXPECT_EQ(p.attackKnob->getBounds(), home);
}

// ---------------------------------------------------------------------------
// Engine labels and icons

struct EngineLabels {
  // One row of expected texts per engine. The icon is compared as a pointer, so it must be the
  // very EditorData array, not equal bytes.
  int engine;
  const char* caption;
  const char* timbre;
  const char* harmonics;
  const char* morph;
  const char* icon;
};

// Every engine with both axis buttons off and on: the caption, the help text,
// the icon, the axes' parameters and captions, the buttons' titles and the
// slider labels.
TEST(SynthPanel, EngineLabelsFollowTheEngineAndTheAxisButtons) {
  using namespace EditorData;
  // Rows are in engine order, and each row's engine field equals its position, which the hover and
  // six-operator tests also rely on for their names.
  const EngineLabels engines[] = {
      {0, "VIRTUAL ANALOG", "Square wave", "Detune waveforms", "Saw wave", m01_svg},
      {1, "WAVESHAPING", "Wavefolder amount", "Waveshaper waveform", "Waveform asymmetry", m02_svg},
      {2, "2 OP FM", "Modulation index", "Frequency ratio", "Feedback", m03_svg},
      {3, "GRANULAR FORMANT", "Formant frequency", "Frequency ratio", "Formant w. & shape", m04_svg},
      {4, "ADDITIVE", "Prominent harmonic", "Number of bumps", "Bump shape", m05_svg},
      {5, "WAVETABLE", "Row index", "Bank selection", "Column index", m06_svg},
      {6, "CHORDS", "Chord change", "Chord type", "Waveform", m07_svg},
      {7, "SPEECH", "Species selection", "Formant filter", "Segment selection", m08_svg},
      {8, "GRANULAR CLOUD", "Grain density", "Pitch random", "Grain duration", m09_svg},
      {9, "FILTERED NOISE", "Clock freq", "Filter response", "Filter resonance", m10_svg},
      {10, "PARTICLE NOISE", "Particle density", "Frequency random", "Filter type", m11_svg},
      {11, "STRING MODEL", "Brightness", "Material select", "Decay time", m12_svg},
      {12, "MODAL RESONATOR", "Brightness", "Material select", "Decay time", m13_svg},
      {13, "BASS DRUM", "Brightness", "Attack sharpness", "Decay time", m14_svg},
      {14, "SNARE DRUM", "Modes mix", "Noise mix", "Decay time", m15_svg},
      {15, "HI-HAT", "Hipass", "Noise mix", "Decay time", m16_svg},
      {16, "VIRT. ANALOG VCF", "Filter cutoff", "Filtered character", "Waveform", m17_svg},
      {17, "PHASE DISTORTION", "Distortion amount", "Distortion frequency", "Distortion asymmetry", m18_svg},
      {18, "6 OP FM 1", "Modulator level", "Preset selection", "Env & mod time", m19_svg},
      {19, "6 OP FM 2", "Modulator level", "Preset selection", "Env & mod time", m20_svg},
      {20, "6 OP FM 3", "Modulator level", "Preset selection", "Env & mod time", m21_svg},
      {21, "WAVE TERRAIN", "Path radius", "Terrain", "Path offset", m22_svg},
      {22, "STRING MACHINE", "Chorus/filt amount", "Chord", "Waveform", m23_svg},
      {23, "CHIPTUNE", "Chord inversion", "Chord", "PW/Sync", m24_svg},
  };
  Synth s;
  auto& p = s.panel();
  auto& pad = s.pad();
  // Each engine is checked with both axis buttons off, then all engines again with both on.
  for (const bool axesOn : {false, true}) {
    for (const auto& c : engines) {
      SCOPED_TRACE(juce::String(c.engine) + (axesOn ? " on" : " off"));
      // The toggles are set without notification, so no click handler runs; setEngineLabels alone
      // must read the buttons' state.
      p.yAxisButton->setToggleState(axesOn, juce::dontSendNotification);
      p.xAxisButton->setToggleState(axesOn, juce::dontSendNotification);
      // Called twice so a second call on the same engine has to give the same texts rather than
      // change them again.
      for (int twice = 0; twice < 2; ++twice) p.setEngineLabels(c.engine);
      EXPECT_EQ(pad.engineLabel.getText(), c.caption);
      EXPECT_EQ(pad.descriptionLabel.getText(), fullEngineDescription[static_cast<size_t>(c.engine)]);
      // gtest's EXPECT_EQ on two char pointers compares addresses, so the pad must hold the
      // table's own array.
      EXPECT_EQ(pad.engineIconData, c.icon);
      // With the axes off, the pad's y axis is "Octave" over Osc Frequency and its x axis is the
      // harmonics caption; with them on, they are the timbre and morph captions.
      const juce::String yCaption = axesOn ? c.timbre : "Octave";
      const juce::String xCaption = axesOn ? c.morph : c.harmonics;
      EXPECT_EQ(pad.yParaName, axesOn ? "Osc Timbre" : "Osc Frequency");
      EXPECT_EQ(pad.yParaGUIName, yCaption);
      EXPECT_EQ(pad.yLabel.getText(), yCaption.toUpperCase());
      EXPECT_EQ(pad.xParaName, axesOn ? "Osc Morph" : "Osc Harmonics");
      EXPECT_EQ(pad.xParaGUIName, xCaption);
      // The buttons name the pair on the pad and the slider labels name the other pair. Off: the
      // pad has FREQ and HARMO, the sliders have TIMBRE and MORPH; on, the two swap.
      EXPECT_EQ(p.yAxisButton->title, axesOn ? "TIMBRE" : "FREQ");
      EXPECT_EQ(p.xAxisButton->title, axesOn ? "MORPH" : "HARMO");
      EXPECT_EQ(p.ySliderLabel->getText(), axesOn ? "FREQ" : "TIMBRE");
      EXPECT_EQ(p.xSliderLabel->getText(), axesOn ? "HARMO" : "MORPH");
    }
  }
}

// Starts on engine 21 so the preview of engine 19 can be seen to change the labels and then be
// undone.
TEST(SynthPanel, HoverPreviewsOncePerSegmentAndRestoresOnLeaving) {
  Synth s;
  s.e.set("Osc Engine", 21.0f);
  s.e.settle(40);
  auto& selector = *s.panel().engineSelector;
  // The panel's own hover handler is kept so the counting wrapper can forward to it and put it
  // back at the end.
  const auto preview = selector.onHover;
  int calls = 0;
  selector.onHover = [&](int engine) {
    ++calls;
    preview(engine);
  };
  // The selector is split into 24 equal segments, one per engine. Both x = 19.2 and x = 19.7
  // segments fall in segment 19, so the second move must not call onHover again.
  const float segment = static_cast<float>(selector.getWidth()) / 24.0f;
  const float y = static_cast<float>(selector.getHeight()) / 2.0f;
  selector.mouseMove(guitest::mouseEvent(selector, {19.2f * segment, y}, {}));
  selector.mouseMove(guitest::mouseEvent(selector, {19.7f * segment, y}, {}));
  EXPECT_EQ(calls, 1);
  // Segment 19 is engine 19, whose table row reads "6 OP FM 2" with icon m20.
  EXPECT_EQ(s.pad().engineLabel.getText(), "6 OP FM 2");
  EXPECT_EQ(s.pad().engineIconData, EditorData::m20_svg);
  EXPECT_EQ(s.pad().descriptionLabel.getText(), fullEngineDescription[19]);
  // At x = 20.5 segments the pointer crosses into segment 20, which gives the second call.
  selector.mouseMove(guitest::mouseEvent(selector, {20.5f * segment, y}, {}));
  EXPECT_EQ(calls, 2);
  // Leaving the selector is the third call, and it restores engine 21's labels. The parameter
  // itself stays at 21, since hovering only previews.
  selector.mouseExit(guitest::mouseEvent(selector, {-5.0f, y}, {}));
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(s.pad().engineLabel.getText(), "WAVE TERRAIN");
  EXPECT_EQ(s.pad().engineIconData, EditorData::m22_svg);
  EXPECT_EQ(s.e.plain("Osc Engine"), 21.0f);
  // Puts the original handler back, so the wrapper that captures this test's locals does not
  // remain on the selector.
  selector.onHover = preview;
}

TEST(SynthPanel, SixOperatorEnginesShowThePatchNameUntilTheNextLabels) {
  Synth s;
  for (int engine : {18, 19, 20}) {
    SCOPED_TRACE(engine);
    s.e.set("Osc Engine", static_cast<float>(engine));
    s.e.settle(40);
    // Engines 18, 19 and 20 give patches 5, 6 and 7, so each engine's name differs from the one
    // before.
    const int patch = engine - 13;  // a new value for every engine
    s.e.set("Osc Harmonics", (static_cast<float>(patch) + 0.5f) / 31.999f);
    // The bank index is engine - 18, from 0 to 2. An empty name would make the label check
    // meaningless, so the test stops there.
    const auto name = s.e.processor->userDataManager.getPatchName(engine - 18, patch);
    ASSERT_TRUE(name.isNotEmpty());
    // The mailbox's timer brings the change; a loaded machine may delay it.
    guitest::pumpUntil([&] { return s.pad().engineLabel.getText() == name.toUpperCase(); }, 5000);
    EXPECT_EQ(s.pad().engineLabel.getText(), name.toUpperCase());
    // Clicking the x-axis button triggers a new labelling, which must replace the patch name with
    // "6 OP FM n", where n = engine - 17; for engine 18 that gives "6 OP FM 1".
    s.panel().xAxisButton->triggerClick();
    const auto label = juce::String("6 OP FM ") + juce::String(engine - 17);
    guitest::pumpUntil([&] { return s.pad().engineLabel.getText() == label; }, 5000);
    EXPECT_EQ(s.pad().engineLabel.getText(), label);
  }
}

TEST(SynthPanel, FrequencyDoubleClickSwapsOctavesInOneGesture) {
  Synth s;
  // Listens to gestures on Osc UseOctaves alone and counts how many begin and how many end.
  auto& octaves = s.e.parameter("Osc UseOctaves");
  struct Gestures : juce::AudioProcessorParameter::Listener {
    int begun = 0, ended = 0;
    void parameterValueChanged(int, float) override {}
    void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }
  } gestures;
  octaves.addListener(&gestures);
  const float before = s.e.plain("Osc UseOctaves");
  // Each double click flips the flag between 0 and 1, so two clicks bring it back to where it
  // started.
  s.panel().frequencySlider->onDoubleClick();
  EXPECT_EQ(s.e.plain("Osc UseOctaves"), before == 0.0f ? 1.0f : 0.0f);
  s.panel().frequencySlider->onDoubleClick();
  EXPECT_EQ(s.e.plain("Osc UseOctaves"), before);
  // Two double clicks must give exactly two begin and two end gestures, one pair each, not a pair
  // per value write.
  EXPECT_EQ(gestures.begun, 2);
  EXPECT_EQ(gestures.ended, 2);
  // Detached before the local listener is destroyed, so the parameter is never left holding a
  // pointer to it.
  octaves.removeListener(&gestures);
}

TEST(SynthPanel, ADSREnableTouchesOnlyTheEnvelope) {
  Synth s;
  auto& p = s.panel();
  // Disabling must reach the four ADSR knobs only; the LPG decay knob and the poly button stay
  // enabled.
  p.setADSREnable(false);
  for (auto* k : {p.attackKnob.get(), p.decayKnob.get(), p.sustainKnob.get(), p.releaseKnob.get()})
    EXPECT_FALSE(k->isEnabled());
  EXPECT_TRUE(p.lpgDecayKnob->isEnabled());
  EXPECT_TRUE(p.polyButton->isEnabled());
  p.setADSREnable(true);
  EXPECT_TRUE(p.attackKnob->isEnabled());
}

// ---------------------------------------------------------------------------
// XY pad

struct GestureCount : juce::AudioProcessorParameter::Listener {
  // The parameters this listener is attached to. Tests declare it after their Synth, so it is
  // destroyed first and detaches while the parameters still exist.
  std::vector<juce::AudioProcessorParameter*> watched;
  int begun = 0, ended = 0;
  explicit GestureCount(std::initializer_list<juce::AudioProcessorParameter*> ps) : watched(ps) {
    for (auto* p : watched) p->addListener(this);
  }
  ~GestureCount() override {
    for (auto* p : watched) p->removeListener(this);
  }
  void parameterValueChanged(int, float) override {}
  void parameterGestureChanged(int, bool starting) override { ++(starting ? begun : ended); }
};

// The dragger's top-left position plus halfSize on each axis; this is its centre only because the
// dragger is square.
juce::Point<float> centreOf(const VeskoXYDragger& d) {
  return {static_cast<float>(d.getX()) + d.halfSize, static_cast<float>(d.getY()) + d.halfSize};
}

// With the axes on after start-up, the pad drives Osc Morph on x and Osc Timbre on y.
TEST(XYPad, APressJumpsTheHandleThereAndWritesBothAxesInOneGesturePair) {
  Synth s;
  auto& pad = s.pad();
  ASSERT_EQ(pad.xParaName, "Osc Morph");
  ASSERT_EQ(pad.yParaName, "Osc Timbre");
  GestureCount gestures{&s.e.parameter("Osc Morph"), &s.e.parameter("Osc Timbre")};
  const juce::Point<float> at{120.0f, 90.0f};
  pad.mouseDown(guitest::mouseEvent(pad, at));
  // A press anywhere moves the handle's centre to that point, within a pixel, without any drag.
  EXPECT_NEAR(centreOf(*pad.dragger).x, at.x, 1.0f);
  EXPECT_NEAR(centreOf(*pad.dragger).y, at.y, 1.0f);
  // The press begins one gesture on each of the two parameters.
  EXPECT_EQ(gestures.begun, 2);
  // The parameters keep their own step.
  EXPECT_NEAR(s.e.parameter("Osc Morph").getValue(), pad.dragger->normalisedX, 0.001f);
  EXPECT_NEAR(s.e.parameter("Osc Timbre").getValue(), pad.dragger->normalisedY, 0.001f);
  // While held, the y label shows the parameter's own text for the handle's value, at most 10
  // characters. After release it shows the upper-case caption again.
  EXPECT_EQ(pad.yLabel.getText(), s.e.parameter("Osc Timbre").getText(pad.dragger->normalisedY, 10));
  pad.mouseUp(guitest::mouseEvent(pad, at));
  EXPECT_EQ(gestures.ended, 2);
  EXPECT_EQ(pad.yLabel.getText(), pad.yParaGUIName.toUpperCase());

  // A press in a corner keeps the handle inside: top left is x 0, y 1.
  pad.mouseDown(guitest::mouseEvent(pad, {1.0f, 1.0f}));
  // A press at (1, 1) would put the handle's centre outside the pad, so the handle is clamped to
  // the top-left corner (0, 0). Y is inverted, so the top reads 1.
  EXPECT_EQ(pad.dragger->getPosition(), juce::Point<int>(0, 0));
  EXPECT_FLOAT_EQ(s.e.parameter("Osc Morph").getValue(), 0.0f);
  EXPECT_FLOAT_EQ(s.e.parameter("Osc Timbre").getValue(), 1.0f);
  pad.mouseUp(guitest::mouseEvent(pad, {1.0f, 1.0f}));
  // Each press and release adds one begin and one end per axis, so two presses give 4 of each.
  EXPECT_EQ(gestures.begun, 4);
  EXPECT_EQ(gestures.ended, 4);
}

TEST(XYPad, OnlyADragRecordsAndItRecordsOneEntryOfTwoLanes) {
  Synth s;
  auto& pad = s.pad();
  auto& m = s.e.processor->automationManager;
  // Record is armed directly on the manager, without the strip's button.
  m.recordArmed = true;
  pad.mouseDown(guitest::mouseEvent(pad, {100.0f, 100.0f}));
  pad.mouseUp(guitest::mouseEvent(pad, {100.0f, 100.0f}));
  // A press and release with no drag must add nothing to the history and must never show the start
  // marker.
  EXPECT_TRUE(m.history.empty());
  EXPECT_FALSE(pad.startPositionComponent->isVisible());

  // The playhead's position at the time of the first drag becomes the recording's start position.
  pad.updatePlayhead(0.25f);
  pad.mouseDown(guitest::mouseEvent(pad, {100.0f, 100.0f}));
  pad.mouseDrag(guitest::mouseEvent(pad, {140.0f, 60.0f}));
  EXPECT_TRUE(pad.startPositionComponent->isVisible());
  EXPECT_FLOAT_EQ(pad.recordStartPosition, 0.25f);
  pad.mouseDrag(guitest::mouseEvent(pad, {160.0f, 50.0f}));
  pad.mouseUp(guitest::mouseEvent(pad, {160.0f, 50.0f}));
  // The whole drag is one history entry holding two items, one for each axis lane.
  ASSERT_EQ(m.history.size(), 1u);
  EXPECT_EQ(m.history.back().size(), 2u);
  EXPECT_FALSE(pad.startPositionComponent->isVisible());
  // Releasing hides the marker, resets the start position to 0 and leaves no group recording open.
  EXPECT_FLOAT_EQ(pad.recordStartPosition, 0.0f);
  EXPECT_FALSE(m.groupRecording);
  m.recordArmed = false;
}

TEST(XYPad, WithPlaybackAndRecordADragWritesTheTwinsButGesturesStayOnTheParameters) {
  Synth s;
  auto& pad = s.pad();
  auto& morph = s.e.parameter("Osc Morph");
  auto& twin = s.e.parameter("Aut-Osc Morph");
  GestureCount gestures{&morph, &s.e.parameter("Osc Timbre")};
  GestureCount twinGestures{&twin, &s.e.parameter("Aut-Osc Timbre")};
  const float before = morph.getValue();
  // Playback and record are both on, so the drag is expected to write the "Aut-" twin parameters.
  pad.setAutomationPlaybackState(true);
  pad.setAutomationRecordState(true);
  pad.mouseDown(guitest::mouseEvent(pad, {40.0f, 40.0f}));
  pad.mouseDrag(guitest::mouseEvent(pad, {200.0f, 40.0f}));
  pad.mouseUp(guitest::mouseEvent(pad, {200.0f, 40.0f}));
  // The real Morph parameter keeps its value, while the twin takes the handle's x.
  EXPECT_FLOAT_EQ(morph.getValue(), before);
  EXPECT_NEAR(twin.getValue(), pad.dragger->normalisedX, 0.001f);
  EXPECT_EQ(gestures.begun, 2);
  EXPECT_EQ(gestures.ended, 2);
  // Gestures begin and end on the real parameters only; the twins get none.
  EXPECT_EQ(twinGestures.begun, 0);
  pad.setAutomationRecordState(false);
  pad.setAutomationPlaybackState(false);
}

// The pad keeps its engine icon drawn in an image of its own: every paint,
// the first after a change and the next, must look as the icon drawn directly
// over the pad, through a change of engine, of the pad's size and of the
// screen's pixel scale.
TEST(XYPad, CachedEngineIconLooksAsDrawnDirectlyAfterEveryChange) {
  // One step: the pad's size, the graphics scale, and the icon's data with its byte count.
  struct Step {
    int w, h;
    float scale;
    const char* icon;
    int size;
  };
  // After the first step, each step changes one thing: the engine, then the size, then the scale.
  // The last step changes both scale and engine.
  const Step steps[] = {
      {300, 200, 1.0f, EditorData::m01_svg, EditorData::m01_svgSize},
      {300, 200, 1.0f, EditorData::m22_svg, EditorData::m22_svgSize},  // another engine
      {420, 260, 1.0f, EditorData::m22_svg, EditorData::m22_svgSize},  // the window resized
      {420, 260, 2.0f, EditorData::m22_svg, EditorData::m22_svgSize},  // moved to a denser screen
      {420, 260, 1.25f, EditorData::m05_svg, EditorData::m05_svgSize},
  };
  Synth s;
  // A pad of the test's own, so the panel's layout never resizes it between steps.
  VeskoXYControl pad(*s.e.processor, *s.e.editor, colFX);
  // Renders into a transparent ARGB image of the scaled size, for example 420 x 260 at 1.25 gives
  // 525 x 325. The scale transform lets both paint paths draw in pad coordinates.
  const auto render = [](const Step& step, const std::function<void(juce::Graphics&)>& paint) {
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(step.w) * step.scale),
                      juce::roundToInt(static_cast<float>(step.h) * step.scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(step.scale));
    paint(g);
    return image;
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(juce::String(step.w) + "x" + juce::String(step.h) + " at " + juce::String(step.scale));
    pad.setSize(step.w, step.h);
    pad.setEngineIcon(step.icon, static_cast<size_t>(step.size));
    const auto icon = juce::Drawable::createFromImageData(step.icon, static_cast<size_t>(step.size));
    ASSERT_NE(icon, nullptr);
    // The expected image is the frame with the icon drawn directly over it, centred in the pad at
    // opacity 0.35.
    const auto expected = render(step, [&](juce::Graphics& g) {
      paintPadFrame(g, pad.getLocalBounds(), s.e->uiScale);
      icon->drawWithin(g, pad.getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 0.35f);
    });
    // Paints twice: the first paint follows the change and the second follows nothing. Both must
    // match the direct drawing pixel for pixel.
    for (int paint = 0; paint < 2; ++paint) {
      const auto drawn = render(step, [&](juce::Graphics& g) { pad.paint(g); });
      int differing = 0;
      for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
          if (drawn.getPixelAt(x, y) != expected.getPixelAt(x, y)) ++differing;
      EXPECT_EQ(differing, 0) << "paint " << paint;
    }
  }
}

TEST(XYPad, SyncedDelayTimeShowsItsChoiceWhileDragging) {
  Synth s;
  VeskoXYControl pad(*s.e.processor, *s.e.editor, colFX);
  // Points the pad at the delay's synced time on x and its feedback on y.
  pad.setSize(300, 300);
  pad.setXParameter("Delay SyncedTime", "Synced Time");
  pad.setYParameter("Delay Feedback", "Feedback");
  pad.mouseDown(guitest::mouseEvent(pad, {150.0f, 150.0f}));
  pad.mouseDrag(guitest::mouseEvent(pad, {220.0f, 150.0f}));
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(&s.e.parameter("Delay SyncedTime"));
  ASSERT_NE(choice, nullptr);
  // While dragging, the x label shows the text of the choice's current entry, not a number.
  EXPECT_EQ(pad.xLabel.getText(), choice->choices[choice->getIndex()]);
  pad.mouseUp(guitest::mouseEvent(pad, {220.0f, 150.0f}));
  // After release, the label returns to the parameter's name in upper case.
  EXPECT_EQ(pad.xLabel.getText(), choice->getName(1024).toUpperCase());
}

// In help mode the engine's help text lies over the icon and the handle: the
// pad's ground is laid behind its lines, and nowhere else, at every size.
TEST(XYPad, HelpTextHasAGroundOfItsOwnAtEverySize) {
  const std::pair<int, int> sizes[] = {{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}};
  // Each size gets a fresh editor opened at that size, so help mode starts off every time.
  for (const auto& [w, h] : sizes) {
    Synth s(w, h);
    // The help button toggles help mode; the second click at the end of the loop switches it off
    // again.
    s.e->header->helpButton->triggerClick();
    s.e.settle(60);
    auto& label = s.pad().descriptionLabel;
    ASSERT_TRUE(label.isVisible()) << w;
    ASSERT_TRUE(label.getText().isNotEmpty());
    const auto block = label.textBlock();
    ASSERT_FALSE(block.isEmpty()) << w;
    // The text's block must fit inside the label, or the corner samples below could fall outside
    // the image.
    EXPECT_TRUE(label.getLocalBounds().toFloat().contains(block)) << w;
    // A snapshot at scale 1, so image pixels and label coordinates are the same.
    const auto image = label.createComponentSnapshot(label.getLocalBounds(), false, 1.0f);
    const auto alphaAt = [&](float x, float y) { return image.getPixelAt(static_cast<int>(x), static_cast<int>(y)).getFloatAlpha(); };
    // The right and bottom edges lie just outside the block, so corners are clamped to right - 1
    // and bottom - 1. Alpha above 0.8 at each clamped corner means an opaque ground lies behind
    // the text.
    for (const auto& corner : {block.getTopLeft(), block.getTopRight(), block.getBottomLeft(), block.getBottomRight()})
      EXPECT_GT(alphaAt(juce::jlimit(0.0f, block.getRight() - 1.0f, corner.x), juce::jlimit(0.0f, block.getBottom() - 1.0f, corner.y)),
                0.8f)
          << w << ": the text's corner at " << corner.toString();
    // Below the text the pad shows through.
    const float below = block.getBottom() + label.getFont().getHeight();
    // One font height below the text must still be inside the label; otherwise the alpha sample
    // would read outside the image.
    ASSERT_LT(below, static_cast<float>(label.getHeight())) << w;
    EXPECT_EQ(alphaAt(block.getCentreX(), below), 0.0f) << w;
    s.e->header->helpButton->triggerClick();
    s.e.settle(40);
  }
}

TEST(XYPad, PlaybackFollowsTheTwinsAndReturnsToTheParametersWhenItStops) {
  Synth s;
  auto& pad = s.pad();
  // The real parameters are set to 0.2 and 0.3, values that differ from the lanes' 0.9 and 0.8.
  s.e.set("Osc Morph", 0.2f);
  s.e.set("Osc Timbre", 0.3f);
  // Both axes hold a lane: the handle shows the lanes' values.
  juce::XmlElement lanes("QuorvexParameters");
  // Each attribute holds a lane as comma-separated values; the same value twice makes the whole
  // lane constant.
  lanes.setAttribute("Automation___Osc_Morph", "0.900, 0.900");
  lanes.setAttribute("Automation___Osc_Timbre", "0.800, 0.800");
  s.e.processor->automationManager.loadAutomationsFromPreset(&lanes);
  // Makes the pad look again at which of its parameters hold lane data.
  pad.checkAutomationData();
  s.e.settle(40);
  pad.setAutomationPlaybackState(true);
  pad.setAutomationValue(0.9f);
  pad.setYAutomationValue(0.8f);
  s.e.settle(80);
  auto& d = *pad.dragger;
  // W and H are the handle's travel, the pad's size less the dragger's. X is read as x / W, and y
  // as 1 - y / H, since the top of the pad is 1.
  const float W = static_cast<float>(pad.getWidth() - d.getWidth()), H = static_cast<float>(pad.getHeight() - d.getHeight());
  EXPECT_NEAR(static_cast<float>(d.getX()) / W, 0.9f, 0.02f);
  EXPECT_NEAR(1.0f - static_cast<float>(d.getY()) / H, 0.8f, 0.02f);
  pad.setAutomationPlaybackState(false);
  // The stop lands on the next tick, however late a busy machine gives it.
  EXPECT_TRUE(guitest::pumpUntil([&] { return !pad.isTimerRunning(); }, 2000));
  // Once the timer stops, the handle is back at the real parameters' values of 0.2 and 0.3.
  EXPECT_NEAR(static_cast<float>(d.getX()) / W, 0.2f, 0.02f);
  EXPECT_NEAR(1.0f - static_cast<float>(d.getY()) / H, 0.3f, 0.02f);
}

TEST(XYPad, AChangeFromElsewhereMovesTheHandleUnlessItIsHeld) {
  Synth s;
  auto& pad = s.pad();
  s.e.set("Osc Morph", 0.75f);
  s.e.settle(40);
  // A change made outside the pad moves the handle when nothing holds it.
  EXPECT_FLOAT_EQ(pad.dragger->normalisedX, 0.75f);
  pad.mouseDown(guitest::mouseEvent(pad, {50.0f, 50.0f}));
  const auto held = pad.dragger->getPosition();
  s.e.set("Osc Morph", 0.1f);
  s.e.settle(40);
  // While the pad is pressed, a change to 0.1 made elsewhere leaves the handle exactly where it
  // was.
  EXPECT_EQ(pad.dragger->getPosition(), held);
  pad.mouseUp(guitest::mouseEvent(pad, {50.0f, 50.0f}));
}

// ---------------------------------------------------------------------------
// Sparkle stars, on a clock of the test's own

struct FakeClock {
  // The time the stars read through their clock hook. The test moves it forward by hand, so each
  // timerCallback sees an exact elapsed time.
  juce::int64 now = 1000;
};

TEST(Stars, BurstThenOnePerTenthWhileHeldAtMostThirtyAlternatingHalves) {
  FakeClock t;
  StarHandler stars(colSynth);
  // Replaces the star handler's clock, so births depend only on how far the test moves t.now.
  stars.clock = [&t] { return t.now; };
  stars.setSize(400, 300);
  stars.centre = {200, 150};
  // A press gives an immediate burst of 7 stars and starts the timer.
  stars.startSparkling();
  EXPECT_EQ(stars.liveStars(), 7);
  EXPECT_TRUE(stars.isTimerRunning());
  // Neighbouring stars always belong to opposite halves.
  for (size_t i = 1; i < stars.stars.size(); ++i) EXPECT_NE(stars.stars[i]->half, stars.stars[i - 1]->half);
  for (const auto& star : stars.stars) {
    // Half 0 flies into the upper half circle on screen, half 1 into the lower.
    if (star->half == 0) {
      // Screen y grows downward, so the upper half has direction y at or below 0.
      EXPECT_LE(star->direction.y, 1e-6f);
    } else {
      EXPECT_GE(star->direction.y, -1e-6f);
    }
  }
  // 100 ms is one birth: 7 becomes 8.
  t.now += 100;
  stars.timerCallback();
  EXPECT_EQ(stars.liveStars(), 8);
  t.now += 250;  // two births, 50 ms carried over
  stars.timerCallback();
  EXPECT_EQ(stars.liveStars(), 10);
  // The 50 ms left over plus 50 ms more makes one further birth: 10 becomes 11.
  t.now += 50;
  stars.timerCallback();
  EXPECT_EQ(stars.liveStars(), 11);
  // 600 ms is six births: 11 becomes 17.
  t.now += 600;
  stars.timerCallback();
  EXPECT_EQ(stars.liveStars(), 17);
  t.now += 100 * 40;  // 40 births asked for; stars die on the way but never more than 30 exist
  stars.timerCallback();
  // However many births are due, the star list is capped at 30 and fills up to that cap.
  EXPECT_LE(stars.stars.size(), 30u);
  EXPECT_EQ(stars.stars.size(), 30u);

  stars.sparkling = false;  // released
  // Once released, no stars are born. At most four ticks of 2000 ms each are allowed for the live
  // stars to die and the timer to stop.
  for (int i = 0; i < 4 && stars.isTimerRunning(); ++i) {
    t.now += 2000;
    stars.timerCallback();
  }
  EXPECT_EQ(stars.liveStars(), 0);
  EXPECT_FALSE(stars.isTimerRunning());
}

TEST(Stars, ANewPressKillsTheFlyingStarsAndAPadAtLevelZeroNeverSparkles) {
  FakeClock t;
  StarHandler stars(colSynth);
  stars.clock = [&t] { return t.now; };
  stars.setSize(400, 300);
  // One 300 ms tick lets stars born after the burst be in flight when the next press comes.
  stars.startSparkling();
  t.now += 300;
  stars.timerCallback();
  stars.sparkling = false;
  stars.centre = {10, 20};
  // A new press kills every flying star and gives a fresh burst of 7. Every live star starts from
  // the new centre (10, 20).
  stars.startSparkling();
  EXPECT_EQ(stars.liveStars(), 7);
  for (const auto& star : stars.stars)
    if (star->state != Star::dead) {
      EXPECT_EQ(star->origin, juce::Point<float>(10.0f, 20.0f));
    }
  stars.sparkling = false;

  Synth s;
  auto& pad = s.pad();
  // At animation level 0, a press on the pad must not start sparkling.
  pad.setAnimationLevel(0);
  pad.mouseDown(guitest::mouseEvent(pad, {60.0f, 60.0f}));
  EXPECT_FALSE(pad.starHandler->sparkling);
  pad.mouseUp(guitest::mouseEvent(pad, {60.0f, 60.0f}));
  pad.setAnimationLevel(1);
  pad.mouseDown(guitest::mouseEvent(pad, {60.0f, 60.0f}));
  // At level 1, a press sparkles with the usual burst of 7, and the release ends it.
  EXPECT_TRUE(pad.starHandler->sparkling);
  EXPECT_EQ(pad.starHandler->liveStars(), 7);
  pad.mouseUp(guitest::mouseEvent(pad, {60.0f, 60.0f}));
  EXPECT_FALSE(pad.starHandler->sparkling);
}

}  // namespace
