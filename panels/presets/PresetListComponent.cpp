/*
 * Implements the preset browser. The left column holds the name field with Save, the category
 * selector and the edit buttons; the right column lists the current category's presets from
 * PresetManager, with a heart overlay per row for favourites. A load turns edit tracking off and
 * applies the document through the processor. backupCurrentPreset later snapshots the state, after
 * which markEdited adds "*" to the title, and Compare swaps between that snapshot and the edited
 * state. currentPresetName, selectedRow, notPresets and the trackEdits/isEdited flags are shared
 * by the load, save, compare, delete and init paths.
 */
#include "PresetListComponent.h"

#include "EditorBinaryData.h"
#include "MPESettingsComponent.h"
#include "SettingsComponent.h"
#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/ParameterIds.h"
#include "editor/VeskoAlert.h"
#include "panels/lower/HeaderComponent.h"
#include "processor/NameTables.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

#include <algorithm>
#include <cmath>

namespace {

// The position is the category index used by the selector and by presetManager.currentCategory.
// The last entry, index 9, is the favourites view.
const char* const kCategoryNames[] = {"User Presets", "Factory Presets", "MPE Update",  "LFO Update",  "Tarn Dulo",
                                      "Brem",         "Mertisk",         "Ovin Nardel", "Tova Mel",    "Favorites"};

// Must equal the index of the last entry in kCategoryNames.
constexpr int kFavouritesCategory = 9;

// The stem is the shown name. Two files can share one, which rowText and selectPresetInList deal
// with.
juce::String stemOf(const juce::String& fileName) { return PresetManager::withoutExtension(fileName); }

// Truncates toward zero instead of rounding; 12.9 becomes 12. Layout uses it throughout.
int truncated(double x) { return static_cast<int>(x); }

std::unique_ptr<juce::Drawable> heartIcon(const char* data, int size, juce::Colour colour) {
  // Null when the data do not parse. Every caller checks for null before drawing.
  auto drawable = juce::Drawable::createFromImageData(data, static_cast<size_t>(size));
  if (drawable != nullptr) drawable->replaceColour(juce::Colours::black, colour);
  return drawable;
}

}  // namespace

// ---------------------------------------------------------------------------
// Heart overlay

PresetListComponent::HeartOverlay::HeartOverlay(PresetListComponent& o) : owner(&o) {}

juce::String PresetListComponent::HeartOverlay::helpTextAt(juce::Point<int>) const {
  return "Marks the preset as a favourite; the heart category lists all favourites.";
}

// Only the rightmost hitWidth pixels take the mouse. Clicks further left fall through to the list
// row, so rows still select and load.
bool PresetListComponent::HeartOverlay::hitTest(int x, int) { return x >= getWidth() - hitWidth; }

// Toggles the favourite for the row last assigned in refreshComponentForRow.
void PresetListComponent::HeartOverlay::mouseDown(const juce::MouseEvent&) { owner->toggleFavourite(row); }

// ---------------------------------------------------------------------------
// Construction

