/*
 * Builds and lays out the editor's top strip and its helpers: a thin playhead bar, the
 * three-button preset strip, the about overlay and the header that owns them. The header
 * constructor creates every child. resized places the children on a grid derived from half the
 * width, and skips the work when the size has not changed. Clicks on the six window buttons go to
 * one outside listener, set through setClickListener and removed in the destructor. The recorder's
 * state arrives through showPlayback, showRecordArm and updateProgress, which push it into the
 * playhead and pulse the record button.
 */
#include "HeaderComponent.h"

#include "EditorBinaryData.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace {

// Colours used only in this file: the playhead's fill during playback, and the plate behind the
// preset arrows.
const juce::Colour kPlayGreen{0xFF00FF9B};
const juce::Colour kArrowPlate{0xFF2E2F35};

}  // namespace

// ---------------------------------------------------------------------------
// Playhead

PlayheadComponent::PlayheadComponent(EditorServices& e, PluginProcessor& p) : editor(e), processor(p) {
  setInterceptsMouseClicks(false, false);
}

void PlayheadComponent::paint(juce::Graphics& g) {
  if (!isPlaying) return;
  // The filled width is the loop progress times the width; e.g. a width of 132 at progress 0.5
  // draws 66 pixels. A progress of zero or less, or any width that truncates to 0, draws nothing.
  const int w = static_cast<int>(static_cast<float>(getWidth()) * progress);
  if (w <= 0) return;
  g.setColour(isRecording ? colRed : kPlayGreen);
  g.fillRect(0, 0, w, getHeight());
}

// ---------------------------------------------------------------------------
// Preset strip

PresetsHeaderComponent::PresetsHeaderComponent(EditorServices& e, PluginProcessor& p) : editor(e), processor(p) {
  presetsButton = std::make_unique<VeskoButton>("Presets", e, "Open Preset Saving/Loading Overlay", true);
  presetsButton->buttonFont = VeskoButton::RobotoRegular;
  presetsButton->textSize = 15;
  presetsButton->upperCase = false;
  presetsButton->styleButtonText("Presets", juce::Justification::left, 12);
  presetsButton->filledBackground = true;
  presetsButton->backgroundShape = 1;
  presetsButton->offColour = colSliderdarkBG;
  presetsButton->onColour = colBlueAlpha;
  presetsButton->textColour = colCompoWhite;
  presetsButton->activeTextColour = colCompoWhite;
  addAndMakeVisible(*presetsButton);

  // Makes one arrow button from an embedded SVG on the dark plate. The shape is passed to
  // backgroundShape (2 for next, 4 for previous), and the lambda hands ownership of the button
  // back to the caller.
  auto arrow = [&](const char* data, int size, const char* help, int shape) {
    auto b = std::make_unique<VeskoButton>(data, static_cast<size_t>(size), p, e, help, 0.3f, false, colCompoWhite,
                                           juce::String());
    b->filledBackground = true;
    b->backgroundShape = shape;
    b->offColour = kArrowPlate;
    b->textColour = colCompoWhite;
    b->activeTextColour = colCompoWhite;
    addAndMakeVisible(*b);
    return b;
  };
  nextButton = arrow(EditorData::ArrowRechts_svg, EditorData::ArrowRechts_svgSize, "Load Next Preset", 2);
  prevButton = arrow(EditorData::ArrowLinks_svg, EditorData::ArrowLinks_svgSize, "Load Prev Preset", 4);
}

void PresetsHeaderComponent::resized() {
  const int W = getWidth(), H = getHeight();
  const float w = static_cast<float>(W);
  // Splits the width 76/12/12 into presets, previous and next. The next button takes whatever is
  // left (W - nextX), so truncation never leaves a gap at the right edge; e.g. W=264 gives presets
  // 200 wide, previous 31 wide at x=200, and next 32 wide at x=232.
  presetsButton->setBounds(0, 0, static_cast<int>(0.76f * w), H);
  prevButton->setBounds(static_cast<int>(0.76f * w), 0, static_cast<int>(0.12f * w), H);
  const int nextX = static_cast<int>(0.88f * w);
  nextButton->setBounds(nextX, 0, W - nextX, H);
  for (auto* b : {presetsButton.get(), prevButton.get(), nextButton.get()}) b->repaint();
  repaint();
}

// ---------------------------------------------------------------------------
// About screen

