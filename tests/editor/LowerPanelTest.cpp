// The effects panel (pages, pad binding, LFO views, layout), the header
// (layout, playhead, preset strip, beat colour) and snapshots of the editor
// on every page, in MPE mode and in help mode.

#include "GuiTestSupport.h"

#include "EditorBinaryData.h"
#include "editor/AutomatedKnob.h"
#include "editor/ColourPalette.h"
#include "editor/PanelTexts.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"

using guitest::OpenEditor;

namespace {

// Width and height of one editor size, in pixels.
struct Size {
  int w, h;
};
// The four editor sizes that every layout and snapshot loop runs through. 1126x790 is also the
// size whose exact pixel bounds are checked further down.
constexpr Size kSizes[] = {{765, 537}, {1126, 790}, {1294, 908}, {2252, 1580}};

// Switches page through the "FX Selection" parameter, as the host would, instead of calling the
// panel. It then settles so the panel has caught up before anything reads it.
void showPage(OpenEditor& e, int page) {
  e.set("FX Selection", static_cast<float>(page));
  e.settle(60);
}

// ---------------------------------------------------------------------------
// Effects panel

TEST(EffectsPanel, PagesShowTheirIconTrackHelpAndMixRow) {
  // One row per page and modulation mode: the pad icon expected and whether the slider track
  // shows.
  struct Case {
    int page, mod;
    const char* icon;
    bool track;
  };
  // Page 2 is listed twice because its icon depends on the modulation mode: mode 0 gives fx03c,
  // mode 1 gives fx03f. Page 0 is the only row with the slider track hidden.
  const Case cases[] = {{0, 0, EditorData::fx02_svg, false}, {1, 0, EditorData::fx01_svg, true},
                        {2, 0, EditorData::fx03c_svg, true}, {2, 1, EditorData::fx03f_svg, true},
                        {3, 0, EditorData::fx04_svg, true},  {4, 0, EditorData::fx05_svg, true}};
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  for (const auto& c : cases) {
    // Tags each failure with page and mode, e.g. "2/1".
    SCOPED_TRACE(juce::String(c.page) + "/" + juce::String(c.mod));
    // The mode is set before the page switch, so the icon checked is chosen with that mode already
    // in place.
    e.set("FX Modulation Select", static_cast<float>(c.mod));
    showPage(e, c.page);
    EXPECT_EQ(fx.currentPage, c.page);
    EXPECT_EQ(fx.padIconData, c.icon);
    EXPECT_EQ(fx.fxSliderTrack->isVisible(), c.track);
    // Descriptions are indexed by page number. The LFO page below uses entry 6.
    EXPECT_EQ(fx.fxPad->descriptionLabel.getText(), fullFxDescription[static_cast<size_t>(c.page)]);
    EXPECT_EQ(fx.fxSelector->selectedIndex, c.page);
    // The pad, gain, limiter and distortion mix controls show on each of pages 0 to 4.
    for (juce::Component* shown : {static_cast<juce::Component*>(fx.fxPad.get()), static_cast<juce::Component*>(fx.gainKnob.get()),
                                   static_cast<juce::Component*>(fx.limiterButton.get()),
                                   static_cast<juce::Component*>(fx.distMixKnob.get())})
      EXPECT_TRUE(shown->isVisible());
    // The LFO widgets stay hidden on all pages 0 to 4.
    for (juce::Component* hidden : {static_cast<juce::Component*>(fx.lfoPanelLeft.get()),
                                    static_cast<juce::Component*>(fx.lfoPanelBottom.get()),
                                    static_cast<juce::Component*>(&fx.lfoSelectionMarker)})
      EXPECT_FALSE(hidden->isVisible());
  }
  // The distortion page's label follows the model.
  showPage(e, 1);
  // Model value 4 shows the label "Sine". Page 1 is shown first, so the label read is the
  // distortion page's.
  e.set("Dist Model", 4.0f);
  e.settle(60);
  EXPECT_EQ(fx.fxSliderLabel.getText(), "Sine");

  // The LFO page keeps the last pad binding, icon, track and label.
  showPage(e, 4);
  // Page 5 is entered from page 4, so the icon fx05 and the label "SPREAD" it must keep are page
  // 4's.
  showPage(e, 5);
  EXPECT_TRUE(fx.isLfoPage);
  EXPECT_FALSE(fx.fxPad->isVisible());
  EXPECT_FALSE(fx.gainKnob->isVisible());
  EXPECT_TRUE(fx.lfoPanelBottom->isVisible());
  EXPECT_TRUE(fx.lfoPads[0]->isVisible());
  // The first LFO pad takes description entry 6, not 5.
  EXPECT_EQ(fx.lfoPads[0]->descriptionLabel.getText(), fullFxDescription[6]);
  EXPECT_EQ(fx.padIconData, EditorData::fx05_svg);
  EXPECT_TRUE(fx.fxSliderTrack->isVisible());
  EXPECT_EQ(fx.fxSliderLabel.getText(), "SPREAD");
  // The diffusion slider shares the track's cell (see the layout test). On the LFO page only the
  // track remains.
  EXPECT_FALSE(fx.reverbDiffusionSlider->isVisible());
}

// Calling chooseFX for the page already shown does nothing unless forced. Hiding the pad by hand
// shows whether the page was applied again.
TEST(EffectsPanel, ChooseFxRepeatsOnlyWhenForced) {
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  showPage(e, 3);
  fx.fxPad->setVisible(false);
  fx.chooseFX(3, false);
  EXPECT_FALSE(fx.fxPad->isVisible());
  fx.chooseFX(3, true);
  EXPECT_TRUE(fx.fxPad->isVisible());
}

TEST(EffectsPanel, LfoAndMixViewsRoundTripAndAPresetLoadSelectsLfoOne) {
  OpenEditor e;
  e.settle();
  auto& fx = *e->fxPanel;
  showPage(e, 5);
  auto& selector = *fx.lfoPanelRight;
  // sendNotificationSync runs the button's listeners before returning, so the next lines already
  // see the mix view.
  selector.mixButton->setToggleState(true, juce::sendNotificationSync);
  EXPECT_TRUE(fx.mixViewShown);
  EXPECT_TRUE(fx.modulationPad->isVisible());
  for (auto& pad : fx.lfoPads) EXPECT_FALSE(pad->isVisible());
  // The marker's Y is the mix button's Y inside the selector plus the selector's own Y, i.e. the
  // button's position in panel coordinates.
  EXPECT_EQ(fx.lfoSelectionMarker.getY(),
            static_cast<int>(static_cast<float>(selector.getY()) + static_cast<float>(selector.mixButton->getY())));

  // Choosing the third LFO (index 2) leaves the mix view and shows that LFO's pad.
  selector.lfoButtons[2]->setToggleState(true, juce::sendNotificationSync);
  EXPECT_FALSE(fx.mixViewShown);
  EXPECT_FALSE(fx.modulationPad->isVisible());
  EXPECT_TRUE(fx.lfoPads[2]->isVisible());
  EXPECT_EQ(fx.selectedLfo, 2);
  // Only the selected LFO's sync button shows in the left panel.
  EXPECT_TRUE(fx.lfoPanelLeft->widgets[2].syncButton->isVisible());
  EXPECT_FALSE(fx.lfoPanelLeft->widgets[0].syncButton->isVisible());
  EXPECT_EQ(fx.lfoPanelBottom->selectedLFO, 2);

  // Other pages leave the LFO page as it was.
  showPage(e, 0);
  EXPECT_FALSE(fx.lfoPads[2]->isVisible());
  showPage(e, 5);
  EXPECT_TRUE(fx.lfoPads[2]->isVisible());

  // A preset load puts the whole LFO page back on LFO 1: panels, light and pad.
  e->onPresetChanged();
  EXPECT_EQ(fx.selectedLfo, 0);
  EXPECT_TRUE(fx.lfoPanelLeft->widgets[0].syncButton->isVisible());
  EXPECT_EQ(fx.lfoPanelBottom->selectedLFO, 0);
  EXPECT_TRUE(fx.lfoPanelRight->lfoButtons[0]->getToggleState());
  EXPECT_FALSE(fx.lfoPanelRight->lfoButtons[2]->getToggleState());
  EXPECT_TRUE(fx.lfoPads[0]->isVisible());
  EXPECT_FALSE(fx.lfoPads[2]->isVisible());
}

TEST(EffectsPanel, GainKnobIsRegisteredWithTheMixKnobs) {
  OpenEditor e;
  e.settle();
  // A count of 1 checks that each id is registered with a knob.
  for (const char* id : {"Dist Mix", "FX Modulation Mix", "Delay Mix", "Reverb Mix", "Global Gain", "Arp Mode",
                         "Reverb Diffusion"})
    EXPECT_EQ(e->automatedKnobs.count(id), 1u) << id;
  // The entry for "Global Gain" is the effects panel's own gain knob object.
  EXPECT_EQ(e->automatedKnobs.at("Global Gain"), e->fxPanel->gainKnob.get());
  // So arming reaches it (it then writes the twin, which its lane records)
  // and playback of its lane shows on it.
  auto& gain = *e->fxPanel->gainKnob;
  // Arming through the header's record button turns on both recording and playback for the knob.
  e->header->automationComponent->recordButton->triggerClick();
  e.settle(60);
  EXPECT_TRUE(gain.recordOn);
  EXPECT_TRUE(gain.playbackOn);
  // Writing the knob's automation lane parameter shows up as the knob's automationValue.
  e.set("Aut-Global Gain", -12.0f);
  e.settle(80);
  EXPECT_FLOAT_EQ(gain.automationValue, -12.0f);
}

TEST(EffectsPanel, LayoutOfTheWorkedExampleAndSharedCells) {
  OpenEditor e;
  e.settle();
  for (const auto& size : kSizes) {
    SCOPED_TRACE(juce::String(size.w));
    e->setSize(size.w, size.h);
    auto& fx = *e->fxPanel;
    const auto pad = fx.fxPad->getBounds();
    for (auto& lfoPad : fx.lfoPads) EXPECT_EQ(lfoPad->getBounds(), pad);
    EXPECT_EQ(fx.modulationPad->getBounds(), pad);
    EXPECT_EQ(fx.modulationSelectButton->getBounds(), fx.filterOnButton->getBounds());
    EXPECT_EQ(fx.delaySyncButton->getBounds(), fx.filterOnButton->getBounds());
    for (auto* s : {fx.chorusFeedbackSlider.get(), fx.phaserFeedbackSlider.get(), fx.delaySpreadSlider.get(),
                    fx.reverbDiffusionSlider.get()})
      EXPECT_EQ(s->getBounds(), fx.distModelSlider->getBounds());
    EXPECT_EQ(fx.lfoPanelBottom->getBounds(), fx.middleRowArea);
    EXPECT_EQ(fx.lfoPanelLeft->getBottom(), fx.lfoPanelRight->getBottom());
    EXPECT_EQ(fx.arpButtonHomeY, fx.arpButton->getY());
    EXPECT_EQ(fx.holdButtonHomeY, fx.holdButton->getY());
    // A sixth of the panel width. At 1126 wide the panel is 563, so unit6 = 93, 93 / 6 = 15.5, and
    // 15.5 × 2.3 = 35.65, which truncates to 35 (checked again below).
    const int unit6 = fx.getWidth() / 6;
    EXPECT_EQ(fx.lfoSelectionMarker.getWidth(), static_cast<int>(2.3 * (unit6 / 6.0)));
  }
  e->setSize(1126, 790);
  auto& fx = *e->fxPanel;
  EXPECT_EQ(fx.getWidth(), 563);
  // The middle and lower rows are both 109 high. The lower one starts 112 below the middle one,
  // leaving a 3 px gap.
  EXPECT_EQ(fx.middleRowArea, juce::Rectangle<int>(8, 378, 547, 109));
  EXPECT_EQ(fx.lfoPanelBottom->getBounds(), juce::Rectangle<int>(8, 378, 547, 109));
  EXPECT_EQ(fx.lowerRowArea, juce::Rectangle<int>(8, 490, 547, 109));
  EXPECT_EQ(fx.fxSelector->getX(), 8);
  EXPECT_EQ(fx.fxSelector->getY(), 8);
  // The side panels name row line 10, past the seven rows: the extra rows
  // take no height, so they end with the pad's rows.
  EXPECT_EQ(fx.lfoPanelLeft->getY(), fx.fxPad->getY());
  EXPECT_EQ(fx.lfoPanelLeft->getBottom(), fx.fxPad->getBottom());
  EXPECT_LE(fx.lfoPanelLeft->getBottom(), 8 + 355 + 1);
  EXPECT_EQ(fx.lfoSelectionMarker.getWidth(), 35);
  // The marker sits 24 px left of the right panel, with its top level with the panel's top.
  EXPECT_EQ(fx.lfoSelectionMarker.getX(), fx.lfoPanelRight->getX() - 24);
  EXPECT_EQ(fx.lfoSelectionMarker.getY(), fx.lfoPanelRight->getY());
}

// ---------------------------------------------------------------------------
// Header

TEST(Header, WorkedExamplesAtTwoSizes) {
  OpenEditor e;
  e.settle();
  e->setSize(1126, 790);
  auto& h = *e->header;
  using R = juce::Rectangle<int>;
  // The header is 52 high at this size. The background fills only the top 50, and the 2 px
  // playhead at y 47 lies inside it.
  EXPECT_EQ(h.getHeight(), 52);
  // Each backdrop is its control grown by 2 px on every side, e.g. presets (261,10,294,31) gives
  // backdrop (259,8,298,35). The product label and the about button share one rectangle.
  const std::pair<juce::Component*, R> cases[] = {
      {h.background.get(), R(0, 0, 1126, 50)},          {&h.productLabel, R(12, 10, 180, 31)},
      {h.aboutButton.get(), R(12, 10, 180, 31)},        {h.presetsHeader.get(), R(261, 10, 294, 31)},
      {h.presetsBackdrop.get(), R(259, 8, 298, 35)},    {&h.modLabel, R(563, 6, 44, 39)},
      {h.automationComponent.get(), R(607, 10, 147, 31)}, {h.automationBackdrop.get(), R(605, 8, 151, 35)},
      {h.playhead.get(), R(607, 47, 147, 2)},           {&h.outLabel, R(763, 6, 44, 39)},
      {h.outputSelector.get(), R(808, 10, 196, 31)},    {h.outputBackdrop.get(), R(806, 8, 200, 35)},
      {h.helpButton.get(), R(1021, 10, 49, 31)},        {h.settingsButton.get(), R(1070, 10, 49, 31)},
  };
  // Failures name the child whose bounds differ.
  for (const auto& [child, bounds] : cases) EXPECT_EQ(child->getBounds(), bounds) << child->getName();

  e->setSize(765, 537);
  // At the smallest size the header shrinks to 35 high.
  EXPECT_EQ(h.getHeight(), 35);
  EXPECT_EQ(h.presetsHeader->getBounds(), R(179, 7, 198, 21));
  EXPECT_EQ(h.settingsButton->getBounds(), R(728, 7, 33, 21));
  // A second layout of the same size moves nothing.
  h.productLabel.setBounds(0, 0, 1, 1);
  h.resized();
  EXPECT_EQ(h.productLabel.getBounds(), R(0, 0, 1, 1));
}

TEST(Header, PresetStripSplitsItsWidth) {
  OpenEditor e;
  e.settle();
  // Built on its own from the editor and processor, so its width can be set freely.
  PresetsHeaderComponent strip(*e, *e.processor);
  using R = juce::Rectangle<int>;
  strip.setSize(300, 30);
  // At 300 wide each arrow takes 36 and the presets button the remaining 228. At 301 the extra
  // pixel goes to the next button.
  EXPECT_EQ(strip.presetsButton->getBounds(), R(0, 0, 228, 30));
  EXPECT_EQ(strip.prevButton->getBounds(), R(228, 0, 36, 30));
  EXPECT_EQ(strip.nextButton->getBounds(), R(264, 0, 36, 30));
  strip.setSize(301, 30);
  EXPECT_EQ(strip.nextButton->getBounds(), R(264, 0, 37, 30));
}

TEST(Header, PlayheadDrawsOnlyWhilePlaying) {
  OpenEditor e;
  e.settle();
  PlayheadComponent bar(*e, *e.processor);
  bar.setSize(200, 4);
  // Bar state, the count of non-transparent pixels expected along the middle row, and the colour
  // of its first pixel.
  struct Case {
    bool playing, recording;
    float progress;
    int filled;
    juce::uint32 colour;
  };
  // On a 200 px bar, progress 0.5 fills 100 pixels and 1.0 fills 200. A stopped bar or zero
  // progress draws nothing. Recording swaps the green fill for colRed.
  const Case cases[] = {{false, false, 0.5f, 0, 0}, {true, false, 0.0f, 0, 0}, {true, false, 0.5f, 100, 0xFF00FF9B},
                        {true, true, 0.5f, 100, colRed.getARGB()}, {true, false, 1.0f, 200, 0xFF00FF9B}};
  for (const auto& c : cases) {
    bar.isPlaying = c.playing;
    bar.isRecording = c.recording;
    bar.progress = c.progress;
    const auto image = guitest::snapshot(bar);
    int filled = 0;
    // Row 2 of the 4 px bar; any alpha above zero counts as drawn.
    for (int x = 0; x < 200; ++x) filled += image.getPixelAt(x, 2).getAlpha() > 0 ? 1 : 0;
    EXPECT_EQ(filled, c.filled);
    if (c.filled > 0) {
      // The colour is only checked when something was drawn.
      EXPECT_EQ(image.getPixelAt(0, 2).getARGB(), c.colour);
    }
  }
  // Both flags start true, so reading false proves the bar lets clicks pass through to what lies
  // beneath.
  bool self = true, children = true;
  bar.getInterceptsMouseClicks(self, children);
  EXPECT_FALSE(self);
  EXPECT_FALSE(children);
}

TEST(Header, RecordButtonAlphaFollowsTheBeat) {
  // Each tuple is position, bars and the expected alpha. For example, 0.3 with 2 bars gives 173
  // and 0.2499 with 1 bar gives 51, while 0, 0.25 and 0.5 give full 255.
  const std::tuple<float, int, int> cases[] = {{0.0f, 1, 255}, {0.25f, 1, 255}, {0.5f, 2, 255}, {0.3f, 2, 173},
                                               {0.2499f, 1, 51}, {0.1f, 4, 133}};
  for (const auto& [position, bars, alpha] : cases)
    EXPECT_EQ(HeaderComponent::beatAlpha(position, bars), alpha) << position << " " << bars;

  OpenEditor e;
  e.settle();
  auto& h = *e->header;
  auto& record = *h.automationComponent->recordButton;
  const auto before = record.onColour;
  // With playback on but recording not armed, the progress reaches the playhead and the record
  // colour stays unchanged.
  h.playbackActive = true;
  h.updateProgress(0.3f, 2);
  EXPECT_EQ(record.onColour, before) << "not armed: only the playhead moves";
  EXPECT_TRUE(h.playhead->isPlaying);
  EXPECT_FLOAT_EQ(h.playhead->progress, 0.3f);
  h.recordingArmed = true;
  h.updateProgress(0.3f, 2);
  // Once armed, the record colour takes the alpha beatAlpha(0.3, 2) = 173, matching the table
  // above.
  EXPECT_EQ(record.onColour, colRecBtn.withAlpha(static_cast<juce::uint8>(173)));
  EXPECT_TRUE(h.playhead->isRecording);
}

// A press and release on the product name, as the mouse delivers them; the
// window's own clicks are in RealWindowTest.
TEST(Header, ProductNameTogglesTheAboutScreenInHelpModeToo) {
  OpenEditor e;
  e.settle();
  auto& h = *e->header;
  // The button's own mouse handling, reached as the mouse reaches it.
  juce::Component& about = *h.aboutButton;
  // Calls the about button's own mouseDown and mouseUp at its centre, then settles so the editor
  // reacts before the checks.
  auto click = [&] {
    const auto centre = about.getLocalBounds().getCentre().toFloat();
    about.mouseDown(guitest::mouseEvent(about, centre));
    about.mouseUp(guitest::mouseEvent(about, centre, {}));
    e.settle(30);
  };
  // With help mode on, the click still toggles the about screen and opens no help box.
  e->helpMode = true;
  click();
  EXPECT_TRUE(e->aboutScreen->isVisible());
  EXPECT_EQ(e->helpBox, nullptr);
  click();
  EXPECT_FALSE(e->aboutScreen->isVisible());
  const auto text = e->aboutScreen->textLabel->getText();
  // The about text must name each of these credits.
  for (const char* named : {"Quorvex", "Roboto", "Material Icons", "DejaVu", "Apache License 2.0"})
    EXPECT_TRUE(text.contains(named)) << named;
}

// ---------------------------------------------------------------------------
// Snapshots, looked at by eye; probes where a fault would show.

TEST(LowerPanelSnapshots, EveryPageMpeAndHelpAtTheFourSizes) {
  OpenEditor e;
  e.settle();
  for (const auto& size : kSizes) {
    e->setSize(size.w, size.h);
    const juce::String tag = juce::String(size.w) + "x" + juce::String(size.h);
    // Fixes the lowest key at 48 so the keyboard shows the same keys at every size.
    e->keyboard->keyboard.setLowestVisibleKey(48);
    // Pages 0 to 5, the last being the LFO page.
    for (int page = 0; page <= 5; ++page) {
      showPage(e, page);
      guitest::snapshot(*e, "lower_" + tag + "_page" + juce::String(page));
    }
    auto& selector = *e->fxPanel->lfoPanelRight;
    selector.mixButton->setToggleState(true, juce::sendNotificationSync);
    guitest::snapshot(*e, "lower_" + tag + "_lfo_mix");
    // Returns to LFO 1 so the mix view is off before the keyboard snapshot.
    selector.lfoButtons[0]->setToggleState(true, juce::sendNotificationSync);

    // Switches the keyboard to its MPE bars.
    e.set("MPE Keys", 1.0f);
    e.settle(80);
    auto& kb = e->keyboard->keyboard;
    kb.setLowestVisibleKey(48);
    // Presses key 52's bar at 0.3 of the keyboard's height, then runs the timer once so the press
    // is drawn in the snapshot.
    kb.pointerDown({kb.mpeKeyRect(52).getCentreX(), 0.3f * static_cast<float>(kb.getHeight())}, 0);
    kb.timerCallback();
    const auto mpe = guitest::snapshot(*e, "lower_" + tag + "_mpe");
    // Between two bars the dark background shows.
    const auto gap = e->getLocalPoint(&kb, juce::Point<int>(static_cast<int>(kb.mpeKeyRect(60).getX()) + 1,
                                                            kb.getHeight() / 2));
    EXPECT_EQ(mpe.getPixelAt(gap.x, gap.y).getARGB(), colCompoDarkDarkGrey.getARGB()) << tag;
    // Releases the key and turns MPE off so the next size starts from the normal keyboard.
    kb.pointerUp({kb.mpeKeyRect(52).getCentreX(), 10.0f}, 0);
    e.set("MPE Keys", 0.0f);
    e.settle(80);

    // The about screen is shown for its snapshot and hidden again.
    e->header->aboutButton->setToggleState(true, juce::sendNotificationSync);
    guitest::snapshot(*e, "lower_" + tag + "_about");
    e->header->aboutButton->setToggleState(false, juce::sendNotificationSync);

    e->header->helpButton->triggerClick();
    e.settle(60);
    // The checks and snapshot that follow need help mode, so the test stops here if it did not
    // turn on.
    ASSERT_TRUE(e->helpMode);
    EXPECT_TRUE(e->fxPanel->fxPad->descriptionLabel.isVisible());
    guitest::snapshot(*e, "lower_" + tag + "_help");
    e->header->helpButton->triggerClick();
    e.settle(60);
    // A help box still open after leaving help mode is closed and released, so the next size
    // starts without it.
    if (e->helpBox != nullptr) {
      e->helpBox->exitModalState(0);
      e->helpBox.reset();
    }
  }
}

}  // namespace