PresetListComponent::PresetListComponent(PluginProcessor& p, EditorServices& e, PresetManager& presets,
                                         PresetsHeaderComponent& header)
    : ShownTimer(e.window()), presetManager(presets), processor(p), editor(e), presetsHeader(header) {
  saveWithNameLabel = std::make_unique<juce::Label>();
  editPresetLabel = std::make_unique<juce::Label>();
  layoutTextLabel(saveWithNameLabel.get(), "Save with name");
  layoutTextLabel(editPresetLabel.get(), "Edit preset");

  // The corner radius is 3.08 × scale, the same radius paint uses for its frames.
  categoryBackdrop = std::make_unique<RoundedRectangleComponent>(colCompoDarkDarkGrey, 2.2f * 1.4f * scale());
  addAndMakeVisible(*categoryBackdrop);

  juce::StringArray choices;
  for (const char* name : kCategoryNames) choices.add(name);
  // The choice parameter is owned here and starts at index 1. The selector drives the category
  // through it.
  categoryParameter = std::make_unique<juce::AudioParameterChoice>(juce::ParameterID{"Presets Category", 0},
                                                                   "Presets Category", choices, 1);
  categorySelector = std::make_unique<SegmentsSlider>(categoryParameter.get(), e, "Select Presets Category",
                                                      juce::Slider::LinearVertical, 14.0f, &presetManager);
  categorySelector->selectedColour = colBlue;
  addAndMakeVisible(*categorySelector);
  categorySelector->addListener(this);

  // One entry per button: the member to fill, its text and help, whether it toggles, and the
  // member function to call on click.
  struct ButtonDef {
    std::unique_ptr<VeskoButton>* member;
    const char* text;
    const char* help;
    bool toggles;
    void (PresetListComponent::*action)();
  };
  const ButtonDef buttons[] = {
      {&saveButton, "Save", "Saves the current preset with the given name", false, &PresetListComponent::saveCurrentPreset},
      {&compareButton, "Compare", "Compare between the current and the original state", true,
       &PresetListComponent::toggleCompare},
      {&deleteButton, "Delete", "Deletes the currently selected preset", false, &PresetListComponent::deleteSelectedPreset},
      {&initButton, "Init", "Creates an initialized preset", false, &PresetListComponent::initPreset},
      {&randomizeButton, "Randomize", "Randomizes almost all parameters", false, &PresetListComponent::randomizePreset},
      {&shareButton, "Share", "Export the selected preset to a file (e.g. Desktop or cloud folder).", false,
       &PresetListComponent::shareSelectedPreset},
      {&importButton, "Import", "Imports a preset from the device", false, nullptr},
      {&userDataButton, "FM", "Imports a Wavetable or a DX7 bank", false, &PresetListComponent::openUserDataPicker},
  };
  for (const auto& def : buttons) {
    auto& button = *def.member;
    button = std::make_unique<VeskoButton>(def.text, e, def.help, def.toggles);
    button->filledBackground = true;
    button->backgroundShape = 3;
    button->offColour = colCompoGrey;
    button->onColour = colCompoWhite;
    addAndMakeVisible(*button);
    const auto action = def.action;
    // Entries without an action (Import) call the pickDocument callback, and only when one is set.
    if (action != nullptr)
      button->onClick = [this, action] { (this->*action)(); };
    else
      button->onClick = [this] {
        if (pickDocument) pickDocument();
      };
    // Only Compare toggles on click. The others act as plain push buttons.
    button->setClickingTogglesState(def.toggles);
  }

  presetNameEditor = std::make_unique<juce::TextEditor>("presetNameEditor");
  HelpText::setHelpText(*presetNameEditor, "The name the preset is saved under.");
  presetNameEditor->setJustification(juce::Justification::centredLeft);
  presetNameEditor->setMultiLine(false, false);
  presetNameEditor->setReturnKeyStartsNewLine(false);
  presetNameEditor->setScrollbarsShown(false);
  addAndMakeVisible(*presetNameEditor);
  presetNameEditor->setColour(juce::TextEditor::backgroundColourId, colBlueAlpha);
  presetNameEditor->setColour(juce::TextEditor::textColourId, colCompoWhite);
  presetNameEditor->setColour(juce::TextEditor::highlightedTextColourId, colCompoWhite);
  presetNameEditor->setColour(juce::TextEditor::outlineColourId, lightBlack.withAlpha(0.0f));
  presetNameEditor->setColour(juce::TextEditor::focusedOutlineColourId, lightBlack.withAlpha(0.0f));
  presetNameEditor->setColour(juce::CaretComponent::caretColourId, colCompoWhite);
  applyPresetNameEditorFont();
  presetNameEditor->setWantsKeyboardFocus(true);
  // Return in the name field reaches keyPressed through this key listener.
  presetNameEditor->addKeyListener(this);

  // Points at the chosen category. placeCategoryMarker positions it, and it ignores the mouse so
  // the selector stays clickable.
  categoryMarker = std::make_unique<juce::Label>("categoryMarker", juce::String::fromUTF8("\xe2\x96\xb6"));
  categoryMarker->setFont(editor.getAppleSymbolsFont(14.0f * scale()));
  categoryMarker->setJustificationType(juce::Justification::centred);
  categoryMarker->setColour(juce::Label::textColourId, colCompoWhite);
  categoryMarker->setInterceptsMouseClicks(false, false);
  categoryMarker->setBorderSize({});  // the box is only as wide as the side margin
  addAndMakeVisible(*categoryMarker);

  presetList.setModel(this);
  HelpText::setHelpText(presetList, "Click a preset to load it. The heart at its right marks it as a favourite.");
  presetList.setRowHeight(baseListRowHeight);
  presetList.setColour(juce::ListBox::backgroundColourId, colOverlayDarkGrey);
  presetList.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, colCompoLightGrey);
  presetList.setOpaque(true);
  addAndMakeVisible(presetList);

  // Opens on the user presets, or on the factory presets when there are none. The change is
  // processed now so the list is right immediately. The async notification may later run
  // sliderValueChanged again with the same index.
  const int opening =
      presetManager.getUserPresetNames().empty() ? PresetManager::kFactoryPresets : PresetManager::kUserPresets;
  categorySelector->setValue(opening, juce::sendNotificationAsync);
  categorySelector->processSelectedSegmentChange(opening);
  presetManager.currentCategory = opening;
  updatePresetList();
  placeCategoryMarker(opening);

  // Loaded after the list is set up. paintListBoxItem skips a null heart, so painting before this
  // point is harmless.
  heartOutline = heartIcon(EditorData::heart_outline_svg, EditorData::heart_outline_svgSize, colFavoriteInactive);
  heartFilled = heartIcon(EditorData::heart_filled_svg, EditorData::heart_filled_svgSize, colFavoriteFilled);

  setInterceptsMouseClicks(true, true);
}

PresetListComponent::~PresetListComponent() {
  // Stopping the timer first keeps timerCallback from running during teardown.
  stopTimer();
  presetNameEditor->removeKeyListener(this);
  presetList.setModel(nullptr);
  // The selector keeps a pointer to the choice: it goes first.
  categorySelector->removeListener(this);
  categorySelector.reset();
}

float PresetListComponent::scale() const { return editor.scale(); }

void PresetListComponent::layoutTextLabel(juce::Label* label, const juce::String& text) {
  label->setText(text, juce::dontSendNotification);
  label->setFont(editor.getRobotoRegularFont(16.0f * scale()));
  label->setColour(juce::Label::textColourId, colCompoWhite);
  label->setJustificationType(juce::Justification::centred);
  addAndMakeVisible(*label);
}

// Re-applied after every text change and resize, because applyFontToAllText only styles text
// already in the editor.
void PresetListComponent::applyPresetNameEditorFont() {
  const float s = scale();
  presetNameEditor->applyFontToAllText(editor.getRobotoRegularFont(15.0f * s));
  presetNameEditor->setIndents(juce::roundToInt(8.0f * s), juce::roundToInt(2.0f * s));
}

// ---------------------------------------------------------------------------
// Layout and painting

void PresetListComponent::placeCategoryMarker(int category) {
  // The marker is an m × m square just right of the selector, overlapping it by 1 px. It is
  // centred on segment `category`, which is r tall because the selector is 10 × r for the 10
  // categories. For example, with r = 27, m = 20, a selector at y = 100 and category 2: 100 + 54 +
  // 3.5 + 1 = 158.5, truncated to 158.
  const float m = sideMargin, r = controlHeight;
  const float ys = static_cast<float>(categorySelector->getY());
  categoryMarker->setBounds(categorySelector->getRight() - 1,
                            truncated(ys + static_cast<float>(category) * r + 0.5f * (r - m) + 1.0f), truncated(m),
                            truncated(m));
}

