/*
 * The instrument's editor window. It builds the panels inside a viewport that is inset by a thin
 * black frame, primes every widget from the current parameter values, and from then on lets the
 * ParameterMailbox hand each change to react(), which routes a parameter ID to the widget updates
 * it needs. Preset and state loads are bracketed by beginLoad and endLoad, so the changes they
 * cause arrive marked fromLoad and never mark the preset edited. It also runs the three overlay
 * pages (presets, settings, about), help-mode hints, preset and user-data imports, the manual, and
 * preset stepping with the arrow keys.
 */
#include "ParameterIds.h"
#include "PluginEditor.h"

#include "AutomatedKnob.h"
#include "AutomationComponent.h"
#include "EditorBinaryData.h"
#include "EditorFonts.h"
#include "LinkOpener.h"
#include "StrandedInput.h"
#include "VeskoAlert.h"
#include "editor/ColourPalette.h"
#include "editor/SettingsManager.h"
#include "panels/lower/FXComponent.h"
#include "panels/lower/HeaderComponent.h"
#include "panels/lower/KeyboardComponent.h"
#include "panels/presets/MPESettingsComponent.h"
#include "panels/presets/PresetListComponent.h"
#include "panels/presets/SettingsComponent.h"
#include "panels/synth/SynthComponent.h"
#include "processor/LFOConfig.h"
#include "processor/NameTables.h"
#include "processor/ParameterValues.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

#include <cmath>
#include <cstring>

