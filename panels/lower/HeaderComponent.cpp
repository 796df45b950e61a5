#include "editor/ParameterIds.h"
#include "HeaderComponent.h"

#include "editor/PluginEditor.h"
#include "processor/ColourPalette.h"
#include "processor/PluginProcessor.h"

PresetsHeaderComponent::PresetsHeaderComponent(PluginProcessor&, PluginEditor& e) : editor(e) {
  presetsButton = std::make_unique<VeskoButton>("Presets", e, "Open Preset Saving/Loading Overlay", true);
  prevButton = std::make_unique<VeskoButton>("prev", e, "Load Prev Preset", false);
  nextButton = std::make_unique<VeskoButton>("next", e, "Load Next Preset", false);
  prevButton->setButtonIconText("\xe2\x97\x80", VeskoButton::AppleSymbols, 14);  // U+25C0
  nextButton->setButtonIconText("\xe2\x96\xb6", VeskoButton::AppleSymbols, 14);  // U+25B6
  for (auto* b : {presetsButton.get(), prevButton.get(), nextButton.get()}) {
    b->filledBackground = true;
    b->backgroundShape = 3;
    b->offColour = colHeaderButtonGrey;
    b->onColour = colCompoLightGrey;
    b->textColour = colCompoWhite;
    b->activeTextColour = colSliderdarkBG;
    addAndMakeVisible(*b);
  }
}

void PresetsHeaderComponent::resized() {
  auto area = getLocalBounds();
  const int arrow = getHeight();
  prevButton->setBounds(area.removeFromLeft(arrow));
  nextButton->setBounds(area.removeFromRight(arrow));
  presetsButton->setBounds(area.reduced(editor.segmentGap, 0));
}

HeaderComponent::HeaderComponent(PluginProcessor& p, PluginEditor& e) : editor(e) {
  helpButton = std::make_unique<VeskoButton>("?", e, "", true);
  productButton = std::make_unique<VeskoButton>("QUORVEX", e, "", true);
  settingsButton = std::make_unique<VeskoButton>("settings", e, "Settings Overlay, with additional options to change.", true);
  settingsButton->setButtonIconText("\xee\xa2\xb8", VeskoButton::MaterialIcons, 22);  // U+E8B8, a gear
  for (auto* b : {helpButton.get(), settingsButton.get()}) {
    b->filledBackground = true;
    b->backgroundShape = 3;
    b->offColour = colHeaderButtonGrey;
    b->onColour = colBlue;
    b->textColour = colCompoWhite;
  }
  productButton->filledBackground = true;
  productButton->backgroundShape = 0;
  productButton->textColour = colCompoWhite;
  productButton->buttonFont = VeskoButton::RobotoMedium;
  productButton->textSize = 20;
  presetsHeader = std::make_unique<PresetsHeaderComponent>(p, e);
  outputSelector = std::make_unique<SegmentsSlider>(pid::OscOutput, p, e, "Output of the engine: A, B, both or split.",
                                                    juce::Slider::LinearHorizontal, 15.0f);
  outputSelector->selectedColour = colFX;
  automationComponent = std::make_unique<AutomationComponent>(p, e);
  for (juce::Component* c : std::initializer_list<juce::Component*>{helpButton.get(), productButton.get(),
                                                                    settingsButton.get(), presetsHeader.get(),
                                                                    outputSelector.get(), automationComponent.get()})
    addAndMakeVisible(c);
  for (auto* b : {helpButton.get(), productButton.get(), settingsButton.get(), presetsHeader->presetsButton.get(),
                  presetsHeader->prevButton.get(), presetsHeader->nextButton.get()})
    b->addListener(&e);
}

HeaderComponent::~HeaderComponent() {
  for (auto* b : {helpButton.get(), productButton.get(), settingsButton.get(), presetsHeader->presetsButton.get(),
                  presetsHeader->prevButton.get(), presetsHeader->nextButton.get()})
    b->removeListener(&editor);
}

void HeaderComponent::updateProgress(float position, int bars) {
  progress = position;
  progressBars = bars;
  repaint(playheadArea);
}

void HeaderComponent::paint(juce::Graphics& g) {
  g.setGradientFill(juce::ColourGradient(colHeaderBG2, 0.0f, 0.0f, colHeaderBG1, 0.0f,
                                         static_cast<float>(getHeight()), false));
  g.fillAll();
  const auto area = playheadArea.toFloat();
  g.setColour(colSliderdarkBG);
  g.fillRoundedRectangle(area, 2.0f * editor.uiScale);
  if (automationPlaying || automationRecording) {
    g.setColour(automationRecording ? colRecBtn : colPlayBtn);
    g.fillRoundedRectangle(area.withWidth(area.getWidth() * juce::jlimit(0.0f, 1.0f, progress)), 2.0f * editor.uiScale);
  }
  g.setColour(colTextGrey);
  g.setFont(editor.getRobotoMediumFont(11.0f * editor.uiScale));
  g.drawText(juce::String(progressBars) + (progressBars == 1 ? " BAR" : " BARS"), playheadArea,
             juce::Justification::centred, false);
}

void HeaderComponent::resized() {
  const float s = editor.uiScale;
  const int h = getHeight();
  const int pad = static_cast<int>(10 * s);
  const int buttonHeight = static_cast<int>(static_cast<float>(h) * 0.56f);
  const int y = (h - buttonHeight) / 2;
  auto row = getLocalBounds().reduced(pad, y);
  helpButton->setBounds(row.removeFromLeft(buttonHeight));
  row.removeFromLeft(pad);
  productButton->setBounds(row.removeFromLeft(static_cast<int>(130 * s)));
  settingsButton->setBounds(row.removeFromRight(buttonHeight));
  row.removeFromRight(pad);
  outputSelector->setBounds(row.removeFromRight(static_cast<int>(170 * s)));
  row.removeFromRight(pad);
  // The presets strip sits where the preset browser opens below it.
  const int presetsX = static_cast<int>(static_cast<float>(getWidth()) * 0.33f);
  row.removeFromLeft(juce::jmax(0, presetsX - row.getX()));
  presetsHeader->setBounds(row.removeFromLeft(static_cast<int>(250 * s)));
  row.removeFromLeft(pad);
  automationComponent->setBounds(row.removeFromLeft(static_cast<int>(120 * s)));
  row.removeFromLeft(pad);
  playheadArea = row.removeFromLeft(static_cast<int>(110 * s));
}
