/*
 * Builds and lays out the synth panel. It holds the engine selector, the XY pad, the vertical
 * frequency/timbre and harmonics/morph sliders, the axis buttons that choose which parameter each
 * pad axis drives, a row of modulation knobs, and an ADSR row with a polyphony button. The
 * constructor creates every child. setEngineLabels runs on each selector hover and renames the pad
 * axes, slider labels, description and icon from the engine index and the axis toggles. resized
 * runs three juce::Grid passes over the section sizes and the metrics from the base class, and
 * skips all work when the bounds have not changed.
 */
#include "editor/ParameterIds.h"
#include "SynthComponent.h"

#include "EditorBinaryData.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/PanelTexts.h"
#include "processor/PluginProcessor.h"

#include <array>
#include <utility>

namespace {

// Each newline becomes a space, so "A\nB" becomes "A B".
std::vector<juce::String> oneLine(const std::vector<juce::String>& names) {
  std::vector<juce::String> result;
  result.reserve(names.size());
  for (const auto& n : names) result.push_back(n.replace("\n", " "));
  return result;
}

}  // namespace

SynthComponent::SynthComponent(PluginProcessor& p, EditorServices& e) : PanelContainerComponent(p, e) {
  setOpaque(true);
  // The panel itself takes no clicks, but its children do.
  setInterceptsMouseClicks(false, true);
  // These single-line copies are indexed by engine in setEngineLabels to title the pad axes.
  harmonicsAxisNames = oneLine(harmonicsNames);
  timbreAxisNames = oneLine(timbreNames);
  morphAxisNames = oneLine(morphNames);
  const float s = e.scale();  // 1.0 while the editor builds its panels

  noisyBackground = std::make_unique<NoisyBgComponent>();
  upperGradient = std::make_unique<GradientComponent>(colSynthBG3, colSynthBG4);
  lowerGradient = std::make_unique<GradientComponent>(colSynthBG4, colSynthBG3);
  // The order of adding sets the stacking: the noise lies under both gradients, and all three lie
  // under every control added later.
  for (juce::Component* c : {static_cast<juce::Component*>(noisyBackground.get()),
                             static_cast<juce::Component*>(upperGradient.get()),
                             static_cast<juce::Component*>(lowerGradient.get())})
    addAndMakeVisible(c);

  ySliderTrack = std::make_unique<RoundedRectangleComponent>(colSliderdarkBG.withAlpha(static_cast<juce::uint8>(0x66)),
                                                             2.0f * 2.2f * s);
  xSliderTrack = std::make_unique<RoundedRectangleComponent>(colSliderdarkBG.withAlpha(static_cast<juce::uint8>(0x66)),
                                                             2.0f * 2.2f * s);
  addAndMakeVisible(*ySliderTrack);
  addAndMakeVisible(*xSliderTrack);

  engineSelector = std::make_unique<SegmentsSlider>(pid::OscEngine, p, e, "", juce::Slider::LinearHorizontal, 14.0f);
  addAndMakeVisible(*engineSelector);
  engineSelector->selectedColour = colSynth;
  engineSelector->repaint();
  // Hovering a segment relabels the panel for that engine index.
  engineSelector->onHover = [this](int engine) { setEngineLabels(engine); };

  xyPad = std::make_unique<VeskoXYControl>(p, e, colSynth);
  addAndMakeAutomationComponent(xyPad.get());

  auto label = [&](const char* text) {
    auto l = std::make_unique<juce::Label>();
    l->setText(text, juce::dontSendNotification);
    l->setFont(juce::Font(12.0f));
    l->setJustificationType(juce::Justification::centred);
    l->setColour(juce::Label::textColourId, colCompoWhite);
    l->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*l);
    return l;
  };
  ySliderLabel = label("Frequency");
  xSliderLabel = label("Morph");

  // Frequency and timbre share ySliderLabel, and harmonics and morph share xSliderLabel; each pair
  // is also given the same grid cell in resized.
  auto slider = [&](const char* id, const char* name, const char* help, juce::Label* linked) {
    auto k = std::make_unique<AutomatedKnob>(id, name, p, e, help, juce::Slider::LinearVertical);
    addAndMakeAutomationComponent(k.get());
    k->externalValueLabel = linked;
    return k;
  };
  frequencySlider = slider(pid::OscFrequency, "Freq",
                           "Frequency / Pitch of the OSC from -48.0 to +48.0. Double Tap to switch between Octaves "
                           "and free Frequency Mode.",
                           ySliderLabel.get());
  // The double-click flips the octaves choice between index 0 and 1. convertTo0to1 turns the index
  // into the normalised value, and the gesture bracket makes the host record a single change. If
  // the parameter is missing or not a choice, nothing happens.
  frequencySlider->onDoubleClick = [this] {
    auto* octaves = dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter(pid::OscUseOctaves));
    if (octaves == nullptr) return;
    const int next = octaves->getIndex() == 0 ? 1 : 0;
    octaves->beginChangeGesture();
    octaves->setValueNotifyingHost(octaves->convertTo0to1(static_cast<float>(next)));
    octaves->endChangeGesture();
  };
  timbreSlider = slider(pid::OscTimbre, "Timbre",
                        "Timbre: slightly different for each module. But generally sweeps the spectral content from "
                        "dark/sparse to bright/dense.",
                        ySliderLabel.get());
  harmonicsSlider = slider(pid::OscHarmonics, "Harmo",
                           "Harmonics: slightly different for each module. But generally controls the frequency "
                           "spread or the balance between the various constituents of the tone.",
                           xSliderLabel.get());
  morphSlider = slider(pid::OscMorph, "Morph",
                       "Morph: slightly different for each module. But generally explores lateral timbral "
                       "variations.",
                       xSliderLabel.get());

  auto axisButton = [&](const char* text, const char* help) {
    auto b = std::make_unique<VeskoButton>(text, e, help, true);
    b->onColour = colSynth;
    b->ledState = 2;  // both states are choices: lit either way
    addAndMakeVisible(*b);
    return b;
  };
  yAxisButton = axisButton("Freq", "Select Frequency / Timbre as Y Parameter for the XY pad. Or as slider control.");
  xAxisButton = axisButton("Harmo", "Select Harmonics / Morph as X Parameter for the XY pad. Or as slider control.");

  // The accent colour goes both into the knob's own outline field and into the slider's rotary
  // outline colour.
  auto knob = [&](const char* id, const char* name, const juce::String& help, juce::Colour accent) {
    auto k = std::make_unique<AutomatedKnob>(id, name, p, e, help);
    k->outlineColour = accent;
    k->setColour(juce::Slider::rotarySliderOutlineColourId, accent);
    addAndMakeAutomationComponent(k.get());
    return k;
  };
  lpgDecayKnob = knob(pid::OscLPGDecay, "LPG Decay", "Modulation LPG Decay / Amp Decay.", colSynth);
  timbreModKnob = knob(pid::of("Osc Timbre Mod"), "Timbre",
                       "Timbre Attenuverter: how far each note's decay envelope moves TIMBRE; left of the middle "
                       "it moves it down.",
                       colSynth);
  fmModKnob = knob(pid::of("Osc Fm Mod"), "FM",
                   "FM Mod Attenuverter: how far each note's decay envelope bends the pitch; left of the middle "
                   "it bends it down.",
                   colSynth);
  morphModKnob = knob(pid::of("Osc Morph Mod"), "Morph",
                      "Morph Attenuverter: how far each note shifts MORPH; left of the middle it shifts it down.",
                      colSynth);
  lpgColorKnob = knob(pid::OscLPGColor, "LPG Color",
                      "Turn left to give the sound a darker color. \nInternally the LPG changes from VCFA to VCA.",
                      colSynth);
  attackKnob = knob(pid::OscAttack, "Attack", "ADSR Attack", colADSR);
  decayKnob = knob(pid::OscDecay, "Decay", "ADSR Decay", colADSR);
  sustainKnob = knob(pid::OscSustain, "Sustain", "ADSR Sustain", colADSR);
  releaseKnob = knob(pid::OscRelease, "Release", "ADSR Release", colADSR);

  // The polyphony button is bound to the "Global Polyphony" parameter and shows its choice text.
  polyButton = std::make_unique<VeskoButton>(pid::of("Global Polyphony"), "Poly", p, e,
                                             "Choose between Mono (one voice) and Poly (eight voices) behavior.", true);
  polyButton->onColour = colADSR;
  polyButton->ledState = 2;
  polyButton->sideIndicator = true;
  polyButton->switchIndicator = true;
  polyButton->showChoiceText = true;
  addAndMakeVisible(*polyButton);

  auto arrow = [&](const char* utf8) {
    auto l = std::make_unique<juce::Label>();
    l->setText(juce::String::fromUTF8(utf8), juce::dontSendNotification);
    // The arrow font size is fixed from the scale at construction time.
    l->setFont(e.getAppleSymbolsFont(15.0f * s));
    l->setJustificationType(juce::Justification::centred);
    l->setColour(juce::Label::textColourId, colCompoWhite);
    l->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*l);
    return l;
  };
  yAxisArrow = arrow("\xe2\x96\xb6");  // U+25B6
  xAxisArrow = arrow("\xe2\x97\x80");  // U+25C0
}