juce::String AboutScreenComponent::creditsText(const juce::String& version) {
  // The about text is the version string passed in, then a fixed description and the licences of
  // the embedded fonts, as line-separated plain text.
  return "Quorvex " + version +
         "\nA polyphonic synthesizer with 24 engines, effects, LFOs, MPE and an arpeggiator.\n\n"
         "Embedded fonts:\n"
         "Roboto Regular and Roboto Medium - Apache License 2.0\n"
         "Material Icons - Apache License 2.0\n"
         "DejaVu Sans - Bitstream Vera Fonts licence (free to use, copy, modify and redistribute)";
}

AboutScreenComponent::AboutScreenComponent(EditorServices& e) : editor(e) {
  // The fonts start at the current window scale; resized sets them again, with the title in the
  // medium weight.
  const float s = e.scale();
  titleLabel = std::make_unique<juce::Label>();
  addAndMakeVisible(*titleLabel);
  titleLabel->setText("ABOUT", juce::dontSendNotification);
  titleLabel->setFont(e.getRobotoRegularFont(14.0f * s));
  titleLabel->setJustificationType(juce::Justification::centred);
  titleLabel->setColour(juce::Label::textColourId, colCompoDarkDarkGrey);
  textLabel = std::make_unique<juce::Label>();
  addAndMakeVisible(*textLabel);
  textLabel->setText(creditsText(e.version()), juce::dontSendNotification);
  textLabel->setFont(e.getRobotoRegularFont(14.0f * s));
  textLabel->setColour(juce::Label::textColourId, colCompoWhite);
  textLabel->setJustificationType(juce::Justification::topLeft);
}

void AboutScreenComponent::paint(juce::Graphics& g) {
  const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
  const float s = editor.scale();
  g.fillAll(colOverlayDarkGrey);
  g.setColour(colCompoWhite);
  // Draws a white rule 2.2 scaled pixels high across 88% of the width at 7.2% of the height, then
  // the title plate above it, behind the ABOUT label.
  g.fillRoundedRectangle(0.05f * W, 0.072f * H, 0.88f * W, 2.2f * s, 1.1f * s);
  g.fillRoundedRectangle(0.05f * W, 0.012f * H + 2.2f * s, 0.4f * W, 0.06f * H, 2.2f * s);
  g.setColour(colCompoDarkDarkGrey);
  g.drawRect(getLocalBounds().toFloat(), 2.0f);
  // The fonts follow the window's scale at the next paint.
  resized();
}

void AboutScreenComponent::resized() {
  const float s = editor.scale();
  // Positions are fractions of the overlay, so only the fonts need the scale factor.
  titleLabel->setBoundsRelative(0.05f, 0.0f, 0.4f, 0.09f);
  titleLabel->setFont(editor.getRobotoMediumFont(15.0f * s));
  titleLabel->setColour(juce::Label::textColourId, colSliderdarkBG);
  textLabel->setBoundsRelative(0.05f, 0.15f, 0.85f, 0.8f);
  textLabel->setFont(editor.getRobotoRegularFont(14.0f * s));
  textLabel->setColour(juce::Label::textColourId, colCompoWhite);
}

// ---------------------------------------------------------------------------
// Header

