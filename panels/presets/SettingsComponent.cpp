/*
 * Builds the settings overlay, in which a two-segment page selector switches between a general
 * page and the MPE page. The general page holds six parameter knobs, the Bluetooth-MIDI and
 * background-audio buttons, the links and the version label. The constructor builds the knobs from
 * one table. resized lays them out on a three-by-three grid and re-reads the editor's
 * background-audio and animation settings. sliderValueChanged switches page visibility and passes
 * the animation level to the editor. The destructor detaches its listeners and destroys the
 * selector before the choice it points to.
 */
#include "SettingsComponent.h"

#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/ParameterIds.h"
#include "editor/VeskoAlert.h"
#include "processor/PluginProcessor.h"

#ifndef QUORVEX_WEBSITE_URL
// An empty default leaves the address blank, and the constructor then hides this link.
#define QUORVEX_WEBSITE_URL ""
#endif
#ifndef QUORVEX_SOCIAL_URL
#define QUORVEX_SOCIAL_URL ""
#endif

namespace {

// Used both as the slider's fill colour id and as the knob's own fillColour, so both paths draw
// the same background.
const juce::Colour colKnobBG{0xFF292A2E};

// A link opened through the editor, which tells the user when no browser
// took it. Without an address it opens the manual the editor carries,
// written out when asked for.
class EditorLink : public juce::HyperlinkButton {
 public:
  EditorLink(EditorServices& e, const juce::String& linkText, const juce::URL& address)
      : juce::HyperlinkButton(linkText, address), editor(e) {}
  // Replaces the hyperlink's own opening. The manual link is built with an empty URL, so it takes
  // the first branch, and the other two go through the editor.
  void clicked() override {
    if (getURL().isEmpty())
      editor.openManual({});
    else
      editor.openWebPage(getURL(), getButtonText());
  }

 private:
  EditorServices& editor;
};

}  // namespace