SynthComponent::~SynthComponent() {
  // The listener is removed only when one was set. Clearing onHover stops the selector from
  // calling into this panel after it is gone.
  if (clickListener != nullptr)
    for (auto* b : {yAxisButton.get(), xAxisButton.get()}) b->removeListener(clickListener);
  engineSelector->onHover = nullptr;
}

void SynthComponent::setClickListener(juce::Button::Listener* listener) {
  // The pointer is kept so the destructor can detach it from both axis buttons.
  clickListener = listener;
  for (auto* b : {yAxisButton.get(), xAxisButton.get()}) b->addListener(listener);
}

void SynthComponent::setADSREnable(bool enabled) {
  // Only the four ADSR knobs are affected; the polyphony button keeps its state.
  for (auto* k : {attackKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get()}) k->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Engine labels and icons

void SynthComponent::setEngineIconByIndex(int engine) {
  using Icon = std::pair<const char*, int>;
  // Pointers into the embedded resources; nothing is copied or parsed here.
  static const std::array<Icon, osc::kNumEngineSlots> engineIcons{{
      {EditorData::m01_svg, EditorData::m01_svgSize}, {EditorData::m02_svg, EditorData::m02_svgSize},
      {EditorData::m03_svg, EditorData::m03_svgSize}, {EditorData::m04_svg, EditorData::m04_svgSize},
      {EditorData::m05_svg, EditorData::m05_svgSize}, {EditorData::m06_svg, EditorData::m06_svgSize},
      {EditorData::m07_svg, EditorData::m07_svgSize}, {EditorData::m08_svg, EditorData::m08_svgSize},
      {EditorData::m09_svg, EditorData::m09_svgSize}, {EditorData::m10_svg, EditorData::m10_svgSize},
      {EditorData::m11_svg, EditorData::m11_svgSize}, {EditorData::m12_svg, EditorData::m12_svgSize},
      {EditorData::m13_svg, EditorData::m13_svgSize}, {EditorData::m14_svg, EditorData::m14_svgSize},
      {EditorData::m15_svg, EditorData::m15_svgSize}, {EditorData::m16_svg, EditorData::m16_svgSize},
      {EditorData::m17_svg, EditorData::m17_svgSize}, {EditorData::m18_svg, EditorData::m18_svgSize},
      {EditorData::m19_svg, EditorData::m19_svgSize}, {EditorData::m20_svg, EditorData::m20_svgSize},
      {EditorData::m21_svg, EditorData::m21_svgSize}, {EditorData::m22_svg, EditorData::m22_svgSize},
      {EditorData::m23_svg, EditorData::m23_svgSize}, {EditorData::m24_svg, EditorData::m24_svgSize},
  }};
  // An index outside the table leaves the current icon as it is.
  if (engine < 0 || engine >= static_cast<int>(engineIcons.size())) return;
  const auto& icon = engineIcons[static_cast<size_t>(engine)];
  xyPad->setEngineIcon(icon.first, static_cast<size_t>(icon.second));
}

void SynthComponent::setEngineLabels(int engine) {
  const auto e = static_cast<size_t>(engine);
  juce::String name;
  if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter(pid::OscEngine)))
    if (engine < choice->choices.size()) name = choice->choices[engine];
  xyPad->setEngineName(name, colSynth);
  xyPad->descriptionLabel.setText(fullEngineDescription[e], juce::dontSendNotification);
  setEngineIconByIndex(engine);

  // Toggle off: the pad's Y axis drives frequency, titled "Octave", and the slider label reads
  // TIMBRE. Toggle on: Y drives timbre under that engine's axis name, and the label reads FREQ.
  // The label always names the parameter the pad is not driving. The X axis below follows the same
  // rule.
  if (!yAxisButton->getToggleState()) {
    yAxisButton->setTitle("FREQ");
    xyPad->setYParameter(pid::OscFrequency, "Octave");
    ySliderLabel->setText("TIMBRE", juce::dontSendNotification);
  } else {
    yAxisButton->setTitle("TIMBRE");
    xyPad->setYParameter(pid::OscTimbre, timbreAxisNames[e]);
    ySliderLabel->setText("FREQ", juce::dontSendNotification);
  }
  if (!xAxisButton->getToggleState()) {
    xAxisButton->setTitle("HARMO");
    xyPad->setXParameter(pid::OscHarmonics, harmonicsAxisNames[e]);
    xSliderLabel->setText("MORPH", juce::dontSendNotification);
  } else {
    xAxisButton->setTitle("MORPH");
    xyPad->setXParameter(pid::OscMorph, morphAxisNames[e]);
    xSliderLabel->setText("HARMO", juce::dontSendNotification);
  }
  // This runs only after both axis parameters are set.
  xyPad->checkAutomationData();
}