HeaderComponent::HeaderComponent(PluginProcessor& p, EditorServices& e) : editor(e), processor(p) {
  // One corner radius, 2.8 scaled pixels, shared by all three backdrops.
  const float radius = 1.4f * 2.0f * e.scale();

  background = std::make_unique<GradientComponent>(colHeaderBG2, colHeaderBG1);
  background->updateGradient(1.0f);
  addAndMakeVisible(*background);

  // The about button is fully transparent and toggles its own state; resized lays it exactly over
  // the product name.
  aboutButton = std::make_unique<juce::TextButton>();
  aboutButton->setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
  aboutButton->setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
  aboutButton->setColour(juce::TextButton::textColourOffId, colCompoWhite);
  aboutButton->setColour(juce::TextButton::textColourOnId, colCompoWhite);
  aboutButton->setAlpha(0.0f);
  aboutButton->setClickingTogglesState(true);
  addAndMakeVisible(*aboutButton);

  productLabel.setText("Quorvex", juce::dontSendNotification);
  productLabel.setJustificationType(juce::Justification::centredLeft);
  productLabel.setColour(juce::Label::textColourId, colCompoWhite);
  // The name label lets clicks fall through, so the transparent about button beneath it in z-order
  // receives them.
  productLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(productLabel);

  // Gives the OUT and MOD captions the same centred grey style.
  for (auto [label, text] : std::initializer_list<std::pair<juce::Label*, const char*>>{{&outLabel, "OUT"}, {&modLabel, "MOD"}}) {
    label->setText(text, juce::dontSendNotification);
    label->setJustificationType(juce::Justification::centred);
    label->setColour(juce::Label::textColourId, colTextGrey);
    addAndMakeVisible(*label);
  }

  // Each backdrop is added before its control so that it paints behind it; resized grows it by 2
  // scaled pixels around the control.
  presetsBackdrop = std::make_unique<RoundedRectangleComponent>(colCompoDarkDarkGrey, radius);
  addAndMakeVisible(*presetsBackdrop);
  presetsHeader = std::make_unique<PresetsHeaderComponent>(e, p);
  addAndMakeVisible(*presetsHeader);

  outputBackdrop = std::make_unique<RoundedRectangleComponent>(colCompoDarkDarkGrey, radius);
  addAndMakeVisible(*outputBackdrop);
  // The output selector is a segmented slider bound to the oscillator output parameter.
  outputSelector = std::make_unique<SegmentsSlider>(
      pid::OscOutput, p, e,
      "Output A is the standard output, B is a variation output, also called AUX, A+B are both outputs mixed "
      "together, A/B are both outputs mixed and strictly panned to left/right.",
      juce::Slider::LinearHorizontal, 15.0f);
  outputSelector->selectedColour = colFX;
  outputSelector->repaint();
  addAndMakeVisible(*outputSelector);

  automationBackdrop = std::make_unique<RoundedRectangleComponent>(colCompoDarkDarkGrey, radius);
  addAndMakeVisible(*automationBackdrop);
  automationComponent = std::make_unique<AutomationComponent>(p, e);
  addAndMakeVisible(*automationComponent);

  playhead = std::make_unique<PlayheadComponent>(e, p);
  addAndMakeVisible(*playhead);

  // Builds the help or settings button: an icon glyph at size 25 in the icon font on a filled
  // plate, with grey text that turns blue when active.
  auto glyphButton = [&](const char* text, const char* help, const char* glyph) {
    // The captions may hold symbols: UTF-8, not ASCII.
    auto b = std::make_unique<VeskoButton>(juce::String::fromUTF8(text), e, help, true);
    b->setButtonIconText(glyph, VeskoButton::MaterialIcons, 25);
    addAndMakeVisible(*b);
    b->filledBackground = true;
    b->backgroundShape = 0;
    b->textColour = colTextGrey;
    b->activeTextColour = colBlue;
    return b;
  };
  helpButton = glyphButton("?", "", "\xee\xa2\x87");  // U+E887, help
  // The help button starts untoggled, and no notification is sent.
  helpButton->setToggleState(false, juce::dontSendNotification);
  settingsButton = glyphButton("\xe2\x9a\x99\xef\xb8\x8e", "Settings Overlay, with additional options to change.",
                               "\xee\xa2\xb8");  // U+E8B8, settings
}

HeaderComponent::~HeaderComponent() {
  // Detaches only when a listener was attached. The list includes the preset strip's buttons,
  // which still exist here because members are destroyed after the destructor body runs.
  if (clickListener != nullptr)
    for (auto* b : windowButtons()) b->removeListener(clickListener);
}

std::array<juce::Button*, 6> HeaderComponent::windowButtons() const {
  // The fixed order of the six buttons that share the click listener; three of them come from the
  // preset strip.
  return {aboutButton.get(),
          presetsHeader->presetsButton.get(),
          presetsHeader->prevButton.get(),
          presetsHeader->nextButton.get(),
          helpButton.get(),
          settingsButton.get()};
}

void HeaderComponent::setClickListener(juce::Button::Listener* listener) {
  // The pointer is kept so that the destructor can detach the same listener.
  clickListener = listener;
  for (auto* b : windowButtons()) b->addListener(listener);
}

void HeaderComponent::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