void PresetListComponent::resized() {
  const auto bounds = getLocalBounds();
  // Layout runs only when the bounds change. A scale change with unchanged bounds does not re-lay
  // out here.
  if (bounds == lastLayoutBounds) return;
  lastLayoutBounds = bounds;
  repaint();

  const float S = scale();
  const float W = static_cast<float>(getWidth()), H = static_cast<float>(getHeight());
  // sideMargin, columnWidth and controlHeight are kept for placeCategoryMarker. For W = 800 at
  // scale 1: m = 32, c = 336, wb = 164 and xr = 32 + 171 = 203.
  const float m = sideMargin = 0.04f * W * S;
  const float c = columnWidth = 0.5f * W - 2.0f * m;
  const float r = controlHeight = 0.9f * (static_cast<float>(baseControlHeight) * S);
  // Controls start 3.1% of the height down.
  const int t = truncated(0.031 * H);
  const int wb = truncated(0.49 * c);
  const int xr = truncated(m + 0.51 * c);
  const int im = truncated(m), ic = truncated(c), ir = truncated(r);

  saveWithNameLabel->setBounds(im, t, ic, ir);
  saveWithNameLabel->setFont(editor.getRobotoMediumFont(14.0f * S));
  presetNameEditor->setBounds(im + 4, truncated(static_cast<double>(t) + r) + 2, juce::jmax(0, ic - 8), juce::jmax(0, ir - 4));
  applyPresetNameEditorFont();
  presetNameEditor->setTextToShowWhenEmpty("*", colCompoWhite);
  // Save sits in the right half of the column, 2.25 control rows below the top.
  saveButton->setBounds(truncated(m + 0.5 * c), t + truncated(2.25 * r), wb, ir);

  // Ten control rows tall, one per category. The backdrop extends 2 × scale beyond it.
  categorySelector->setBounds(im, truncated(0.23 * H), ic, truncated(10.0 * r));
  categoryBackdrop->setBounds(categorySelector->getBounds().expanded(truncated(2.0 * S)));
  placeCategoryMarker(presetManager.currentCategory);

  // The edit block is anchored to the bottom: its label starts four rows above 96% of the height.
  // Three button rows follow at 1.15 × r spacing.
  const int e = truncated(truncated(0.96 * H) - 4.0 * r);
  editPresetLabel->setBounds(im, e, ic, ir);
  editPresetLabel->setFont(editor.getRobotoMediumFont(14.0f * S));
  const int y1 = truncated(static_cast<double>(e) + r), y2 = truncated(y1 + 1.15 * r), y3 = truncated(y2 + 1.15 * r);
  initButton->setBounds(im, y1, wb, ir);
  userDataButton->setBounds(im, y1, wb, ir);
  compareButton->setBounds(xr, y1, wb, ir);
  randomizeButton->setBounds(im, y2, wb, ir);
  deleteButton->setBounds(xr, y2, wb, ir);
  importButton->setBounds(im, y3, wb, ir);
  shareButton->setBounds(xr, y3, wb, ir);

  // The list fills the right 44% of the width from x = 51%, at 92% of the height.
  presetList.setBounds(juce::roundToInt(0.51f * W), juce::roundToInt(0.04f * H), juce::roundToInt(0.44f * W),
                       juce::roundToInt(0.92f * H));
  // Row height follows scale, with a minimum of 1 px.
  presetList.setRowHeight(juce::jmax(1, juce::roundToInt(static_cast<float>(baseListRowHeight) * S)));
  presetList.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, colCompoGrey);
}

void PresetListComponent::paint(juce::Graphics& g) {
  g.fillAll(colOverlayDarkGrey);
  const float corner = 2.2f * 1.4f * scale();
  g.setColour(colCompoDarkDarkGrey);
  // Frames the list and the name field with the same corner radius as the category backdrop.
  g.drawRoundedRectangle(presetList.getBounds().toFloat().expanded(8.0f, 4.0f), corner, 2.0f);
  g.drawRoundedRectangle(presetNameEditor->getBounds().toFloat().expanded(1.0f), corner, 2.0f);
  g.drawRect(getLocalBounds(), 2);
}

// ---------------------------------------------------------------------------
// The list

int PresetListComponent::getNumRows() { return static_cast<int>(presetManager.getCurrentPresetNames().size()); }

// Favourites are stored per category as sets of stems. In the favourites view, a name marked in
// any category counts. Elsewhere only the current category's set counts, so the same stem is
// hearted separately in each category.
bool PresetListComponent::isFavourite(const juce::String& shownName) const {
  const auto& favourites = presetManager.favourites;
  if (presetManager.currentCategory == kFavouritesCategory) {
    for (const auto& [category, names] : favourites)
      if (names.count(shownName) > 0) return true;
    return false;
  }
  const auto entry = favourites.find(presetManager.currentCategory);
  return entry != favourites.end() && entry->second.count(shownName) > 0;
}

// Paints the selection highlight first, then the text, then the heart.
void PresetListComponent::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) {
  const float S = scale();
  juce::Colour textColour = colCompoWhite;
  if (rowIsSelected) {
    g.setColour(colBlue);
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width - 5), static_cast<float>(height), 2.2f * S);
    textColour = colTextAndSymbols;
  }
  const auto names = presetManager.getCurrentPresetNames();
  if (row < 0 || row >= static_cast<int>(names.size())) return;

  g.setFont(editor.getRobotoRegularFont(static_cast<float>(juce::jmax(1, juce::roundToInt(14.0f * S)))));
  const auto& fileName = names[static_cast<size_t>(row)];
  const auto shown = stemOf(fileName);
  // The heart is 55% of the row height; a 40 px row gives 22. The text stops hs + 16 px short of
  // the right edge.
  const int hs = juce::roundToInt(0.55f * static_cast<float>(height));
  // A file that is no preset is dimmed, and stays legible when highlighted.
  if (notPresets.count(fileName) > 0) textColour = rowIsSelected ? textColour.withAlpha(0.7f) : colCompoGrey;
  g.setColour(textColour);
  g.drawText(rowText(row), 5, 0, width - hs - 16, height, juce::Justification::centredLeft, true);

  // The heart ends 8 px from the right edge and is centred vertically by integer division.
  const juce::Rectangle<float> heartArea(static_cast<float>(width - hs - 8), static_cast<float>((height - hs) / 2),
                                         static_cast<float>(hs), static_cast<float>(hs));
  if (isFavourite(shown)) {
    if (heartFilled != nullptr)
      heartFilled->drawWithin(g, heartArea, juce::RectanglePlacement::centred, 1.0f);
  } else if (heartOutline != nullptr) {
    // A copy is recoloured for the selected row, so the shared outline keeps its colour for other
    // rows.
    auto outline = heartOutline->createCopy();
    if (rowIsSelected) outline->replaceColour(colFavoriteInactive, colSliderdarkBG);
    outline->drawWithin(g, heartArea, juce::RectanglePlacement::centred, 1.0f);
  }
}

