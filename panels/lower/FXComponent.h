#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "editor/AutomatedKnob.h"
#include "editor/Backgrounds.h"
#include "editor/PanelContainerComponent.h"
#include "editor/SegmentsSlider.h"
#include "editor/VeskoButton.h"
#include "panels/modulation/LfoPanels.h"
#include "panels/modulation/VeskoXYModulation.h"
#include "panels/synth/VeskoXYControl.h"

#include <array>
#include <memory>

// The lower panel: the effect selector with five effect pages (effects pad,
// the page's switch and slider, the mix row) and the LFO page (four LFO pads
// or the XY modulation pad, with the LFO panels), above the arpeggiator row
// that every page shows. The editor's parameter reaction chooses the page
// and binds the pad; this panel shows the page's children and keeps the LFO
// selector, the amount panel and the modulation pad in step.
class FXComponent : public PanelContainerComponent,
                    public LfoPanelBottom::Listener,
                    public LfoPanelRight::Listener,
                    public VeskoXYModulation::Listener {
 public:
  static constexpr int kLfoPage = 5;

  FXComponent(PluginProcessor& processor, EditorServices& editor);
  ~FXComponent() override;

  void paint(juce::Graphics&) override;
  void resized() override;

  virtual void lfoParamTargetChangedFromPanel(int destination) override;
  virtual void lfoParamTargetChangedFromMix(int destination) override;
  virtual void shouldHideStatusLabels() override;
  virtual void showMixMenu(bool show) override;
  virtual void selectedLFOChanged(int lfo) override;
  // Moves the whole LFO page to one LFO: the selector's light (unless the
  // mix view shows), the settings column, the amount rings and the pad.
  void showLfo(int lfo);

  void chooseFX(int page, bool force);
  void selectFXforXY(juce::String xParameterID, juce::String yParameterID, juce::String xCaption,
                     juce::String yCaption);
  void setEngineIconByIndex(int index);
  void updatePlayhead(float position) const;
  // The marker beside the LFO selector's button clicked last.
  void placeSelectionMarker();
  // The effects pad's page icon (an embedded SVG).
  void setPadIcon(const char* data, int size);

  NoisyBgComponent noisyBackground;
  GradientComponent upperGradient, lowerGradient;
  std::unique_ptr<SegmentsSlider> fxSelector;
  std::unique_ptr<VeskoXYControl> fxPad;
  std::unique_ptr<VeskoXYModulation> modulationPad;
  std::array<std::unique_ptr<VeskoXYControl>, 4> lfoPads;
  std::unique_ptr<LfoPanelLeft> lfoPanelLeft;
  std::unique_ptr<LfoPanelRight> lfoPanelRight;
  std::unique_ptr<LfoPanelBottom> lfoPanelBottom;
  juce::Label lfoSelectionMarker;
  std::unique_ptr<AutomatedKnob> distModelSlider, chorusFeedbackSlider, phaserFeedbackSlider, delaySpreadSlider,
      reverbDiffusionSlider;
  juce::Label fxSliderLabel;
  std::unique_ptr<VeskoButton> filterOnButton, modulationSelectButton, delaySyncButton;
  std::unique_ptr<AutomatedKnob> distMixKnob, modulationMixKnob, delayMixKnob, reverbMixKnob, gainKnob;
  std::unique_ptr<RoundedRectangleComponent> fxSliderTrack;
  std::unique_ptr<VeskoButton> holdButton;
  bool isLfoPage = false;
  bool mixViewShown = false;
  int selectedLfo = 0;
  int lfoPageIndex = kLfoPage;
  juce::Grid upperGrid, middleRowGrid;
  juce::Rectangle<int> middleRowArea;
  std::unique_ptr<VeskoButton> arpButton, limiterButton;
  std::unique_ptr<AutomatedKnob> arpModeKnob, arpRateKnob, arpOctaveKnob, arpSkipKnob;
  juce::Grid lowerRowGrid;
  juce::Rectangle<int> lowerRowArea;
  int arpButtonHomeY = 0;
  int holdButtonHomeY = 0;
  int currentPage = -1;
  // The page icon last given to the effects pad.
  const char* padIconData = nullptr;
  int padIconSize = 0;
};