SettingsComponent::SettingsComponent(EditorServices& e, PluginProcessor& p) : editor(e), processor(p) {
  settingsPage = std::make_unique<juce::Component>();
  addAndMakeVisible(*settingsPage);

  // Each entry points at the member unique_ptr it fills, so one loop can create all six knobs and
  // store them in their members.
  struct KnobDef {
    std::unique_ptr<VeskoKnob>* member;
    const char* id;
    const char* label;
    const char* help;
  };
  const KnobDef knobs[] = {
      {&velocityLpgKnob, pid::OscVelModAmount, "Velo LPG Mod", "Link between velocity and LPG modulations knobs"},
      {&velocityVolumeKnob, pid::OscVelVolAmount, "Velo Volume", "Link between velocity and synth volume"},
      {&bpmKnob, pid::GlobalStandaloneBPM, "Bpm", "Global Standalone BPM"},
      {&automationLengthKnob, pid::GlobalAutomationLen, "Automation Len", "Global Automation Len"},
      {&rampTimeKnob, pid::OscRampTime, "Ramp Time",
       "Ramp Time to switch between different engines: Small values might cause a glitch, when switching modules."},
      {&animationLevelKnob, pid::GlobalAnimationsLevel, "Animation Level",
       "Sets the animation level for XY pads: Off disables animations, Input shows animations during user "
       "interaction, Autom shows animations during automation playback."},
  };
  for (const auto& def : knobs) {
    auto& knob = *def.member;
    knob = std::make_unique<VeskoKnob>(def.id, def.label, p, e, def.help);
    knob->setColour(juce::Slider::rotarySliderOutlineColourId, colCompoWhite);
    knob->setColour(juce::Slider::rotarySliderFillColourId, colKnobBG);
    knob->outlineColour = colCompoWhite;
    knob->fillColour = colKnobBG;
    // The BPM knob is only shown in a standalone app, but it is still created, because the grid in
    // resized and the keepNameCase loop dereference it.
    if (knob != bpmKnob || juce::JUCEApplicationBase::isStandaloneApp()) settingsPage->addAndMakeVisible(*knob);
  }
  automationLengthKnob->showChoiceText = true;
  animationLevelKnob->showChoiceText = true;
  // This is the only knob this component listens to; its value goes to the editor as the animation
  // setting.
  animationLevelKnob->addListener(this);

  versionLabel = std::make_unique<juce::Label>();
  versionLabel->setText("Version: " + e.version(), juce::dontSendNotification);
  versionLabel->setFont(e.getRobotoRegularFont(14.0f * e.scale()));
  versionLabel->setColour(juce::Label::textColourId, colCompoWhite);
  versionLabel->setJustificationType(juce::Justification::right);
  settingsPage->addAndMakeVisible(*versionLabel);

  // Its clicks reach buttonClicked, which shows pairing instructions only on macOS and does
  // nothing elsewhere.
  bluetoothMidiButton = std::make_unique<VeskoButton>("BT Midi", e, "Opens Bluetooth Connect Menu.", false);
  bluetoothMidiButton->offColour = colCompoGrey;
  bluetoothMidiButton->onColour = colBlue;
  bluetoothMidiButton->addListener(this);
  backgroundAudioButton = std::make_unique<VeskoButton>(
      "BG Audio", e, "Enables Background Audio. Audio will continue playing even when the app is in the background.",
      true);
  backgroundAudioButton->offColour = colCompoGrey;
  backgroundAudioButton->onColour = colBlue;
  backgroundAudioButton->switchIndicator = true;
  backgroundAudioButton->addListener(this);

  // The page choice is owned here rather than by the processor. Index 0 is the general page and
  // index 1 is the MPE page, matching the visibility switch in sliderValueChanged.
  pageChoice = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"Settings", 0}, "Settings",
                                                            juce::StringArray{"Settings", "MPE"}, 0);
  pageSelector = std::make_unique<SegmentsSlider>(pageChoice.get(), e, "Select between different settings pages.",
                                                  juce::Slider::LinearHorizontal, 14.0f, nullptr);
  addAndMakeVisible(*pageSelector);
  pageSelector->selectedColour = colBlue;
  pageSelector->repaint();
  pageSelector->addListener(this);

  websiteLink = std::make_unique<EditorLink>(e, "Website", juce::URL(QUORVEX_WEBSITE_URL));
  instagramLink = std::make_unique<EditorLink>(e, "Instagram", juce::URL(QUORVEX_SOCIAL_URL));
  manualLink = std::make_unique<EditorLink>(e, "Manual", juce::URL());
  // Each link is added to settingsPage, so the links hide along with the rest of the general page
  // when the MPE page is selected.
  for (auto* link : {websiteLink.get(), instagramLink.get(), manualLink.get()}) layoutHyperlinkButton(link);
  // A link without an address goes nowhere, so it is not shown.
  websiteLink->setVisible(juce::String(QUORVEX_WEBSITE_URL).isNotEmpty());
  instagramLink->setVisible(juce::String(QUORVEX_SOCIAL_URL).isNotEmpty());

  mpeSettingsPage = std::make_unique<MPESettingsComponent>(e, p);
  addAndMakeVisible(*mpeSettingsPage);
  // Starts hidden to match the choice's default index 0.
  mpeSettingsPage->setVisible(false);

  for (auto* knob : {velocityLpgKnob.get(), velocityVolumeKnob.get(), bpmKnob.get(), automationLengthKnob.get(),
                     rampTimeKnob.get(), animationLevelKnob.get()})
    knob->keepNameCase = true;
}

SettingsComponent::~SettingsComponent() {
  animationLevelKnob->removeListener(this);
  pageSelector->removeListener(this);
  // The selector keeps a pointer to the choice: it goes first.
  pageSelector.reset();
}

void SettingsComponent::layoutHyperlinkButton(juce::HyperlinkButton* link) {
  link->setColour(juce::HyperlinkButton::textColourId, colCompoWhite);
  // The 14-point font only lasts until the first resized, which resets the links to 12 points
  // times the scale.
  link->setFont(juce::Font(14.0f * editor.scale(), juce::Font::underlined), false, juce::Justification::left);
  settingsPage->addAndMakeVisible(*link);
}

void SettingsComponent::handleBluetoothMidiForMac() {
#if JUCE_MAC
  VeskoAlert::showInfoDialog(*this, "Pair Bluetooth-MIDI on macOS",
                             "To connect Bluetooth-MIDI devices, please pair them manually via Audio MIDI Setup "
                             "(Applications > Utilities). Once paired, they will appear as MIDI devices in this "
                             "application.");
#endif
}

void SettingsComponent::buttonClicked(juce::Button* button) {
  if (button == bluetoothMidiButton.get()) handleBluetoothMidiForMac();
}

void SettingsComponent::sliderValueChanged(juce::Slider* slider) {
  if (slider == pageSelector.get()) {
    // Example: selecting the second segment gives page 1, which hides settingsPage and shows the
    // MPE page. The selector sits outside settingsPage, so it stays visible on both pages.
    const int page = static_cast<int>(pageSelector->getValue());
    pageSelector->processSelectedSegmentChange(page);
    settingsPage->setVisible(page == 0);
    mpeSettingsPage->setVisible(page == 1);
  }
  if (slider == animationLevelKnob.get()) {
    // The knob's value is a choice index, so the cast gives the editor the position of Off, Input
    // or Autom.
    editor.changeAnimationSetting(static_cast<int>(animationLevelKnob->getValue()));
  }
}