void HeaderComponent::resized() {
  const int w = getWidth(), h = getHeight();
  // Layout runs only when the size has changed since the last run. A repeated resize with the same
  // bounds returns at once, so a scale change at the same size does not re-layout.
  if (lastLayoutBounds == juce::Rectangle<int>(0, 0, w, h)) return;
  lastLayoutBounds = {0, 0, w, h};
  const float s = editor.scale();
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  const int m = static_cast<int>(8.0f * s);
  const int c = w / 2;
  // u is one eleventh of the right half minus two margins, and every right-half control is a
  // multiple of it; e.g. w=1000 at scale 1 gives m=8, c=500 and u=44.
  const int u = static_cast<int>(static_cast<float>(c - 2 * m) / 11.0f);
  const float fu = static_cast<float>(u), fc = static_cast<float>(c);
  const int rowY = static_cast<int>(0.2f * fh), rowH = static_cast<int>(0.6f * fh);
  const int p = static_cast<int>(2.0f * s);
  // Expands a rectangle by p on every side to make its backdrop, clamping the size at zero.
  auto grown = [p](juce::Rectangle<int> r) {
    return juce::Rectangle<int>(r.getX() - p, r.getY() - p, juce::jmax(0, r.getWidth() + 2 * p),
                                juce::jmax(0, r.getHeight() + 2 * p));
  };
  const int captionY = static_cast<int>(0.13f * fh), captionH = static_cast<int>(0.76f * fh);

  background->setBounds(0, 0, w, h - 2);
  background->updateGradient(1.0f);
  productLabel.setBounds(static_cast<int>(1.6f * static_cast<float>(m)), rowY, static_cast<int>(0.16f * fw), rowH);
  productLabel.setFont(editor.getRobotoMediumFont(35.0f * s));
  aboutButton->setBounds(productLabel.getBounds());
  // The preset strip ends one margin left of centre and is 6u wide; for w=1000 that is x=228,
  // width 264.
  presetsHeader->setBounds(static_cast<int>(0.5f * fw - static_cast<float>(m)) - 6 * u, rowY, 6 * u, rowH);
  presetsBackdrop->setBounds(grown(presetsHeader->getBounds()));
  // The right half runs from the centre: the MOD caption (0.9u), the recorder (3u), the OUT
  // caption at 4.1u, then the output selector (4u). With u=44 the selector spans 720 to 896.
  modLabel.setBounds(c, captionY, static_cast<int>(0.9f * fu), captionH);
  modLabel.setFont(editor.getRobotoMediumFont(14.0f * s));
  automationComponent->setBounds(static_cast<int>(0.9f * fu + fc), rowY, 3 * u, rowH);
  automationBackdrop->setBounds(grown(automationComponent->getBounds()));
  // The playhead sits under the recorder with the same x and width, 4% of the height tall at 92%
  // of the way down.
  playhead->setBounds(automationComponent->getX(), static_cast<int>(0.92f * fh), 3 * u, static_cast<int>(0.04f * fh));
  outLabel.setBounds(static_cast<int>(4.1f * fu + fc), captionY, static_cast<int>(0.9f * fu), captionH);
  outLabel.setFont(editor.getRobotoMediumFont(14.0f * s));
  outputSelector->setBounds(static_cast<int>(5.0f * fu + fc), rowY, 4 * u, rowH);
  outputBackdrop->setBounds(grown(outputSelector->getBounds()));
  const float fm = static_cast<float>(m);
  // Help and settings are each u wide and end 0.8 margins from the right edge; with w=1000 they
  // sit at x=905 and x=949.
  helpButton->setBounds(static_cast<int>(fw - 0.8f * fm - 2.0f * fu), rowY, u, rowH);
  settingsButton->setBounds(static_cast<int>(fw - 0.8f * fm - fu), rowY, u, rowH);
  repaint();
}

juce::uint8 HeaderComponent::beatAlpha(float position, int bars) {
  // The loop position becomes a beat count: bars times four beats times the loop fraction,
  // computed in double precision before converting.
  const auto x = static_cast<float>(static_cast<double>(bars) * (4.0 * static_cast<double>(position)));
  // Only the fraction into the current beat matters, and a falls linearly from 1 to 0.2 across the
  // beat. E.g. bars=2 and position=0.3 give x=2.4, f=0.4, a=0.68 and an alpha of 173.
  const float f = x - std::floor(x);
  const float a = 1.0f - 0.8f * f;
  // The clamps keep the byte conversion in range.
  if (a <= 0.0f) return 0;
  if (a >= 1.0f) return 255;
  return static_cast<juce::uint8>(juce::roundToInt(a * 255.0f));
}

void HeaderComponent::showPlayback(bool playing) {
  // Stored so that each updateProgress call keeps the playhead's play flag in step.
  playbackActive = playing;
  playhead->isPlaying = playing;
  playhead->repaint();
}

void HeaderComponent::updateProgress(float position, int bars) {
  // Both recorder flags are copied on every call; this is how an arm set by showRecordArm reaches
  // the playhead.
  playhead->isPlaying = playbackActive;
  playhead->isRecording = recordingArmed;
  playhead->progress = position;
  playhead->repaint();
  // When no recording is armed, the record button keeps the colour it was given last.
  if (!recordingArmed) return;
  auto& record = *automationComponent->recordButton;
  record.onColour = colRecBtn.withAlpha(beatAlpha(position, bars));
  record.repaint();
}