// The ListBox owns the returned component. An existing HeartOverlay is reused; anything else is
// deleted and replaced.
juce::Component* PresetListComponent::refreshComponentForRow(int row, bool, juce::Component* existing) {
  auto* overlay = dynamic_cast<HeartOverlay*>(existing);
  if (overlay == nullptr) {
    delete existing;
    overlay = new HeartOverlay(*this);
  }
  overlay->row = row;
  // Covers the heart (55% of the row height) plus 12 px, matching where paintListBoxItem draws it.
  overlay->hitWidth = truncated(0.55 * presetList.getRowHeight()) + 12;
  return overlay;
}

// A click loads the row. Success and failure are handled inside.
void PresetListComponent::listBoxItemClicked(int row, const juce::MouseEvent&) { loadPresetWithNumber(row); }

// Keeps selectedRow in step with the list, since Delete, Share and stepPreset read selectedRow.
void PresetListComponent::selectedRowsChanged(int) { selectedRow = presetList.getSelectedRow(); }

// A negative row clears the selection.
void PresetListComponent::showSelection(int row) {
  selectedRow = row;
  if (row >= 0)
    presetList.selectRow(row);
  else
    presetList.deselectAllRows();
}

// Shows the full file name only when another listed file has the same stem. "Pad.qvex" and
// "Pad.demo" both show their extension; a lone "Pad.qvex" shows as "Pad". Out-of-range rows give
// an empty string.
juce::String PresetListComponent::rowText(int row) const {
  const auto names = presetManager.getCurrentPresetNames();
  if (row < 0 || row >= static_cast<int>(names.size())) return {};
  const auto& fileName = names[static_cast<size_t>(row)];
  const auto stem = stemOf(fileName);
  bool sharedStem = false;
  for (size_t i = 0; i < names.size() && !sharedStem; ++i)
    sharedStem = static_cast<int>(i) != row && stemOf(names[i]) == stem;
  auto text = sharedStem ? fileName : stem;
  if (notPresets.count(fileName) > 0) text << " (not a preset)";
  return text;
}

// A look at the start of each user file, so one that is no preset shows as
// such before anyone clicks it. Marks from failed loads stay while the file
// is listed.
void PresetListComponent::checkUserFiles() {
  const auto& users = presetManager.getUserPresetNames();
  for (auto it = notPresets.begin(); it != notPresets.end();)
    it = std::find(users.begin(), users.end(), *it) == users.end() ? notPresets.erase(it) : std::next(it);
  for (const auto& name : users)
    if (!PresetManager::looksLikePreset(presetManager.getUserPresetFile(name))) notPresets.insert(name);
}

// Order matters. Rescan, re-mark the user files, pass the user names to the processor, refresh the
// rows, then reselect the current preset among the new rows.
void PresetListComponent::updatePresetList() {
  presetManager.scanForPresets();
  checkUserFiles();
  processor.setUserPresetNames(presetManager.getUserPresetNames());
  presetList.updateContent();
  presetList.repaint();
  selectPresetInList(currentPresetName);
}

void PresetListComponent::selectPresetInList(const juce::String& name) {
  const auto names = presetManager.getCurrentPresetNames();
  // The file the preset came from, when known: another file of the same name
  // is another preset. Without one (Init, older states), the first of that name.
  const auto file = processor.getCurrentPresetFile();
  // Matches by file only when the remembered file's stem is the name asked for. Otherwise the
  // first row with that stem is selected, and -1 is used when there is none.
  const bool byFile = file.isNotEmpty() && stemOf(file) == name;
  for (size_t i = 0; i < names.size(); ++i) {
    if (byFile ? names[i] == file : stemOf(names[i]) == name) {
      showSelection(static_cast<int>(i));
      return;
    }
  }
  showSelection(-1);
}

// ---------------------------------------------------------------------------
// Title, snapshot, keys and timer

void PresetListComponent::updatePresetTitle(const juce::String& title, bool takeBackup) {
  // The header shows the title as given. The field is emptied for "Presets", and takeBackup also
  // makes the title the snapshot.
  presetsHeader.presetsButton->setTitle(title);
  presetNameEditor->setText(title, true);
  if (title == "Presets") presetNameEditor->setText({}, true);
  applyPresetNameEditorFont();
  if (takeBackup) backupCurrentPreset(title);
}

void PresetListComponent::syncPresetNameFromProcessor() {
  auto name = processor.getCurrentPresetName();
  // An empty processor name is shown as "_Init". No snapshot is taken.
  if (name.isEmpty()) name = "_Init";
  currentPresetName = name;
  updatePresetTitle(name, false);
  selectPresetInList(name);
}

// Makes the current parameter state the baseline for Compare and "*". Tracking is on and nothing
// counts as edited until markEdited.
void PresetListComponent::backupCurrentPreset(const juce::String& name) {
  currentPresetName = name;
  processor.setCurrentPresetName(name);
  backupState = std::make_unique<juce::ValueTree>(processor.parameters.copyState());
  isComparing = false;
  trackEdits = true;
  isEdited = false;
  compareButton->setToggleState(false, juce::dontSendNotification);
}

// Turns tracking off and stops the timer, so parameter changes made while loading do not count as
// edits.
void PresetListComponent::loadStarting() {
  trackEdits = false;
  isEdited = false;
  stopTimer();
}