// ---------------------------------------------------------------------------
// Layout and backdrop

void SynthComponent::resized() {
  const auto local = getLocalBounds();
  // A call with unchanged bounds skips the whole layout.
  if (lastLayoutBounds == local) return;
  lastLayoutBounds = local;
  const int W = getWidth();
  const float s = editor.scale();
  const auto sections = editor.sections();
  const int U = sections.main, R = sections.row;
  // U is the height of the main section, R is the height of one row, and T is where the lower row
  // starts.
  const int T = U + R;

  // computeMetrics fills panelInset and the cell and margin sizes read on the next lines, so it
  // must run first.
  layoutBackdrop(noisyBackground.get(), *upperGradient, *lowerGradient);
  computeMetrics();
  const float m = panelInset;
  const float c = cellWidth, r = cellHeight, u = marginX, k = marginY, g = cellTop;

  using Item = juce::GridItem;
  // Margins are given left, right, top, bottom; JUCE takes top, right, bottom, left.
  auto margins = [](float left, float right, float top, float bottom) { return Item::Margin(top, right, bottom, left); };

  // withArea takes row start, column start, row end, column end on a 6 by 7 grid. The selector
  // spans row 1. The pad fills rows 2 to 7 and columns 2 to 5. Each axis button and its label sit
  // in the opposite corners of their side column. Each slider pair shares one side column.
  upperGrid = juce::Grid();
  upperGrid.templateColumns = fractions(6);
  upperGrid.templateRows = fractions(7);
  const float padSide = static_cast<float>(0.2 * static_cast<double>(c));
  const float k04 = 0.4f * k, k11 = 1.1f * k;
  upperGrid.items.add(Item(*engineSelector).withArea(1, 1, 2, 7).withMargin(margins(0, 0, 0, m)));
  upperGrid.items.add(Item(*xyPad).withArea(2, 2, 8, 6).withMargin(margins(padSide, padSide, 0, 0)));
  upperGrid.items.add(Item(*yAxisButton).withArea(2, 1, 3, 2).withMargin(margins(0, 0, 0, g)));
  upperGrid.items.add(Item(*ySliderLabel).withArea(7, 1, 8, 2).withMargin(margins(0, 0, g, 0)));
  upperGrid.items.add(Item(*xAxisButton).withArea(7, 6, 8, 7).withMargin(margins(0, 0, g, 0)));
  upperGrid.items.add(Item(*xSliderLabel).withArea(2, 6, 3, 7).withMargin(margins(0, 0, 0, g)));
  upperGrid.items.add(Item(*frequencySlider).withArea(3, 1, 8, 2).withMargin(margins(k, k, k04, k11)));
  upperGrid.items.add(Item(*timbreSlider).withArea(3, 1, 8, 2).withMargin(margins(k, k, k04, k11)));
  upperGrid.items.add(Item(*harmonicsSlider).withArea(2, 6, 7, 7).withMargin(margins(k, k, k11, k04)));
  upperGrid.items.add(Item(*morphSlider).withArea(2, 6, 7, 7).withMargin(margins(k, k, k11, k04)));
  // The grid fills the W by U upper section, inset by m on every side.
  upperGrid.performLayout({static_cast<int>(m), static_cast<int>(m), static_cast<int>(static_cast<float>(W) - 2.0f * m),
                           static_cast<int>(static_cast<float>(U) - 2.0f * m)});

  const auto pad = xyPad->getBounds();
  // The Y track runs from m + 2r down to one pixel past the bottom of the pad. With m = 10, r = 20
  // and a pad bottom of 300, it starts at y = 50 and is 251 px tall. Both tracks are c - 2 wide,
  // start 1 px right of their axis button, and the X track starts at the top of the pad.
  const int trackHeight = static_cast<int>(static_cast<float>(pad.getBottom()) - (m + 2.0f * r) + 1.0f);
  ySliderTrack->setBounds(yAxisButton->getX() + 1, static_cast<int>(m + 2.0f * r), static_cast<int>(c - 2.0f),
                          trackHeight);
  xSliderTrack->setBounds(xAxisButton->getX() + 1, pad.getY(), static_cast<int>(c - 2.0f), trackHeight);

  xSliderLabel->setFont(editor.getRobotoMediumFont(14.0f * s));
  ySliderLabel->setFont(editor.getRobotoMediumFont(14.0f * s));

  extraMargin = 0.0f;
  middleRowGrid = juce::Grid();
  middleRowGrid.templateColumns = fractions(5);
  middleRowGrid.templateRows = fractions(1);
  int column = 1;
  // The five modulation knobs take one column each, left to right.
  for (auto* knob : {lpgDecayKnob.get(), timbreModKnob.get(), fmModKnob.get(), morphModKnob.get(), lpgColorKnob.get()}) {
    middleRowGrid.items.add(Item(*knob).withArea(1, column, 2, column + 1));
    ++column;
  }
  const double md = m, cd = c;
  // The middle row starts at x = m + 0.5c and y = U + 0.9m, and is 5c wide and one row R tall.
  middleRowGrid.performLayout({static_cast<int>(md + 0.5 * cd), static_cast<int>(U + 0.9 * md),
                               static_cast<int>(5.0 * cd), R});

  const double ud = u;
  const auto yb = yAxisButton->getBounds(), xb = xAxisButton->getBounds();
  // The Y arrow overlaps the right edge of its button by 0.5u, and the X arrow sits 1.6u to the
  // left of its button. Both are 2.3u wide and 1.1 times the button's height.
  yAxisArrow->setBounds(static_cast<int>(yb.getX() + yb.getWidth() - 0.5 * ud), yb.getY(), static_cast<int>(2.3 * ud),
                        static_cast<int>(yb.getHeight() * 1.1));
  xAxisArrow->setBounds(static_cast<int>(xb.getX() - 1.6 * ud), xb.getY(), static_cast<int>(2.3 * ud),
                        static_cast<int>(xb.getHeight() * 1.1));

  lowerRowGrid = juce::Grid();
  lowerRowGrid.templateColumns = fractions(6);
  lowerRowGrid.templateRows = fractions(1);
  // The polyphony button takes column 1 and the ADSR knobs take columns 2 to 5, which leaves
  // column 6 of the six empty.
  lowerRowGrid.items.add(Item(*polyButton).withArea(1, 1, 2, 2).withMargin(margins(0, 0, rowMarginX, rowMarginY)));
  column = 2;
  for (auto* knob : {attackKnob.get(), decayKnob.get(), sustainKnob.get(), releaseKnob.get()}) {
    lowerRowGrid.items.add(Item(*knob).withArea(1, column, 2, column + 1));
    ++column;
  }
  // The lower row starts 1.3m below T and spans the width inside the insets.
  lowerRowGrid.performLayout({static_cast<int>(m), static_cast<int>(T + 1.3 * md),
                              static_cast<int>(static_cast<float>(W) - 2.0f * m), R});
}

// The panel is opaque, so the backdrop drawn by the base class has to cover the whole area.
void SynthComponent::paint(juce::Graphics& g) { paintBackdrop(g); }