void SettingsComponent::resized() {
  const int W = getWidth(), H = getHeight();
  // The layout is skipped when the size has not changed, so the settings re-read at the end happen
  // only on the first layout and after real size changes.
  if (lastLayoutBounds == juce::Rectangle<int>(0, 0, W, H)) return;
  lastLayoutBounds = {0, 0, W, H};
  repaint();

  const float s = editor.scale();
  // The gap is 3% of the width. Example: W = 600 gives g = 18, g11 = 19.8 and g22 = 39.6.
  const auto g = static_cast<float>(0.03 * W);
  pageSelector->setBoundsRelative(contentX, 0.0155f, contentWidth, 0.061f);
  settingsPage->setBoundsRelative(0.0f, 0.0f, 1.0f, 1.0f);

  using Track = juce::Grid::TrackInfo;
  knobGrid.templateColumns = {Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1))};
  knobGrid.templateRows = {Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1)), Track(juce::Grid::Fr(1))};
  const auto g11 = static_cast<float>(1.1 * static_cast<double>(g));
  const float g22 = 2.0f * g11;
  // The lambda takes its margins as left, right, top, bottom, and reorders them into Margin's top,
  // right, bottom, left order.
  auto item = [](juce::Component& c, int row, int column, float l, float r, float t, float b) {
    juce::GridItem it(c);
    it.row.start = row;
    it.column.start = column;
    it.margin = juce::GridItem::Margin(t, r, b, l);
    return it;
  };
  // Grid rows and columns are 1-based. Column 1 knobs get a wide right margin, and column 3 holds
  // the two buttons, squeezed vertically by 3.1 g above and below.
  knobGrid.items = {
      item(*velocityVolumeKnob, 1, 1, 0, g22, 0, 0),       item(*velocityLpgKnob, 1, 2, g11, g11, 0, 0),
      item(*automationLengthKnob, 2, 1, 0, g22, 0, 0),     item(*rampTimeKnob, 2, 2, g11, g11, 0, 0),
      item(*animationLevelKnob, 3, 1, 0, g22, 0, 0),       item(*bpmKnob, 3, 2, g11, g11, 0, 0),
      item(*bluetoothMidiButton, 1, 3, 2 * g, 0, 3.1f * g, 3.1f * g),
      item(*backgroundAudioButton, 2, 3, 2 * g, 0, 3.1f * g, 3.1f * g),
  };
  // The grid area starts at contentX of the width and 14% of the height, and spans contentWidth by
  // 70% of the height.
  knobGrid.performLayout({static_cast<int>(contentX * static_cast<float>(W)), static_cast<int>(0.14 * H),
                          static_cast<int>(contentWidth * static_cast<float>(W)), static_cast<int>(0.7 * H)});

  // The MPE page starts at 11% of the height, just below the selector, and fills the rest of the
  // height.
  mpeSettingsPage->setBoundsRelative(contentX, 0.11f, contentWidth, 0.89f);
  const float linkRows[] = {0.84f, 0.88f, 0.92f};
  juce::HyperlinkButton* links[] = {websiteLink.get(), instagramLink.get(), manualLink.get()};
  for (size_t i = 0; i < 3; ++i) {
    // The links sit indented at 1.5 × contentX in rows at 84%, 88% and 92% of the height. The
    // manual row shares its height with the right-justified version label.
    links[i]->setBoundsRelative(1.5f * contentX, linkRows[i], 0.5f, 0.05f);
    links[i]->setFont(juce::Font(12.0f * s, juce::Font::underlined), false, juce::Justification::left);
  }
  versionLabel->setBoundsRelative(contentX, 0.92f, contentWidth, 0.05f);
  versionLabel->setFont(editor.getRobotoMediumFont(14.0f * s));
  // dontSendNotification keeps these re-reads from calling the listeners, so the editor is not
  // told about values it just supplied.
  backgroundAudioButton->setToggleState(editor.backgroundAudioSetting(), juce::dontSendNotification);
  animationLevelKnob->setValue(editor.animationSetting(), juce::dontSendNotification);
}

void SettingsComponent::paint(juce::Graphics& g) {
  g.fillAll(colOverlayDarkGrey);
  g.setColour(colCompoDarkDarkGrey);
  g.drawRect(getLocalBounds(), 2);
}