void PresetListComponent::timerCallback() {
  // Runs once per start. When tracking is already on, a snapshot was taken in the meantime and
  // nothing is done.
  stopTimer();
  if (trackEdits) return;
  if (currentPresetName.isEmpty()) currentPresetName = "_Init";
  backupCurrentPreset(currentPresetName);
}

void PresetListComponent::dropNameFocus() {
  if (presetNameEditor->hasKeyboardFocus(true)) presetNameEditor->giveAwayKeyboardFocus();
}

bool PresetListComponent::keyPressed(const juce::KeyPress& key, juce::Component* origin) {
  // Only unmodified Return in the name field saves. Returning false for everything else leaves
  // those keys to the editor.
  if (origin != presetNameEditor.get() || key.getKeyCode() != juce::KeyPress::returnKey) return false;
  const auto mods = key.getModifiers();
  if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()) return false;
  saveCurrentPreset();
  // After saving, focus leaves whatever holds it, so the field stops taking keys.
  if (auto* focused = juce::Component::getCurrentlyFocusedComponent()) focused->giveAwayKeyboardFocus();
  return true;
}

void PresetListComponent::sliderValueChanged(juce::Slider* slider) {
  // The selector's value is the category index. It updates the selector, PresetManager and the
  // list, then moves the marker.
  if (slider == categorySelector.get()) {
    const int k = static_cast<int>(slider->getValue());
    categorySelector->processSelectedSegmentChange(k);
    presetManager.currentCategory = k;
    updatePresetList();
    placeCategoryMarker(k);
  }
  // Any slider change, category or not, takes focus out of the name field.
  dropNameFocus();
}

// ---------------------------------------------------------------------------
// Loading

bool PresetListComponent::loadPresetWithNumber(int row) {
  const auto names = presetManager.getCurrentPresetNames();
  if (row < 0 || row >= static_cast<int>(names.size())) return false;
  const auto fileName = names[static_cast<size_t>(row)];
  // The chosen row is the selected one, loaded or not, so what Delete and
  // Share act on is what is highlighted.
  showSelection(row);
  auto document = presetManager.loadPreset(fileName);
  // A document that fails to load or isn't a state document is marked as not a preset, except for
  // ".demo" (factory) files.
  if (document == nullptr || !processor.isStateDocument(*document)) {
    // Not a preset of ours: the sound, the title and the snapshot stay.
    if (!fileName.endsWith(".demo")) notPresets.insert(fileName);
    presetList.repaintRow(row);
    return false;
  }

  // Tracking is off before anything changes: the load's own parameter changes
  // are not edits. The snapshot follows 200 ms after the hooks.
  const bool wasTracking = trackEdits, wasEdited = isEdited, timerWasRunning = isTimerRunning();
  trackEdits = false;
  isEdited = false;
  stopTimer();
  if (!processor.applyPresetDocument(*document, fileName)) {
    trackEdits = wasTracking;
    isEdited = wasEdited;
    if (timerWasRunning) startTimer(200);
    notPresets.insert(fileName);
    presetList.repaintRow(row);
    return false;
  }
  // A successful load clears any earlier not-a-preset mark.
  notPresets.erase(fileName);

  const auto stem = stemOf(fileName);
  currentPresetName = stem;
  // The stem and file are recorded in the processor, so selectPresetInList matches this file even
  // when another file shares its stem.
  processor.setCurrentPreset(stem, fileName);
  presetsHeader.presetsButton->setTitle(stem);
  presetList.repaint();
  selectPresetInList(stem);
  updatePresetTitle(stem, false);
  if (presetManager.currentCategory == PresetManager::kUserPresets)
    processor.currentProgramIndex.store(juce::jlimit(0, juce::jmax(1, processor.userPresetCount.load()) - 1, row));
  return true;
}

void PresetListComponent::stepPreset(int direction) {
  // With fewer than two rows there is nothing to step to.
  const int rows = getNumRows();
  if (rows < 2) return;
  const int start = selectedRow;
  int row = start;
  // Rows that do not load are passed over; when no other row loads, the
  // preset, its edits and its row stay.
  for (int tried = 0; tried < rows; ++tried) {
    // Wraps around both ways. From row 3 of 4 going forward it tries 0, 1 and 2, then stops at 3.
    // From -1 (nothing selected) it tries every row, since the start is never reached again.
    row = direction > 0 ? (row + 1 >= rows ? 0 : row + 1) : (row <= 0 ? rows - 1 : row - 1);
    if (row == start) break;
    if (loadPresetWithNumber(row)) return;
  }
  showSelection(start);
}

// ---------------------------------------------------------------------------
// Saving

juce::String PresetListComponent::invalidNameReason(const juce::String& typed) {
  // Returns an empty string for an acceptable name, otherwise the message. "a/b", "x..y", "   "
  // and ". ." are refused: the last matches the dots-and-spaces test at the end.
  static const juce::String forbidden{"/\\:*?\"<>|"};
  bool bad = typed.contains("..") || typed.containsAnyOf(forbidden) || typed.trim().isEmpty();
  for (auto p = typed.getCharPointer(); !p.isEmpty() && !bad; ++p)
    if (*p < 0x20 || *p == 0x7f) bad = true;
  if (!bad && typed.removeCharacters(". ").isEmpty()) bad = true;
  if (!bad) return {};
  return "A preset name cannot contain / \\ : * ? \" < > | or control characters, nor \"..\", "
         "and cannot be made only of dots and spaces.";
}