namespace {

// Base tick interval for the mailbox: at most fifty hand-overs a second while changes flow. The
// mailbox itself stretches it when idle or slow.
constexpr int kMailboxIntervalMs = 20;

// IDs that begin with this prefix carry lane playback values. react() strips the prefix and
// forwards the value to the widgets of the remaining ID, so "Aut-Foo" reaches the widgets bound to
// "Foo".
const juce::String kAutPrefix{"Aut-"};
// Compared both with == and with startsWith in react(), so the ID is built as a String once rather
// than on every change.
const juce::String kPhaseFeedback{pid::AutomationPhaseFeedback};

// Text of a choice parameter's current choice. It is empty for a null or non-choice parameter,
// since dynamic_cast of either yields null, and empty for an index outside the choice list.
juce::String choiceName(juce::RangedAudioParameter* parameter) {
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
  if (choice == nullptr) return {};
  const int index = choice->getIndex();
  return index >= 0 && index < choice->choices.size() ? choice->choices[index] : juce::String();
}

juce::Typeface::Ptr embedded(const char* data, int size) {
  return loadFontWithFallback(data, static_cast<size_t>(size));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and lifetime

PluginEditor::PluginEditor(PluginProcessor& p, juce::AudioProcessorValueTreeState& tree)
    : juce::AudioProcessorEditor(p), ShownTimer(static_cast<juce::Component&>(*this)), processor(p), valueTreeState(tree) {
  // Created before any child so it can be installed below; the destructor detaches it with
  // setLookAndFeel(nullptr) before the member goes.
  lookAndFeel = std::make_unique<VeskoLookAndFeel>();
  // Every asynchronous callback (URL opener, file choosers, modal boxes) captures this pointer,
  // which turns null once the editor is deleted, instead of capturing `this`.
  safeThis = this;
  // Listens from here on; what it collects during construction is handed over
  // once the editor is complete.
  mailbox = std::make_unique<ParameterMailbox>(tree);
  // Loads on a host's thread are marked by the processor itself.
  mailbox->setExternalLoadFlag(&p.loadsInProgress);

  setOpaque(false);
  // Reset first in the destructor, before the timers and children it could repaint.
  pacer = std::make_unique<RepaintPacer>(*this);
  setWantsKeyboardFocus(true);
  setMouseClickGrabsKeyboardFocus(true);
  loadTypefaces();
  setLookAndFeel(lookAndFeel.get());
  // The one version, set in CMake: hosts see the same.
  versionText = JucePlugin_VersionString;
  shortVersionText = SettingsManager::kShortVersionText;

  viewport = std::make_unique<juce::Viewport>();
  // No scroll bars, and the viewport's own drag-scrolling is off; the content component is given
  // the viewport and handles dragging itself.
  viewport->setScrollBarsShown(false, false, false, false);
  viewport->setScrollOnDragMode(juce::Viewport::ScrollOnDragMode::never);
  dragContent = std::make_unique<DragScrollableComponent>(*viewport);
  // The editor owns the content; the viewport only shows it.
  viewport->setViewedComponent(dragContent.get(), false);
  addAndMakeVisible(*viewport);
  // Spans the whole editor (see resized()) above the viewport. letThrough below exempts the help
  // and about buttons, so help mode can still be switched off and the about page opened.
  helpLayer = std::make_unique<HelpModeLayer>(*this, *viewport);
  addAndMakeVisible(*helpLayer);

  header = std::make_unique<HeaderComponent>(p, *this);
  header->setClickListener(this);
  helpLayer->letThrough({header->helpButton.get(), header->aboutButton.get()});
  dragContent->addAndMakeVisible(*header);
  synthPanel = std::make_unique<SynthComponent>(p, *this);
  synthPanel->setClickListener(this);
  dragContent->addAndMakeVisible(*synthPanel);
  fxPanel = std::make_unique<FXComponent>(p, *this);
  dragContent->addAndMakeVisible(*fxPanel);
  keyboard = std::make_unique<KeyboardComponent>(p.getKeyboardState(), juce::KeyboardComponentBase::horizontalKeyboard,
                                                 p, *this);
  dragContent->addAndMakeVisible(*keyboard);

  // The browser opens on the user category when at least one user preset exists, and on the
  // factory category otherwise.
  presetManager = std::make_unique<PresetManager>();
  presetManager->scanForPresets();
  presetManager->currentCategory =
      presetManager->getUserPresetNames().empty() ? PresetManager::kFactoryPresets : PresetManager::kUserPresets;
  // Cleared first so only the preferences file decides the favourites; readFavourites leaves the
  // set empty when the file is missing or malformed.
  presetManager->favourites.clear();
  readFavourites(*presetManager, presetManager->getPresetPreferencesFile());

  // The browser reaches the editor's pickers and the MPE page only through these callbacks.
  presetList = std::make_unique<PresetListComponent>(p, *this, *presetManager, *header->presetsHeader);
  presetList->pickDocument = [this] { openDocumentPicker(presetList.get()); };
  presetList->pickUserData = [this](int engine) { openUserDataPicker(presetList.get(), engine); };
  presetList->mpePage = [this] { return mpePage(); };
  // Added hidden; the presets button toggles it in buttonClicked.
  dragContent->addChildComponent(*presetList);
  // The processor gets the same list of user preset names the browser shows;
  // loadUserPresetByProgramIndex indexes into that list.
  processor.setUserPresetNames(presetManager->getUserPresetNames());
  presetList->syncPresetNameFromProcessor();

  // getIntValue reads the leading integer of the short version text, so a text beginning "12"
  // gives 12.
  const int buildNumber = shortVersionText.getIntValue();
  // The lambda reads the fields at each save rather than once here, so every later save carries
  // the current animation level, background-audio switch and width.
  settingsManager = std::make_unique<SettingsManager>([this] {
    SettingsManager::EditorValues v;
    v.versionNumber = shortVersionNo;
    v.animationLevel = animationLevel;
    v.backgroundAudioEnabled = backgroundAudioEnabled;
    v.settingsReady = desktopLayout;
    v.width = getWidth();
    return v;
  });
  const auto stored = settingsManager->readStoredValues();
  shortVersionNo = stored.shortVersionNo;
  animationLevel = stored.animationLevel;
  // Needs synthPanel and fxPanel, which it dereferences, so it must come after both panels are
  // built.
  pushAnimationLevel();
  backgroundAudioEnabled = stored.backgroundAudioEnabled;
  windowScale = static_cast<float>(stored.windowScale);
  // The stored build number is overwritten with this build's before the save on the next line, so
  // the settings file records the build that ran last.
  shortVersionNo = buildNumber;
  settingsManager->saveGlobalParameters();

  settingsPage = std::make_unique<SettingsComponent>(*this, p);
  dragContent->addChildComponent(*settingsPage);
  // Runs once settingsPage exists; before that it returns without doing anything.
  applyVelocityKnobs();
  desktopLayout = true;

  aboutScreen = std::make_unique<AboutScreenComponent>(*this);
  dragContent->addChildComponent(*aboutScreen);

  // Example: a stored scale of 1.5 gives 1.5 times the design size, each side truncated to whole
  // pixels.
  const auto size = initialSizeFor(windowScale);
  setSize(size.x, size.y);
  setResizable(true, true);
  setResizeLimits(kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
  // Keeps every later resize at the design's width-to-height ratio. The layout in resized()
  // derives every height from the editor's height and every width from its width, which assumes
  // that ratio.
  if (auto* limits = getConstrainer())
    limits->setFixedAspectRatio(static_cast<double>(static_cast<float>(kDesignWidth) / static_cast<float>(kDesignHeight)));

  // Installed only now that every panel exists. Changes the mailbox collected during construction
  // wait as raised bits until its first hand-over.
  mailbox->setReaction([this](const ParameterMailbox::Change& c) { react(c.id, c.value, c.fromLoad); });
  // Runs after each mailbox tick on the message thread. exchange(false) consumes the
  // deferred-refresh flag, so one refresh answers any number of off-thread loads. At the base 20
  // ms interval, the show check runs every 10 ticks, about every 200 ms, and longer when the
  // mailbox stretches its interval.
  mailbox->setTickWork([this] {
    processor.handlePendingEditorWork();
    if (presetChangedPending.exchange(false)) onPresetChanged();
    StrandedInput::deliver();
    if (++ticksSinceShowCheck >= 10) {
      ticksSinceShowCheck = 0;
      if (!ShownTimer::onScreen(*this)) ShownTimer::recheckAll();
    }
  });
  // Priming: the display takes every parameter's current value; nothing is
  // written back.
  for (const auto& id : parameterNames)
    if (auto* raw = valueTreeState.getRawParameterValue(id)) react(id, raw->load(), true);
  // The recorder strip shows the processor's current arm and playback state from the start.
  if (auto* strip = recorder()) {
    strip->showProcessorArm();
    strip->showPlayback();
  }
  // One ShownTimer::Cover for each overlay page, held until the destructor clears them.
  for (juce::Component* overlay : {static_cast<juce::Component*>(presetList.get()),
                                   static_cast<juce::Component*>(settingsPage.get()),
                                   static_cast<juce::Component*>(aboutScreen.get())})
    covers.push_back(std::make_unique<ShownTimer::Cover>(*overlay));
  // Started last, with this editor as the component whose showing gates the ticks; nothing is
  // handed over while the editor is hidden.
  mailbox->start(kMailboxIntervalMs, *this);
  // One-shot: timerCallback stops the timer before clicking the axis buttons.
  startTimer(80);
  // What plays when the window opens (a restored project, a reopened app)
  // gets its compare snapshot as a loaded preset does, and edits show from
  // then on.
  presetList->startTimer(200);
}

// Teardown runs in a fixed order. Pacing and both timers stop first, so no repaint or mailbox tick
// reaches a half-destroyed editor. Then the modal boxes, the help box and the menus close, the
// settings are saved, the look-and-feel is detached, and the processor stops seeing this editor.
PluginEditor::~PluginEditor() {
  pacer.reset();
  stopTimer();
  mailbox->stop();
  covers.clear();
  // Only what this editor opened: another instance's boxes and menus stay.
  // The boxes go first: they are windows of their own, and JUCE brings the
  // modal windows left to the front whenever one inside the editor closes.
  VeskoAlert::closeBoxesOf(*this);
  if (helpBox != nullptr) {
    helpBox->exitModalState(0);
    helpBox.reset();
  }
  dismissOwnMenus();
  if (settingsManager != nullptr) settingsManager->saveGlobalParameters();
  setLookAndFeel(nullptr);
  // Atomic, so other threads of the processor see the editor gone from this point.
  processor.activeEditor.store(nullptr);
  // The viewport does not own the content; detaching it here means the viewport holds no pointer
  // to it, whichever of the two members is destroyed first.
  viewport->setViewedComponent(nullptr, false);
}

// Walks the modal stack from the top down. It closes and hides only components inside this editor,
// so another instance's menus stay open.
void PluginEditor::dismissOwnMenus() {
  // The engine menu is shown inside the editor; a menu's window is modal
  // until dismissed, then JUCE deletes it on its own.
  auto* modal = juce::ModalComponentManager::getInstance();
  for (int i = modal->getNumModalComponents(); --i >= 0;) {
    auto* c = modal->getModalComponent(i);
    if (c == nullptr || !isParentOf(c)) continue;
    c->exitModalState(0);
    c->setVisible(false);
  }
}

// Each face is created only while its pointer is null, so calling this again reloads nothing. The
// last two faces come from the same embedded data.
void PluginEditor::loadTypefaces() {
  if (robotoRegular == nullptr) robotoRegular = embedded(EditorData::RobotoRegular_ttf, EditorData::RobotoRegular_ttfSize);
  if (robotoMedium == nullptr) robotoMedium = embedded(EditorData::RobotoMedium_ttf, EditorData::RobotoMedium_ttfSize);
  if (materialIcons == nullptr)
    materialIcons = embedded(EditorData::MaterialIconsRegular_ttf, EditorData::MaterialIconsRegular_ttfSize);
  // DejaVu Sans serves both symbol faces: the triangles and the minus sign.
  if (appleSymbols == nullptr) appleSymbols = embedded(EditorData::DejaVuSans_ttf, EditorData::DejaVuSans_ttfSize);
  if (iconRegular == nullptr) iconRegular = embedded(EditorData::DejaVuSans_ttf, EditorData::DejaVuSans_ttfSize);
}

// Truncates each side: a scale of 1.3 on a design width of 1000 would give 1300, and on 999 would
// give 1298.
juce::Point<int> PluginEditor::initialSizeFor(float scale) {
  return {static_cast<int>(static_cast<float>(kDesignWidth) * scale),
          static_cast<int>(static_cast<float>(kDesignHeight) * scale)};
}

// Reads a JSON object of the form {"presets": {category key: {preset name: {"favorite": true}}}}.
// A category counts only when its key is in getCategoryKeys, and its position there indexes
// favourites. A missing file, a text that does not begin with '{' or '[' after leading spaces, a
// parse failure, or a wrong shape adds nothing and reports no error.
void PluginEditor::readFavourites(PresetManager& presets, const juce::File& file) {
  if (file.getFullPathName().isEmpty() || !file.existsAsFile()) return;
  const juce::String text = file.loadFileAsString();
  const auto start = text.trimStart();
  if (!(start.startsWithChar('{') || start.startsWithChar('['))) return;
  juce::var parsed;
  if (juce::JSON::parse(text, parsed).failed()) return;
  auto* root = parsed.getDynamicObject();
  if (root == nullptr) return;
  auto* categories = root->getProperty("presets").getDynamicObject();
  if (categories == nullptr) return;
  const auto& keys = PresetManager::getCategoryKeys();
  for (const auto& category : categories->getProperties()) {
    int number = -1;
    for (size_t k = 0; k < keys.size(); ++k)
      if (category.name.toString() == keys[k]) number = static_cast<int>(k);
    auto* names = category.value.getDynamicObject();
    if (number < 0 || names == nullptr || names->getProperties().isEmpty()) continue;
    for (const auto& entry : names->getProperties()) {
      auto* flags = entry.value.getDynamicObject();
      if (flags == nullptr) continue;
      // Entries whose flags object lacks "favorite", or has it false, are skipped; the set ignores
      // a name that is already present.
      if (static_cast<bool>(flags->getProperty("favorite"))) presets.favourites[number].insert(entry.name.toString());
    }
  }
}

// The synth's XY pad and the effect pad are the only two widgets that take the animation level;
// each rechecks its automation data afterwards.
void PluginEditor::pushAnimationLevel() {
  for (auto* pad : {synthPanel->xyPad.get(), fxPanel->fxPad.get()}) {
    pad->setAnimationLevel(animationLevel);
    pad->checkAutomationData();
  }
}

// The velocity-to-volume knob works only while MPE is off (MPEKeys at or below 0.5) or the
// parameter is unknown. The LPG velocity knob is always enabled.
void PluginEditor::applyVelocityKnobs() {
  if (settingsPage == nullptr) return;
  if (settingsPage->velocityVolumeKnob != nullptr) {
    auto* mpe = valueTreeState.getRawParameterValue(pid::MPEKeys);
    settingsPage->velocityVolumeKnob->setEnabled(mpe == nullptr || mpe->load() <= 0.5f);
  }
  if (settingsPage->velocityLpgKnob != nullptr) settingsPage->velocityLpgKnob->setEnabled(true);
}

// Lays the editor out again each time it becomes visible, so the children match a size that may
// have changed while it was hidden.
void PluginEditor::visibilityChanged() {
  if (isVisible()) resized();
}

// ---------------------------------------------------------------------------
// Fonts

juce::Font PluginEditor::getRobotoRegularFont(float height) const {
  // The two text faces scale by fontScale; the symbol and icon faces below take the height exactly
  // as given.
  return fontFromTypeface(robotoRegular, height * fontScale);
}
juce::Font PluginEditor::getRobotoMediumFont(float height) const {
  return fontFromTypeface(robotoMedium, height * fontScale);
}
juce::Font PluginEditor::getAppleSymbolsFont(float height) const { return fontFromTypeface(appleSymbols, height); }
juce::Font PluginEditor::getMaterialIconsFont(float height) const { return fontFromTypeface(materialIcons, height); }
juce::Font PluginEditor::getIconRegularFont(float height) const { return fontFromTypeface(iconRegular, height); }

// ---------------------------------------------------------------------------
// Layout and painting

void PluginEditor::resized() {
  // A zero or negative size would divide by zero in the scale below, so layout waits for a real
  // size.
  const int W = getWidth(), H = getHeight();
  if (W <= 0 || H <= 0) return;
  viewport->setBounds(0, 0, W, H);
  helpLayer->setBounds(0, 0, W, H);
  // The inset is 0.8% of the height on all four sides. With H = 600, m = 4.8, so the content is
  // scaled to (600 - 9.6) / 600 vertically and (W - 9.6) / W horizontally, then moved in by 4.8.
  // paintOverChildren draws the frame in that margin.
  const float m = 0.008f * static_cast<float>(H);
  viewport->setTransform(juce::AffineTransform::scale((static_cast<float>(W) - 2 * m) / static_cast<float>(W),
                                                      (static_cast<float>(H) - 2 * m) / static_cast<float>(H))
                             .translated(m, m));
  uiScale = static_cast<float>(W) / static_cast<float>(kDesignWidth);
  lookAndFeel->scale = uiScale;

  // Every height follows the editor's height. With H = 600 and k about 1.07, the header is 39
  // (39.6 truncated), the main section 282, and each row 83, so the keyboard starts at 487 and is
  // 113 high.
  const double h = H;
  const double k = static_cast<double>(1.07f);
  headerHeight = static_cast<int>(h * 0.066);
  mainSectionHeight = static_cast<int>(h * 0.44 * k);
  rowHeight = static_cast<int>(h * 0.13 * k);

  const int K = headerHeight + mainSectionHeight + 2 * rowHeight;
  // Only the first layout chooses the octave; later ones keep the user's.
  // The keyboard takes its new width before its new key width: between the
  // two it may fit every key and fall back to the lowest, so the key is put
  // back once both are set.
  const int lowestKey = keyboardOctavePlaced ? keyboard->keyboard.getLowestVisibleKey() : 36;
  keyboard->setBounds(0, K, W, H - K);
  // The key width is 86% of the width over 28, so about 32.6 key widths span the whole keyboard;
  // with W = 1000, that is a width of 30.71.
  keyboard->keyboard.setKeyWidth(static_cast<float>(W) * 0.86f / 28.0f);
  keyboard->keyboard.setLowestVisibleKey(lowestKey);
  keyboardOctavePlaced = true;

  // The synth and effect panels share the width equally, each as tall as the main section plus two
  // rows.
  const int P = W / 2;
  synthPanel->setBounds(0, headerHeight, P, mainSectionHeight + 2 * rowHeight);
  fxPanel->setBounds(P, headerHeight, P, mainSectionHeight + 2 * rowHeight);

  // The scrolled content is as tall as its lowest visible child.
  int bottom = juce::jmax(header->getBottom(), synthPanel->getBottom(), fxPanel->getBottom());
  if (keyboard->isVisible()) bottom = juce::jmax(bottom, keyboard->getBottom());
  dragContent->setSize(W, bottom);

  header->setBounds(0, 0, W, headerHeight);
  // The overlay pages fill the space between the header and the keyboard. With the numbers above,
  // that is 487 - 39 - 1 = 447.
  const int V = keyboard->getY() - header->getHeight() - 1;
  const int X1 = header->presetsHeader->getX() - 1;
  const int X2 = header->outputSelector->getX();
  // The settings page starts at 60.3% of the width (603 of 1000), pushed right by 0.8 of the
  // primary display's left safe-area inset, so it spans 397 pixels when there is no inset.
  const int D = static_cast<int>(W * 0.603);
  float safeLeft = 0.0f;
  if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
    safeLeft = static_cast<float>(display->safeAreaInsets.getLeft());
  aboutScreen->setBounds(0, headerHeight, X1, V);
  presetList->setBounds(X1, headerHeight, X2 - X1, V);
  settingsPage->setBounds(static_cast<int>(static_cast<float>(D) + 0.8f * safeLeft), headerHeight, W - D, V);

  // The effect page is set only by the first layout, from the stored selection truncated to a
  // whole page number. It is passed as a load, so it marks no edit.
  if (!fxPageInitialised) {
    if (auto* raw = valueTreeState.getRawParameterValue(pid::FXSelection))
      react(pid::FXSelection, static_cast<float>(static_cast<int>(raw->load())), true);
    fxPageInitialised = true;
  }
}

void PluginEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colours::black); }

// With even-odd filling, the outer rectangle minus the inner rounded one leaves only the ring of
// width m (corner radius 1.5 m) that the inset viewport leaves uncovered. jmax keeps the inner
// rectangle from going negative on a tiny window.
void PluginEditor::paintOverChildren(juce::Graphics& g) {
  const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
  const float m = 0.008f * H;
  juce::Path frame;
  frame.addRectangle(0.0f, 0.0f, W, H);
  frame.addRoundedRectangle(m, m, juce::jmax(0.0f, W - 2 * m), juce::jmax(0.0f, H - 2 * m), 1.5f * m);
  frame.setUsingNonZeroWinding(false);
  g.setColour(juce::Colours::black);
  g.fillPath(frame);
}

// ---------------------------------------------------------------------------
// Parameter reactions

float PluginEditor::plainValue(const juce::String& id, float fallback) const {
  // The current plain value of a parameter, or `fallback` for an ID the tree does not know.
  auto* raw = valueTreeState.getRawParameterValue(id);
  return raw != nullptr ? raw->load() : fallback;
}

// Runs on the message thread, from the mailbox, from priming and from the first layout. Any change
// that is not a load marks the preset edited, except lane playback values and phase feedback.
// Every ID is first checked against the LFO sync names; after that, only the first matching branch
// of the chain runs.
void PluginEditor::react(const juce::String& id, float value, bool fromLoad) {
  JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
  const bool automationID = id.startsWith(kAutPrefix);
  if (!fromLoad && !automationID && !id.startsWith(kPhaseFeedback)) markPresetEdited();

  const auto& syncNames = LFOConfig::getLFOSyncNames();
  for (size_t n = 0; n < syncNames.size(); ++n)
    if (id == syncNames[n]) rebindLfoAxis(static_cast<int>(n), value);

  if (automationID) {
    forwardPlayback(id.substring(kAutPrefix.length()), value);
  } else if (id == pid::OscEngine) {
    reactToEngine(static_cast<int>(value));
  } else if (id == pid::OscUseOctaves) {
    // The frequency slider keeps the parameter's own range. It steps by 12.0 while octaves are in
    // use and by 0.01 otherwise.
    const int octaves = juce::roundToInt(plainValue(pid::OscUseOctaves));
    if (auto* frequency = dynamic_cast<juce::AudioParameterFloat*>(valueTreeState.getParameter(pid::OscFrequency)))
      synthPanel->frequencySlider->setRange(frequency->range.start, frequency->range.end, octaves != 0 ? 12.0 : 0.01);
  } else if (id == pid::Arpeggiator) {
    // The four arpeggiator knobs are usable only while the arpeggiator is on.
    const bool on = plainValue(pid::Arpeggiator) != 0.0f;
    for (auto* k : {fxPanel->arpModeKnob.get(), fxPanel->arpRateKnob.get(), fxPanel->arpOctaveKnob.get(),
                    fxPanel->arpSkipKnob.get()})
      k->setEnabled(on);
    // What a load brings is what plays: only a live change releases Hold.
    if (!fromLoad) fxPanel->holdButton->setToggleState(false, juce::sendNotificationSync);
  } else if (id == pid::OscOutput) {
    header->outputSelector->processSelectedSegmentChange(static_cast<int>(value));
  } else if (id == pid::OscHarmonics) {
    // Only engines with a bank (Dx7BankOfUser at zero or above) name a patch. The value from 0 to
    // 1 becomes a patch number from 0 to 31: 0.5 gives floor(15.9995) = 15 and 1.0 gives
    // floor(31.999) = 31.
    if (osc::Dx7BankOfUser(currentEngine) >= 0)
      getFmPatchName(currentEngine, static_cast<int>(std::floor(value * 31.999f)));
  } else if (id == pid::GlobalAutomActive) {
    const bool playing = value != 0.0f;
    // Mirrors the parameter into the automation manager, then updates the header strip and every
    // automated widget's playback look.
    processor.automationManager.playbackActive.exchange(playing);
    header->automationComponent->repaint();
    automationPlaybackButtonStateChanged(playing);
  } else if (id == pid::DelaySynced) {
    // Delay sync changes only which time parameter the pad binds, and that matters only on page 3,
    // the delay page.
    if (static_cast<int>(plainValue(pid::FXSelection)) == 3) reactToEffectPage();
  } else if (id == pid::FXSelection || id == pid::FXModulationSelect || id == pid::DistModel) {
    reactToEffectPage();
  } else if (id == pid::MPEKeys) {
    // Notes are released on the channels of the mode they started in, then
    // the mode switches.
    applyVelocityKnobs();
    // The MPE switch also changes whether the velocity volume knob is enabled, which
    // applyVelocityKnobs handles.
    keyboard->keyboard.resetAnyKeysInUse();
    keyboard->keyboard.setMpeMode(value > 0.5f);
  } else if (id == pid::KeybNoteHold) {
    keyboard->keyboard.repaint();
  } else if (id == pid::GlobalAutomationLen) {
    // getIntValue reads the leading integer of the current choice text; a text without one gives 0
    // bars.
    automationBars = choiceName(valueTreeState.getParameter(pid::GlobalAutomationLen)).getIntValue();
  } else if (id == kPhaseFeedback) {
    // Phase feedback moves the header's progress, the playheads of at most the first two
    // registered XY controls, and the effect panel's playhead.
    header->updateProgress(value, automationBars);
    for (size_t i = 0; i < 2 && i < xyControls.size(); ++i)
      if (xyControls[i] != nullptr) xyControls[i]->updatePlayhead(value);
    fxPanel->updatePlayhead(value);
  }
}

void PluginEditor::markPresetEdited() {
  if (presetList != nullptr) presetList->markEdited();
}

// `lfo` is the position of the matched sync ID in the sync-name list. While sync is on (value >
// 0), the pad's Y axis drives the sync-fraction parameter, and otherwise the free frequency. The
// handle jumps to the new parameter's normalized value.
void PluginEditor::rebindLfoAxis(int lfo, float value) {
  const auto index = static_cast<size_t>(lfo);
  auto& pad = *fxPanel->lfoPads[index];
  const auto& id = value > 0.0f ? LFOConfig::getLFOSyncFracNames()[index] : LFOConfig::getLFOFreqNames()[index];
  pad.setYParameter(id, "Frequency");
  // The handle stays under a held mouse.
  if (auto* parameter = valueTreeState.getParameter(id)) pad.setDraggerY(parameter->getValue());
}

// Struck engines have no envelope. The low-pass gate applies only to envelope engines without a
// bank, and the decay knob is renamed to match.
void PluginEditor::setLpgKnobs(int engine) {
  const bool adsr = !osc::IsStruck(engine);
  const bool lpg = adsr && osc::Dx7BankOfUser(engine) < 0;
  synthPanel->setADSREnable(adsr);
  synthPanel->lpgDecayKnob->setNameLabel(lpg ? "LPG Decay" : "Decay");
  synthPanel->lpgColorKnob->setEnabled(lpg);
}

// currentEngine is the value the harmonics branch of react() consults. The user-data button
// appears only for engines that take user data; its title is set for bank and wavetable engines
// and left as it was otherwise. Bank engines step harmonics by 1/32.
void PluginEditor::reactToEngine(int engine) {
  currentEngine = engine;
  setLpgKnobs(engine);
  synthPanel->setEngineLabels(engine);
  synthPanel->engineSelector->processSelectedSegmentChange(engine);
  const bool sixOp = osc::Dx7BankOfUser(engine) >= 0;
  const bool takesUserData = osc::TakesUserData(engine);
  if (sixOp) presetList->userDataButton->setTitle("DX7 Bank");
  if (osc::TakesWavetable(engine)) presetList->userDataButton->setTitle("WAVETABLE");
  presetList->userDataButton->setVisible(takesUserData);
  presetList->initButton->setVisible(!takesUserData);
  synthPanel->harmonicsSlider->setRange(0.0, 1.0, sixOp ? 0.03125 : 0.001);
}

// Page 0 is the filter, 1 distortion, 2 modulation (chorus for mod 0, phaser for mod 1), 3 delay
// and 4 reverb. Each page's controls have their visibility set on every call, so switching pages
// hides the previous page's extras. A modulation choice other than 0 or 1 leaves the pad bound as
// it was.
void PluginEditor::reactToEffectPage() {
  const int page = static_cast<int>(plainValue(pid::FXSelection));
  const int mod = static_cast<int>(plainValue(pid::FXModulationSelect));
  auto& fx = *fxPanel;
  fx.chooseFX(page, false);
  auto bind = [&](const char* caption, const char* x, const char* y, const char* xLabel, const char* yLabel) {
    fx.fxPad->setEngineName(caption, colFX);
    fx.selectFXforXY(x, y, xLabel, yLabel);
  };
  auto sliderLabel = [&](const juce::String& text) { fx.fxSliderLabel.setText(text, juce::dontSendNotification); };

  fx.distModelSlider->setVisible(page == 1);
  if (page == 1) {
    sliderLabel(choiceName(valueTreeState.getParameter(pid::DistModel)));
    bind("Distortion", pid::DistStrenght, pid::DistInput, "Strength", "Input Gain");
  }
  fx.filterOnButton->setVisible(page == 0);
  if (page == 0) {
    bind("Filter", pid::FilterFreq, pid::FilterReso, "Frequency", "Resonance");
    sliderLabel({});
  }
  fx.modulationSelectButton->setVisible(page == 2);
  fx.chorusFeedbackSlider->setVisible(page == 2 && mod == 0);
  fx.phaserFeedbackSlider->setVisible(page == 2 && mod == 1);
  if (page == 2) {
    sliderLabel("FEEDBACK");
    if (mod == 0) {
      bind("Chorus", pid::ChorusRate, pid::ChorusDepth, "Rate", "Depth");
      fx.setEngineIconByIndex(20);
    } else if (mod == 1) {
      bind("Phaser", pid::PhaserRate, pid::PhaserDepth, "Rate", "Depth");
      fx.setEngineIconByIndex(21);
    }
  }
  fx.delaySpreadSlider->setVisible(page == 3);
  fx.delaySyncButton->setVisible(page == 3);
  if (page == 3) {
    if (plainValue(pid::DelaySynced) != 0.0f)
      bind("Delay", pid::DelaySyncedTime, pid::DelayFeedback, "Synced Time", "Feedback");
    else
      bind("Delay", pid::DelayTime, pid::DelayFeedback, "Time", "Feedback");
    sliderLabel(fx.delaySpreadSlider->labelText.toUpperCase());
  }
  fx.reverbDiffusionSlider->setVisible(page == 4);
  if (page == 4) {
    bind("Reverb", pid::ReverbTime, pid::ReverbDamping, "Time", "Damping");
    sliderLabel(fx.reverbDiffusionSlider->labelText.toUpperCase());
  }
}

// A lane playback value goes to the knob registered for that ID and to every pad with the ID on
// either axis. For the engine, only the labels and gate knobs follow the played engine;
// currentEngine and the selector's chosen segment stay as the user set them.
void PluginEditor::forwardPlayback(const juce::String& sourceID, float value) {
  auto knob = automatedKnobs.find(sourceID);
  if (knob != automatedKnobs.end() && knob->second != nullptr) knob->second->setAutomationValue(value);
  for (auto* pad : xyControls) {
    if (pad == nullptr) continue;
    if (pad->xParaName == sourceID) pad->setAutomationValue(value);
    if (pad->yParaName == sourceID) pad->setYAutomationValue(value);
  }
  if (sourceID == pid::OscEngine) {
    synthPanel->engineSelector->setAutomationValue(value);
    // The engine the voices play for this value.
    const int engine = quorvex::toIndex(value, 0, osc::kNumEngineSlots - 1);
    setLpgKnobs(engine);
    synthPanel->setEngineLabels(engine);
  }
}

// Engines without a bank, and patches with an empty name, leave the pad's caption unchanged and
// return an empty string.
juce::String PluginEditor::getFmPatchName(int engine, int patch) {
  juce::String name;
  if (const int bank = osc::Dx7BankOfUser(engine); bank >= 0)
    name = processor.userDataManager.getPatchName(bank, patch);
  if (name.isNotEmpty()) synthPanel->xyPad->setEngineName(name, colSynth);
  return name;
}

void PluginEditor::automationPlaybackButtonStateChanged(bool playing) {
  for (auto& [id, knob] : automatedKnobs)
    if (knob != nullptr) knob->setAutomationPlaybackState(playing);
  for (auto* pad : xyControls)
    if (pad != nullptr) pad->setAutomationPlaybackState(playing);
  fxPanel->modulationPad->setAutomationPlaybackState(playing);
  synthPanel->engineSelector->setAutomationPlaybackState(playing);
}

// Knobs are keyed by parameter ID, so registering a second knob for the same ID replaces the
// first. Pads are appended, and each registration adds one more entry.
void PluginEditor::registerAutomated(juce::Component& child) {
  if (auto* knob = dynamic_cast<AutomatedKnob*>(&child)) automatedKnobs[knob->paramID] = knob;
  if (auto* pad = dynamic_cast<VeskoXYControl*>(&child)) xyControls.push_back(pad);
}

// Each part is null-checked, since the header and panels may not exist when this is called.
void PluginEditor::showRecordArm(bool armed) {
  if (header != nullptr) header->showRecordArm(armed);
  for (auto& [id, knob] : automatedKnobs)
    if (knob != nullptr) knob->setAutomationRecordState(armed);
  for (auto* pad : xyControls)
    if (pad != nullptr) pad->setAutomationRecordState(armed);
  if (synthPanel != nullptr && synthPanel->engineSelector != nullptr)
    synthPanel->engineSelector->setAutomationRecordState(armed);
}

void PluginEditor::showPlayback(bool playing) {
  if (header != nullptr) header->showPlayback(playing);
}

bool PluginEditor::playbackShown() const { return header != nullptr && header->playbackActive; }

AutomationComponent* PluginEditor::recorder() const {
  return header != nullptr ? header->automationComponent.get() : nullptr;
}

// The lane of a parameter is its index in the processor's parameter list. An unknown ID or an
// index outside the lane range answers false.
bool PluginEditor::laneHasData(const juce::String& parameterID) const {
  auto* parameter = valueTreeState.getParameter(parameterID);
  if (parameter == nullptr) return false;
  const int lane = parameter->getParameterIndex();
  auto& m = processor.automationManager;
  if (lane < 0 || lane >= AutomationManager::kNumLanes) return false;
  // The render may clear a lane it plays; it holds this lock while it does.
  const juce::SpinLock::ScopedLockType lock(m.laneLock);
  return m.lanes[static_cast<size_t>(lane)].hasData;
}

// ---------------------------------------------------------------------------
// Hooks of loads, programs and the recorder

MPESettingsComponent* PluginEditor::mpePage() const {
  return settingsPage != nullptr ? settingsPage->mpeSettingsPage.get() : nullptr;
}

// Opens a load bracket that afterLoadPreset closes. The MPE parameters' normalized values are
// saved first, so a locked MPE page can write them back after the load.
void PluginEditor::beforeLoadPreset() {
  mailbox->beginLoad();
  if (presetList != nullptr) presetList->loadStarting();
  auto* page = mpePage();
  if (page == nullptr) return;
  page->mpeSnapshot.clear();
  for (const auto& id : mpeParamIds)
    if (auto* parameter = valueTreeState.getParameter(id)) page->mpeSnapshot[id] = parameter->getValue();
}

// The lock's write-back belongs to the load: it marks no edit.
void PluginEditor::afterLoadPreset() {
  onPresetChanged();
  restoreLockedMpe();
  mailbox->endLoad();
}

// A whole load bracket in one call, for a restored state whose MPE snapshot the caller supplies.
void PluginEditor::finishStateRestore(const std::map<juce::String, float>& snapshot) {
  mailbox->beginLoad();
  if (presetList != nullptr) presetList->loadStarting();
  if (auto* page = mpePage()) page->mpeSnapshot = snapshot;
  onPresetChanged();
  restoreLockedMpe();
  mailbox->endLoad();
}

// Only while the MPE page is locked. The values are written back and listeners are notified; since
// this runs inside the load bracket, they reach react() marked fromLoad.
void PluginEditor::restoreLockedMpe() {
  auto* page = mpePage();
  if (page == nullptr || !page->mpeLocked) return;
  for (const auto& [id, value] : page->mpeSnapshot)
    if (auto* parameter = valueTreeState.getParameter(id)) {
      parameter->setValue(value);
      parameter->sendValueChangedMessageToListeners(value);
    }
}

// Off the message thread it only raises a flag; the mailbox's tick work calls this again on the
// message thread. There, the pending changes are handed over first, so the automation checks below
// see the loaded values. It stops early while any panel is missing or no knob has registered yet.
void PluginEditor::onPresetChanged() {
  // A host may restore a state on its own thread: the widgets are then
  // refreshed at the mailbox's next tick.
  if (!juce::MessageManager::existsAndIsCurrentThread()) {
    presetChangedPending.store(true);
    return;
  }
  mailbox->deliver();
  if (synthPanel == nullptr || fxPanel == nullptr || presetList == nullptr || automatedKnobs.empty()) return;
  for (auto& [id, knob] : automatedKnobs)
    if (knob != nullptr) knob->checkAutomationData();
  for (auto* pad : xyControls)
    if (pad != nullptr) pad->checkAutomationData();
  // Every load shows LFO 1, on every part of the LFO page at once; the
  // effect page stays as it is.
  fxPanel->showLfo(0);
  presetList->syncPresetNameFromProcessor();
  // The browser's 200 ms timer is restarted, so each load gets its own delay.
  presetList->stopTimer();
  presetList->startTimer(200);
}

// The user list is rescanned, then the index is clamped into it: 7 with five presets loads preset
// 4, and -2 loads preset 0. The program index the processor keeps is clamped again, to its own
// preset count, with 0 as the floor.
void PluginEditor::loadUserPresetByProgramIndex(int index) {
  if (presetManager == nullptr || presetList == nullptr) return;
  presetManager->scanForPresets();
  const auto users = presetManager->getUserPresetNames();
  if (users.empty()) return;
  const int clamped = juce::jlimit(0, static_cast<int>(users.size()) - 1, index);
  presetManager->currentCategory = PresetManager::kUserPresets;
  presetList->updatePresetList();
  if (presetList->loadPresetWithNumber(clamped))
    processor.currentProgramIndex.store(
        juce::jlimit(0, juce::jmax(1, processor.userPresetCount.load()) - 1, clamped));
}

// ---------------------------------------------------------------------------
// Imports and the manual

PluginEditor::UrlOpener& PluginEditor::urlOpener() {
  // One opener for all editors. It is returned by reference, so assigning to it changes how every
  // editor opens addresses from then on.
  static UrlOpener opener = [](const juce::URL& url, LinkOpener::Done done) {
    LinkOpener::getInstance()->open(url, std::move(done));
  };
  return opener;
}

// Nothing is shown when the address opened. When it did not, the message appears only if this
// editor still exists.
void PluginEditor::openAddress(const juce::URL& url, const juce::String& title, const juce::String& ifNotOpened) {
  // The answer may come after this window has closed: then nobody is told.
  urlOpener()(url, [safe = safeThis, title, ifNotOpened](bool opened) {
    if (auto* self = safe.getComponent(); self != nullptr && !opened)
      VeskoAlert::showInfoDialog(*self, title.toRawUTF8(), ifNotOpened.toRawUTF8());
  });
}

void PluginEditor::openWebPage(const juce::URL& url, const juce::String& title) {
  openAddress(url, title, "No browser opened the page. Its address is " + url.toString(true));
}

// Writes every embedded resource whose file name starts with "manual" into a Manual folder beside
// the settings file. It returns the last HTML page written. Any resource that fails to write, or
// the folder not being creatable, returns an empty File; so does a run that writes no HTML page.
juce::File PluginEditor::writeManual() {
  const auto folder = SettingsManager::getSettingsFileLocation().getParentDirectory().getChildFile("Manual");
  if (!folder.isDirectory() && !folder.createDirectory()) return {};
  juce::File page;
  for (int i = 0; i < EditorData::namedResourceListSize; ++i) {
    const juce::String name = EditorData::originalFilenames[i];
    if (!name.startsWith("manual")) continue;
    int size = 0;
    const char* data = EditorData::getNamedResource(EditorData::namedResourceList[i], size);
    const auto file = folder.getChildFile(name);
    if (data == nullptr || !file.replaceWithData(data, static_cast<size_t>(size))) return {};
    if (name.endsWith(".html")) page = file;
  }
  return page;
}

// An empty File from writeManual means nothing usable was written; the user is told the folder it
// tried.
void PluginEditor::openManual(const juce::String& section) {
  const auto page = writeManual();
  if (page == juce::File()) {
    const auto folder = SettingsManager::getSettingsFileLocation().getParentDirectory().getChildFile("Manual");
    VeskoAlert::showInfoDialog(*this, "Manual",
                               ("The manual could not be written to " + folder.getFullPathName() + ".").toRawUTF8());
    return;
  }
  auto url = juce::URL(page);
  if (section.isNotEmpty()) url = url.withAnchor(section);
  // Without a browser the page is still there: say where, so it can be opened by hand.
  openAddress(url, "Manual", "No browser opened the manual. It is at " + page.getFullPathName() + ".");
}

// Any previous chooser is dropped before a new one opens. The callback drops its own chooser after
// importing. The browser may be gone by then; importPresetFile then returns at once.
void PluginEditor::openDocumentPicker(PresetListComponent* browser) {
  juce::Component::SafePointer<PresetListComponent> safeBrowser(browser);
  FileChooserSeam::Request request;
  request.title = "Import Preset File";
  request.patterns = "*.xml;*.qvex;";
  request.onChosen = [safe = safeThis, safeBrowser](const juce::File& chosen) {
    auto* self = safe.getComponent();
    if (self == nullptr) return;
    self->importPresetFile(safeBrowser.getComponent(), chosen);
    self->documentChooser.reset();
  };
  documentChooser.reset();
  documentChooser = FileChooserSeam::open(std::move(request));
}

// An empty path, a missing file or a directory is ignored without a message. A path that exists
// but is not a regular file gets "File not found".
void PluginEditor::importPresetFile(PresetListComponent* browser, const juce::File& chosen) {
  if (browser == nullptr || chosen.getFullPathName().isEmpty() || !chosen.exists() || chosen.isDirectory()) return;
  if (!chosen.existsAsFile()) {
    VeskoAlert::showInfoDialog(*this, "Import failed", "File not found.");
    return;
  }
  // Checked as the browser checks a preset before it loads one: what would
  // only ever list as "(not a preset)" is refused, and nothing is copied.
  auto contents = PresetManager::readPresetFile(chosen);
  if (contents.document == nullptr || !processor.isStateDocument(*contents.document)) {
    // Readable bytes that did not parse but look like a preset are reported as damaged; anything
    // else readable that fails the check is reported as not a preset of this instrument.
    const bool damaged = contents.readable && contents.document == nullptr && PresetManager::looksLikePreset(chosen);
    const juce::String why = !contents.readable ? "it is unreadable."
                             : damaged          ? "it is unreadable: a preset cut short or damaged."
                                                : "it is not a preset of this instrument.";
    VeskoAlert::showInfoDialog(
        *this, "Import failed",
        ("\"" + chosen.getFileName() + "\" was not imported: " + why + " Nothing was copied.").toRawUTF8());
    return;
  }
  const auto& folder = presetManager->getPresetFolder();
  if (!folder.isDirectory()) folder.createDirectory();
  const auto target = presetManager->getUserPresetFile(chosen.getFileName());
  const auto name = PresetManager::withoutExtension(chosen.getFileName());
  juce::Component::SafePointer<PresetListComponent> safeBrowser(browser);
  // Shared by every way the import succeeds. It switches the browser to the user category and
  // selects the new name, if the browser still exists.
  auto finish = [safeBrowser, name] {
    auto* b = safeBrowser.getComponent();
    if (b == nullptr) return;
    b->categorySelector->setValue(0, juce::sendNotificationSync);
    b->categorySelector->processSelectedSegmentChange(0);
    b->presetManager.currentCategory = PresetManager::kUserPresets;
    b->updatePresetList();
    // Selected, not loaded: the title keeps naming the sound that plays.
    b->selectPresetInList(name);
    VeskoAlert::showInfoDialog(*b, "Import Complete", ("Preset \"" + name + "\" imported successfully!").toRawUTF8());
  };
  if (target == juce::File()) {
    VeskoAlert::showInfoDialog(*this, "Import failed", "Could not copy preset file.");
    return;
  }
  // The file is already the preset of that name: nothing to copy.
  if (target == chosen) {
    finish();
    return;
  }
  // What is copied is what was checked, whatever the file holds by now.
  auto copy = [bytes = std::make_shared<juce::MemoryBlock>(std::move(contents.bytes)), target, finish,
               safe = safeThis] {
    // The copy lands beside the target and replaces it only when complete.
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    if (!temporary.getFile().appendData(bytes->getData(), bytes->getSize()) ||
        !temporary.overwriteTargetFileWithTemporary()) {
      if (auto* self = safe.getComponent())
        VeskoAlert::showInfoDialog(*self, "Import failed", "Could not copy preset file.");
      return;
    }
    finish();
  };
  if (!target.existsAsFile()) {
    copy();
    return;
  }
  // Replacing an existing preset needs a yes; a no copies nothing and shows nothing more.
  VeskoAlert::showConfirmationDialog(
      *this, "Import Preset",
      ("A preset named '" + target.getFileName() + "' already exists. Do you want to replace it?").toRawUTF8(),
      [copy](bool yes) {
        if (yes) copy();
      },
      "No", "Yes", "");
}

// The engine passed in is not used; importUserData reads the selected engine when the file
// arrives.
void PluginEditor::openUserDataPicker(PresetListComponent* browser, int engine) {
  juce::ignoreUnused(engine);
  juce::Component::SafePointer<PresetListComponent> safeBrowser(browser);
  FileChooserSeam::Request request;
  request.title = "Import DX7/Wavetable File";
  request.patterns = "*.syx;*.bin;*.wav";
  request.onChosen = [safe = safeThis](const juce::File& chosen) {
    auto* self = safe.getComponent();
    if (self == nullptr) return;
    self->importUserData(chosen);
    self->userDataChooser.reset();
  };
  userDataChooser.reset();
  userDataChooser = FileChooserSeam::open(std::move(request));
}

// Accepts only files of exactly 4104 or 4096 bytes. A 4104-byte file is read from offset 6, so its
// 4096 bytes end at 4102 and its last two bytes are unused.
void PluginEditor::importUserData(const juce::File& chosen) {
  if (chosen.getFullPathName().isEmpty() || !chosen.exists() || chosen.isDirectory()) return;
  if (!chosen.existsAsFile()) {
    VeskoAlert::showInfoDialog(*this, "Error", "Selected file does not exist.");
    return;
  }
  juce::MemoryBlock bytes;
  if (!chosen.loadFileAsData(bytes)) {
    VeskoAlert::showInfoDialog(
        *this, "Error", ("Could not read \"" + chosen.getFileName() + "\". Expected 4104 or 4096 bytes.").toRawUTF8());
    return;
  }
  const size_t offset = bytes.getSize() == 4104 ? 6 : 0;
  // An empty file is one more wrong size.
  if (bytes.getSize() != 4104 && bytes.getSize() != 4096) {
    VeskoAlert::showInfoDialog(*this, "Error", "Invalid file size. Expected 4104 or 4096 bytes.");
    return;
  }
  // Stored only where the selected engine takes user data; the message says
  // what was stored.
  const int engine = static_cast<int>(plainValue(pid::OscEngine));
  // Checked before anything is stored, so a file of the right size for an engine that takes no
  // user data changes nothing.
  if (!osc::TakesUserData(engine)) {
    VeskoAlert::showInfoDialog(*this, "Error",
                               "This engine takes no user data. Select the wavetable engine for a wavetable, or "
                               "one of the three six-operator engines for a DX7 bank.");
    return;
  }
  std::array<uint8_t, 4096> block{};
  std::memcpy(block.data(), static_cast<const uint8_t*>(bytes.getData()) + offset, block.size());
  processor.updateOscUserData(block);
  // The sound now differs from the preset named: an edit, as a moved knob is.
  markPresetEdited();
  if (osc::TakesWavetable(engine))
    VeskoAlert::showInfoDialog(*this, "Import success", "Wavetable import complete.");
  else
    VeskoAlert::showInfoDialog(*this, "Import success", "DX7 Bank import complete.");
}

// Applies the level to the pads without saving; changeAnimationSetting also saves it.
void PluginEditor::setAnimationLevel(int level) {
  animationLevel = level;
  pushAnimationLevel();
}

void PluginEditor::changeAnimationSetting(int level) {
  setAnimationLevel(level);
  settingsManager->saveGlobalParameters();
}

// ---------------------------------------------------------------------------
// Buttons, keys and help mode

void PluginEditor::hideOverlay(juce::Component* overlay, juce::Button* button) {
  // A hidden page is left alone. The button is untoggled without a notification, so no further
  // click reaches buttonClicked.
  if (overlay == nullptr || !overlay->isVisible()) return;
  if (button != nullptr) button->setToggleState(false, juce::dontSendNotification);
  overlay->setVisible(false);
}

// The tests are separate ifs, not a chain. Each overlay button shows its page according to its
// toggle state and hides the other two, so at most one page is visible. Opening the presets or
// settings page first releases any held keys.
void PluginEditor::buttonClicked(juce::Button* b) {
  auto& h = *header;
  auto* presetsButton = h.presetsHeader->presetsButton.get();

  if (b == h.helpButton.get()) {
    // JUCE reports the click after the release, so the hint goes with the
    // click that switches help mode on.
    if (!helpMode) showTooltip(b, "Tap on a UI element to get a short help text description");
    helpMode = !helpMode;
    for (auto* pad : {synthPanel->xyPad.get(), fxPanel->fxPad.get(), fxPanel->lfoPads[0].get(),
                      fxPanel->lfoPads[1].get(), fxPanel->lfoPads[2].get(), fxPanel->lfoPads[3].get()})
      pad->descriptionLabel.setVisible(helpMode);
    fxPanel->modulationPad->descriptionLabel.setVisible(helpMode);
  }
  if (b == h.aboutButton.get()) {
    aboutScreen->setVisible(b->getToggleState());
    aboutScreen->resized();
    hideOverlay(presetList.get(), presetsButton);
    hideOverlay(settingsPage.get(), h.settingsButton.get());
  }
  if (b == presetsButton) {
    keyboard->keyboard.resetAnyKeysInUse();
    presetList->setVisible(b->getToggleState());
    presetList->resized();
    hideOverlay(aboutScreen.get(), h.aboutButton.get());
    hideOverlay(settingsPage.get(), h.settingsButton.get());
  }
  if (b == h.presetsHeader->nextButton.get()) stepPreset(1);
  if (b == h.presetsHeader->prevButton.get()) stepPreset(-1);
  if (b == h.settingsButton.get()) {
    keyboard->keyboard.resetAnyKeysInUse();
    settingsPage->setVisible(b->getToggleState());
    applyVelocityKnobs();
    settingsPage->resized();
    hideOverlay(aboutScreen.get(), h.aboutButton.get());
    hideOverlay(presetList.get(), presetsButton);
  }
  auto& synth = *synthPanel;
  // Each axis button swaps which of its two sliders shows, moves the pad's handle to a parameter's
  // normalized value chosen by the toggle state, and relabels the pad for the selected engine.
  if (b == synth.yAxisButton.get()) {
    const bool t = b->getToggleState();
    synth.frequencySlider->setVisible(t);
    synth.timbreSlider->setVisible(!t);
    if (auto* y = valueTreeState.getParameter(t ? pid::OscTimbre : pid::OscFrequency)) synth.xyPad->setDraggerY(y->getValue());
    synth.setEngineLabels(static_cast<int>(plainValue(pid::OscEngine)));
  }
  if (b == synth.xAxisButton.get()) {
    const bool t = b->getToggleState();
    synth.harmonicsSlider->setVisible(t);
    synth.morphSlider->setVisible(!t);
    if (auto* x = valueTreeState.getParameter(t ? pid::OscMorph : pid::OscHarmonics)) synth.xyPad->setDraggerX(x->getValue());
    synth.setEngineLabels(static_cast<int>(plainValue(pid::OscEngine)));
  }
}

void PluginEditor::stepPreset(int direction) { presetList->stepPreset(direction); }

// While a text editor has focus the arrows belong to it. Only unmodified left and right arrows
// step presets; every other key is passed on.
bool PluginEditor::keyPressed(const juce::KeyPress& key) {
  if (dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr) return false;
  const bool plain = !key.getModifiers().isAnyModifierKeyDown();
  if (plain && key.getKeyCode() == juce::KeyPress::rightKey) {
    stepPreset(1);
    return true;
  }
  if (plain && key.getKeyCode() == juce::KeyPress::leftKey) {
    stepPreset(-1);
    return true;
  }
  return false;
}

void PluginEditor::showTooltip(juce::Component* target, const juce::String& text) {
  if (target == nullptr) return;
  // The height is truncated to whole pixels: a uiScale of 1.25 gives 15.
  const float height = static_cast<float>(static_cast<int>(12.0f * uiScale));

  juce::AttributedString attributed;
  attributed.append(text, fontFromTypeface(robotoMedium, fontScale * height), juce::Colours::white);
  attributed.setLineSpacing(2.0f);
  attributed.setJustification(juce::Justification::left);
  attributed.setWordWrap(juce::AttributedString::byWord);
  juce::TextLayout layout;
  layout.createLayout(attributed, 250.0f);
  // The box is the widest wrapped line plus 20 (at least 50) wide, and the layout height plus 15
  // (at least 30) high; text wraps at 250. An empty layout counts as 20 wide.
  float layoutWidth = 20.0f;
  if (layout.getNumLines() > 0) {
    layoutWidth = 0.0f;
    for (int i = 0; i < layout.getNumLines(); ++i)
      layoutWidth = juce::jmax(layoutWidth, layout.getLine(i).getLineBoundsX().getLength());
  }
  const float boxWidth = juce::jmax(50.0f, layoutWidth + 20.0f);
  const float boxHeight = juce::jmax(30.0f, layout.getHeight() + 15.0f);

  const auto targetTopLeft = getLocalPoint(target, juce::Point<int>());
  const int targetX = targetTopLeft.x, targetY = targetTopLeft.y;
  const int targetW = target->getWidth(), targetH = target->getHeight();
  // The box is centred over the target and ends 84% of the way down it. A target at y = 100, 50
  // high, with a 40-high box, puts the box's top at 100 + 42 - 40 = 102.
  const juce::Rectangle<int> area(static_cast<int>(static_cast<float>(targetX + targetW / 2) - 0.5f * boxWidth),
                                  static_cast<int>(static_cast<float>(targetY) + 0.84f * static_cast<float>(targetH) - boxHeight),
                                  static_cast<int>(boxWidth), static_cast<int>(boxHeight));

  // One help box at a time; the one it replaces closes first.
  if (helpBox != nullptr) {
    helpBox->exitModalState(0);
    helpBox.reset();
  }
  // The label measures in Roboto Medium, so it draws in it too.
  helpBox = ToolTipBox::show(text, this, area, fontFromTypeface(robotoMedium, fontScale * height));
  auto* box = helpBox.get();
  // The box takes the focus (Escape closes it). Focus needs a window on
  // screen; an editor that is not showing has none.
  box->setWantsKeyboardFocus(true);
  // Takes focus only when the editor is showing. The callback clears helpBox only if it still
  // holds this box, so closing a replaced box does not drop its successor.
  box->enterModalState(isShowing(), juce::ModalCallbackFunction::create([safe = safeThis, box](int) {
                         if (auto* self = safe.getComponent())
                           if (self->helpBox.get() == box) self->helpBox.reset();
                       }),
                       false);
}

// Fires once: the timer stops before both axis buttons are clicked.
void PluginEditor::timerCallback() {
  stopTimer();
  synthPanel->yAxisButton->triggerClick();
  synthPanel->xAxisButton->triggerClick();
}