// Three cases: an empty field is refused; the current name (with or without "*") overwrites that
// preset's file; any other name becomes a new file after validation, with confirmation if it
// exists.
void PresetListComponent::saveCurrentPreset() {
  const auto typed = presetNameEditor->getText();
  if (typed.isEmpty()) {
    VeskoAlert::showInfoDialog(*this, "Save Preset", "Please enter a preset name.");
    return;
  }

  // The dialog answers asynchronously. The SafePointer drops the answer if this component is gone.
  // Yes saves to target, No only releases the name field's focus.
  auto ask = [this](const juce::String& message, const juce::String& target) {
    juce::Component::SafePointer<PresetListComponent> safe(this);
    VeskoAlert::showConfirmationDialog(
        *this, "Save Preset", message.toRawUTF8(),
        [safe, target](bool yes) {
          auto* self = safe.getComponent();
          if (self == nullptr) return;
          if (yes)
            self->savePreset(target);
          else
            self->dropNameFocus();
        },
        "No", "Yes", "");
  };

  const bool unchanged = typed == currentPresetName || typed == currentPresetName + "*";
  if (unchanged) {
    // The file the title's preset came from, wherever the list selection is;
    // without one (older states), the first file of that name.
    juce::String target;
    const auto file = processor.getCurrentPresetFile();
    if (file.isNotEmpty() && stemOf(file) == currentPresetName) target = file;
    // Else the list shown, then the user and the factory presets: whatever
    // the browser shows, a factory preset is never taken for a user file.
    for (const auto& list : {presetManager.getCurrentPresetNames(), presetManager.getUserPresetNames(),
                             presetManager.getCategoryList(PresetManager::kFactoryPresets)})
      for (const auto& name : list)
        if (target.isEmpty() && stemOf(name) == currentPresetName) target = name;
    // Factory presets are ".demo" files and are never overwritten. "Pad.demo" becomes the user
    // file "Pad (U).qvex".
    if (target.endsWith(".demo")) {
      const auto copy = target.dropLastCharacters(5) + " (U).qvex";
      // The question names the file Yes writes, and says when one is replaced.
      const bool exists = presetManager.getUserPresetFile(copy).existsAsFile();
      ask("You cannot override Factory presets.\nDo you want to save it as a User preset, marked with (U) ?\n\n'" +
              copy + (exists ? "' already exists and will be replaced." : "' will be written."),
          copy);
      return;
    }
    // No file of that name was found, so a user file "Name (U).qvex" is offered.
    if (target.isEmpty()) target = currentPresetName + " (U).qvex";
    ask("Do you want to overwrite the current preset '" + target + "' ?", target);
    return;
  }

  // A typed name becomes a file in the preset folder and nowhere else.
  if (const auto reason = invalidNameReason(typed); reason.isNotEmpty()) {
    VeskoAlert::showInfoDialog(*this, "Save Preset", reason.toRawUTF8());
    return;
  }
  // For example, "Lead" is saved as "Lead.qvex" in the user preset folder.
  const auto target = typed + ".qvex";
  const auto file = presetManager.getUserPresetFile(target);
  if (file.existsAsFile()) {
    ask("A preset named '" + target + "' already exists. Do you want to replace it?", target);
    return;
  }
  savePreset(target);
}

// Writes the processor's state document into the preset folder, creating the folder when needed. A
// default File means no usable path, and the save fails with a message.
void PresetListComponent::savePreset(const juce::String& fileName) {
  auto document = processor.createStateDocument();
  if (document == nullptr) return;
  const auto& folder = presetManager.getPresetFolder();
  const auto file = presetManager.getUserPresetFile(fileName);
  bool written = false;
  if (file != juce::File() && (folder.isDirectory() || folder.createDirectory()))
    written = PresetManager::writePresetFile(*document, file);
  if (!written) {
    VeskoAlert::showInfoDialog(*this, "Save Preset",
                               ("Failed to save preset with the name: '" + fileName + "'").toRawUTF8());
    return;
  }
  // After a save the browser switches to User Presets, index 0. It is processed now as well as
  // notified asynchronously.
  categorySelector->setValue(0, juce::sendNotificationAsync);
  categorySelector->processSelectedSegmentChange(0);
  processor.setCurrentPreset(stemOf(fileName), fileName);
  // takeBackup makes the saved state the new snapshot, which clears "*".
  updatePresetTitle(stemOf(fileName), true);
  updatePresetList();
  dropNameFocus();
}

// ---------------------------------------------------------------------------
// Favourites

void PresetListComponent::toggleFavourite(int row) {
  // In the favourites view the row's category is unknown, so un-hearting removes the name from
  // every category. Elsewhere the heart toggles in the current category's set only.
  const auto names = presetManager.getCurrentPresetNames();
  if (row < 0 || row >= static_cast<int>(names.size())) return;
  const auto name = stemOf(names[static_cast<size_t>(row)]);
  auto& favourites = presetManager.favourites;
  if (presetManager.currentCategory == kFavouritesCategory) {
    for (auto& entry : favourites) entry.second.erase(name);
  } else {
    auto& set = favourites[presetManager.currentCategory];
    if (set.count(name) > 0)
      set.erase(name);
    else
      set.insert(name);
  }
  writeFavourites();
  presetList.repaint();
  categorySelector->repaint();
  // The selector and its heart are repainted as well as the list, since favourites change what
  // they show.
  if (categorySelector->heart != nullptr) categorySelector->heart->repaint();
}

void PresetListComponent::writeFavourites() {
  // Produces {"presets": {categoryKey: {name: {"favorite": true}}}}. Empty sets and indexes
  // without a category key are left out.
  auto* root = new juce::DynamicObject();
  auto* presets = new juce::DynamicObject();
  const auto& keys = PresetManager::getCategoryKeys();
  for (const auto& [category, names] : presetManager.favourites) {
    if (names.empty() || category < 0 || category >= static_cast<int>(keys.size())) continue;
    auto* entry = new juce::DynamicObject();
    for (const auto& name : names) {
      auto* flag = new juce::DynamicObject();
      flag->setProperty("favorite", true);
      entry->setProperty(name, juce::var(flag));
    }
    presets->setProperty(keys[static_cast<size_t>(category)], juce::var(entry));
  }
  root->setProperty("presets", juce::var(presets));
  const auto text = juce::JSON::toString(juce::var(root));

  const auto target = presetManager.getPresetPreferencesFile();
  target.getParentDirectory().createDirectory();
  // Writes to a temporary file beside the target and replaces the target only after a complete,
  // flushed write. Any failure returns first and leaves the old file in place.
  juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
  {
    juce::FileOutputStream out(temporary.getFile(), 16384);
    if (!out.openedOk()) return;
    // Line ends are first turned into LF and then into CRLF, so existing CRLFs are not doubled.
    out.writeText(text.replace("\r\n", "\n").replace("\n", "\r\n"), false, false, nullptr);
    out.flush();
    if (out.getStatus().failed()) return;
  }
  temporary.overwriteTargetFileWithTemporary();
}

// ---------------------------------------------------------------------------
// Compare, delete, init, randomize

// The voices play the user data of the side shown, not the one they had.
void PresetListComponent::setTree(const juce::ValueTree& state) {
  // Swaps in a copy, so the stored snapshot or edited tree never becomes the live state.
  processor.parameters.replaceState(state.createCopy());
  processor.playUserDataOfState();
}

void PresetListComponent::setParameterQuietly(juce::RangedAudioParameter& parameter, float normalised) {
  // Sets the value directly and calls the parameter's listeners itself, instead of going through
  // setValueNotifyingHost.
  parameter.setValue(normalised);
  parameter.sendValueChangedMessageToListeners(normalised);
}

void PresetListComponent::toggleCompare() {
  // Without a snapshot there is nothing to compare, and the button is put back to the current
  // mode.
  if (backupState == nullptr) {
    compareButton->setToggleState(isComparing, juce::dontSendNotification);
    return;
  }
  // Entering compare keeps the edited state and shows the snapshot, with tracking on and no "*".
  // Leaving restores the edited state with "*", and tracking off because it is already marked
  // edited.
  if (!isComparing) {
    editedState = std::make_unique<juce::ValueTree>(processor.parameters.copyState());
    setTree(*backupState);
    updatePresetTitle(currentPresetName, false);
    trackEdits = true;
    isEdited = false;
  } else {
    if (editedState != nullptr) setTree(*editedState);
    updatePresetTitle(currentPresetName + "*", false);
    trackEdits = false;
    isEdited = true;
  }
  isComparing = !isComparing;
  compareButton->setToggleState(true, juce::dontSendNotification);
}

void PresetListComponent::deleteSelectedPreset() {
  const auto names = presetManager.getCurrentPresetNames();
  // Acts on selectedRow, which follows the highlighted row even when its load failed.
  if (selectedRow < 0 || selectedRow >= static_cast<int>(names.size())) return;
  const auto fileName = names[static_cast<size_t>(selectedRow)];
  // ".demo" files are factory presets and cannot be deleted.
  if (fileName.endsWith(".demo")) {
    VeskoAlert::showInfoDialog(*this, "Delete Preset", "You cannot delete Factory presets!");
    return;
  }
  juce::Component::SafePointer<PresetListComponent> safe(this);
  VeskoAlert::showConfirmationDialog(
      *this, "Delete Preset", ("Do you want to delete the selected preset '" + fileName + "'?").toRawUTF8(),
      [safe, fileName](bool yes) {
        auto* self = safe.getComponent();
        if (self == nullptr || !yes) return;
        // Only the file the sound came from takes the sound with it; any
        // other file goes alone, and the sound, its title, its "*" and its
        // snapshot stay.
        const bool playing = fileName == self->processor.getCurrentPresetFile();
        const auto file = self->presetManager.getUserPresetFile(fileName);
        if (file.existsAsFile()) file.deleteFile();
        self->updatePresetList();
        // A deleted file that wasn't playing leaves the sound untouched. Deleting the playing one
        // clears the selection and falls back to Init.
        if (!playing) return;
        self->presetList.deselectAllRows();
        self->selectedRow = -1;
        self->initPreset();
      },
      "No", "Yes", "");
}

void PresetListComponent::markEdited() {
  // Only the first change after a snapshot marks the preset edited. Later calls do nothing until
  // the next backup.
  if (!trackEdits || isEdited) return;
  updatePresetTitle(currentPresetName + "*", false);
  compareButton->setToggleState(true, juce::dontSendNotification);
  isEdited = true;
}

// Tracking is turned off and the timer stopped first, so the resets below are not edits. Every
// parameter in parameterNames returns to its default quietly.
void PresetListComponent::initPreset() {
  trackEdits = false;
  isEdited = false;
  stopTimer();
  processor.automationManager.resetLanes();
  // The voices drop the imported data with the state, before the engine
  // changes: what plays is what a save will hold.
  processor.clearUserData();

  for (const auto& id : parameterNames)
    if (auto* parameter = processor.parameters.getParameter(id))
      setParameterQuietly(*parameter, parameter->getDefaultValue());

  // The MPE page, when the callback provides one, is unlocked and reset to its routing defaults
  // along with the rest.
  if (auto* page = mpePage ? mpePage() : nullptr) {
    page->mpeLocked = false;
    page->lockButton->setToggleState(false, juce::dontSendNotification);
    page->setToDefaultValues();
  }
  // The name field is left empty for a new name; the header names the sound.
  updatePresetTitle("Presets", false);
  // The header says "_Init" while the field stays empty, and no snapshot is taken here.
  presetsHeader.presetsButton->setTitle("_Init");
  currentPresetName = "_Init";
  processor.setCurrentPresetName("_Init");
}

void PresetListComponent::randomizePreset() {
  const auto* page = mpePage ? mpePage() : nullptr;
  // With the MPE lock on, every parameter whose ID starts with "MPE" keeps its value.
  const bool locked = page != nullptr && page->mpeLocked;
  for (const auto& id : parameterNames) {
    bool skip = false;
    // Parameters whose IDs start with these prefixes are never randomised.
    for (const char* prefix : {"Global ", "Keyb ", "Automation ", "MPE Keys", "Osc Ramp Time", "Limiter On"})
      if (id.startsWith(prefix)) skip = true;
    if (skip || (locked && id.startsWith("MPE"))) continue;
    auto* parameter = processor.parameters.getParameter(id);
    if (parameter == nullptr) continue;

    float value = -1.0f;
    if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(parameter)) {
      const auto& range = f->getNormalisableRange();
      // A random normalised value is mapped into the range, snapped to a legal value and mapped
      // back, so stepped ranges land on a step.
      value = range.convertTo0to1(range.snapToLegalValue(range.convertFrom0to1(random.nextFloat())));
    } else if (auto* i = dynamic_cast<juce::AudioParameterInt*>(parameter)) {
      const auto range = i->getNormalisableRange();
      const int lo = static_cast<int>(range.start), hi = static_cast<int>(range.end);
      // Uniform over lo..hi inclusive; for a range of 0 to 3, nextInt(4) picks one of four values.
      value = i->convertTo0to1(static_cast<float>(lo + random.nextInt(hi - lo + 1)));
    } else if (auto* b = dynamic_cast<juce::AudioParameterBool*>(parameter)) {
      value = b->convertTo0to1(random.nextBool() ? 1.0f : 0.0f);
    } else if (auto* c = dynamic_cast<juce::AudioParameterChoice*>(parameter)) {
      value = c->convertTo0to1(static_cast<float>(random.nextInt(c->choices.size())));
    }
    // Parameters of other types keep their value, since value stays -1.
    if (value >= 0.0f) setParameterQuietly(*parameter, value);
  }
  // The random result becomes the new snapshot under the title "Random".
  updatePresetTitle("Random", true);
}

// ---------------------------------------------------------------------------
// Export and user data

void PresetListComponent::shareSelectedPreset() {
  const auto names = presetManager.getCurrentPresetNames();
  if (selectedRow < 0 || selectedRow >= static_cast<int>(names.size())) {
    VeskoAlert::showInfoDialog(*this, "Export", "Please select a preset in the list.");
    return;
  }
  const auto fileName = names[static_cast<size_t>(selectedRow)];
  std::function<bool(const juce::File&)> writer;
  juce::File start;
  const auto own = presetManager.getUserPresetFile(fileName);
  // A user file is copied as it is. Choosing that same file counts as success without a copy.
  if (!fileName.endsWith(".demo") && own.existsAsFile()) {
    start = own;
    writer = [own](const juce::File& target) { return own == target || own.copyFileTo(target); };
  } else {
    // Factory and other presets are parsed and written out again. The suggested file goes on the
    // desktop, with ".qvex" added when the name has no known extension.
    std::shared_ptr<juce::XmlElement> xml = presetManager.loadPreset(fileName);
    if (xml == nullptr) {
      VeskoAlert::showInfoDialog(*this, "Export", "Could not load preset data for export.");
      return;
    }
    const bool known = fileName.endsWithIgnoreCase(".xml") || fileName.endsWithIgnoreCase(".qvex") ||
                       fileName.endsWithIgnoreCase(".demo");
    start = juce::File::getSpecialLocation(juce::File::userDesktopDirectory)
                .getChildFile(known ? fileName : fileName + ".qvex");
    writer = [xml](const juce::File& target) { return PresetManager::writePresetFile(*xml, target); };
  }

  juce::Component::SafePointer<PresetListComponent> safe(this);
  FileChooserSeam::Request request;
  request.title = "Export preset";
  request.patterns = "*.xml;*.qvex;*.demo";
  request.initialFile = start;
  request.saveMode = true;
  request.onChosen = [safe, writer](const juce::File& target) {
    // A default File means no file was chosen and is not a failure. The write runs before the
    // SafePointer check, so it happens even if this component is gone.
    const bool failed = target != juce::File() && !writer(target);
    auto* self = safe.getComponent();
    if (self == nullptr) return;
    if (failed)
      VeskoAlert::showInfoDialog(*self, "Export",
                                 ("Could not write preset to:\n" + target.getFullPathName()).toRawUTF8());
    self->exportChooser.reset();
  };
  // The chooser is kept alive in exportChooser until its callback resets it.
  exportChooser.reset();
  exportChooser = FileChooserSeam::open(std::move(request));
}

void PresetListComponent::openUserDataPicker() {
  // The oscillator engine decides which import dialog opens. The engine is captured and passed on
  // to pickUserData.
  const int engine = static_cast<int>(processor.currentValue(quorvex::params::row::OscEngine));
  juce::Component::SafePointer<PresetListComponent> safe(this);
  if (osc::TakesWavetable(engine)) {
    VeskoAlert::showThreeButtonDialog(
        *this, "Import Wavetables",
        "Imported Wavetables must match the built-in wavetable format! This feature is mostly for advanced users, "
        "as Wavetables need to be prepared using a wavetable editor and converted into the correct *.bin format "
        "before importing.\n\n Make sure the HARMO slider is in the center or slightly below to hear your changes.",
        "Load Wavetable", "Open Wavetable Editor", "Cancel", [safe, engine](int choice) {
          auto* self = safe.getComponent();
          if (self == nullptr) return;
          // Choice 0 hands the engine to pickUserData when that callback is set, and choice 1
          // opens the manual's wavetable section.
          if (choice == 0 && self->pickUserData) self->pickUserData(engine);
          if (choice == 1) self->editor.openManual("wavetables");
        },
        2);
    return;
  }
  VeskoAlert::showThreeButtonDialog(
      *this, "Import DX7 bank",
      "Load DX7 banks into the three OP6 engines by using a DX7 patch editor or importing standard DX7 SysEx "
      "files (.syx) from patch archives, etc. \nThe manual's DX7 section (DX7 Bank Generator below) explains the "
      "bank format and how to make one. \n\nUse the HARMO slider to switch between the 32 presets.",
      "Load DX7 Bank", "DX7 Bank Generator", "Cancel", [safe, engine](int choice) {
        auto* self = safe.getComponent();
        if (self == nullptr) return;
        // Same handling for the other engines: load through pickUserData, or open the manual's
        // bank section.
        if (choice == 0 && self->pickUserData) self->pickUserData(engine);
        if (choice == 1) self->editor.openManual("dx7");
      },
      2);
}
