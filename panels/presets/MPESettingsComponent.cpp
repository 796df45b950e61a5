/*
 * Builds the MPE page of the settings overlay as a table, with the three MPE sources as columns
 * and the eight destinations as rows. Each cell is a slider bound to a parameter whose ID is built
 * from the source's and destination's words. createModKnobs builds the grid, headers, row labels
 * and sliders. resized then sizes the label column and header row, lays out the grid and stores
 * the column and row edges that paint uses to draw the table lines. The Lock and Reset buttons
 * report to buttonClicked, which copies Lock's state into mpeLocked or sets the sliders.
 */
#include "MPESettingsComponent.h"

#include "editor/ColourPalette.h"
#include "editor/EditorServices.h"
#include "editor/ParameterIds.h"
#include "processor/PluginProcessor.h"

// The 24 routing IDs have the same "MPE " + word + "To" + destination form that createModKnobs
// builds (3 sources × 8 destinations), so this list names the parameters the table's sliders bind
// to, plus "MPE Keys".
const juce::StringArray mpeParamIds{
    "MPE Keys",
    "MPE pitchBendToFrequency", "MPE pitchBendToHarmo", "MPE pitchBendToTimbre", "MPE pitchBendToMorph",
    "MPE pitchBendToFilter", "MPE pitchBendToLfo1Speed", "MPE pitchBendToEngine", "MPE pitchBendToGain",
    "MPE pressureToFrequency", "MPE pressureToHarmo", "MPE pressureToTimbre", "MPE pressureToMorph",
    "MPE pressureToFilter", "MPE pressureToLfo1Speed", "MPE pressureToEngine", "MPE pressureToGain",
    "MPE timbreCC74ToFrequency", "MPE timbreCC74ToHarmo", "MPE timbreCC74ToTimbre", "MPE timbreCC74ToMorph",
    "MPE timbreCC74ToFilter", "MPE timbreCC74ToLfo1Speed", "MPE timbreCC74ToEngine", "MPE timbreCC74ToGain"};

namespace {

// The track colour behind every routing slider, applied in createKnob.
const juce::Colour colKnobBG{0xFF292A2E};

// title and subtitle are drawn in the column head, and help is its help-mode hover text. word is
// spliced into the parameter ID, and helpName into the slider's help text.
struct Source {
  const char* title;
  const char* subtitle;
  const char* help;
  const char* word;
  const char* helpName;
};
// The array order is the column order, left to right, and the outer index of modKnobs.
const Source kSources[] = {
    {"Glide (X)", "move horizontally\nacross keys", "Horizontal movement across \nkeys. Corresponds to MPE pitch bend.",
     "pitchBend", "Glide (X)"},
    {"Slide (Y)", "move vertically\non a key", "Vertical movement on a key.\nCorresponds to MPE timbre (CC74).",
     "timbreCC74", "Slide (Y)"},
    {"Press (Z)", "from external\nMPE controllers", "Finger pressure on a key.\nCorresponds to MPE channel pressure.",
     "pressure", "Pressure (Z)"},
};

// label heads the row and also labels each slider in it. word goes into the parameter ID, and
// helpName into the help text.
struct Destination {
  const char* label;
  const char* word;
  const char* helpName;
};
// The array order is the row order. Rows 0 to 4 (Freq to Engine) get red bars and the last three
// get blue. For example, Glide with LFO1 binds to "MPE pitchBendToLfo1Speed".
const Destination kDestinations[] = {
    {"Freq", "Frequency", "Freq"},  {"Timbre", "Timbre", "Timbre"}, {"Morph", "Morph", "Morph"},
    {"Harmo", "Harmo", "Harmo"},    {"Engine", "Engine", "Engine"}, {"Filter", "Filter", "Filter"},
    {"LFO1", "Lfo1Speed", "LFO 1 Speed"}, {"Gain", "Gain", "Gain"},
};

}  // namespace

// ---------------------------------------------------------------------------
// Source header cell

SourceHeaderCell::SourceHeaderCell(EditorServices& e, const juce::String& title, const juce::String& sub,
                                   const juce::String& help)
    : editor(e), subtitle(sub), tooltip(help) {
  titleLabel.setText(title, juce::dontSendNotification);
  titleLabel.setColour(juce::Label::textColourId, colCompoWhite);
  titleLabel.setJustificationType(juce::Justification::centred);
  // The label ignores the mouse, so hovering over the title still reaches the cell's own
  // mouseEnter.
  titleLabel.setInterceptsMouseClicks(false, false);
  addAndMakeVisible(titleLabel);
}

// Shows the help text only in help mode. Outside it, hovering does nothing.
void SourceHeaderCell::mouseEnter(const juce::MouseEvent&) {
  if (editor.inHelpMode()) editor.showTooltip(this, tooltip);
}

void SourceHeaderCell::resized() {
  // The subtitle starts at 48% of the height and stops 2 px above the bottom, where the title (8%
  // to 48%) ends. For a height of 70: r is 34, and the area is 70 − 34 − 2 = 34 px tall. The jmax
  // calls keep it from going negative.
  const int r = juce::roundToInt(static_cast<float>(getHeight()) * 0.48f);
  subtitleArea = {0, r, getWidth(), juce::jmax(0, juce::jmax(0, getHeight() - r) - 2)};
  titleLabel.setBoundsRelative(0.0f, 0.08f, 1.0f, 0.4f);
  // The font follows editor.scale() on each resize.
  titleLabel.setFont(editor.getRobotoMediumFont(14.0f * editor.scale()));
}

void SourceHeaderCell::paint(juce::Graphics& g) {
  const auto font = editor.getRobotoRegularFont(9.6f * editor.scale());
  const auto colour = colTextGrey.withAlpha(static_cast<juce::uint8>(0xB2));
  auto lines = juce::StringArray::fromLines(subtitle);
  // Walking backwards keeps indexes valid while blank lines are removed.
  for (int i = lines.size(); --i >= 0;)
    if (lines[i].trim().isEmpty()) lines.remove(i);

  // With two or more non-blank lines, only the first two are drawn, each in a row one font-height
  // tall. Otherwise the raw subtitle is laid out with word wrap below.
  if (lines.size() >= 2) {
    g.setFont(font);
    g.setColour(colour);
    const float fh = font.getHeight();
    const auto x = static_cast<float>(subtitleArea.getX()), y = static_cast<float>(subtitleArea.getY());
    const auto w = static_cast<float>(subtitleArea.getWidth());
    g.drawText(lines[0], juce::Rectangle<float>(x, y, w, fh), juce::Justification::centred, true);
    // The second line sits one font height, plus half a scale unit, plus 12% of the font height
    // lower. At scale 1 with a 9.6 px font, that is y + 9.6 + 0.5 + 1.152 ≈ y + 11.25.
    g.drawText(lines[1], juce::Rectangle<float>(x, y + fh + 0.5f * editor.scale() + 0.12f * fh, w, fh),
               juce::Justification::centred, true);
    return;
  }
  juce::AttributedString text;
  text.append(subtitle, font, colour);
  text.setJustification(juce::Justification::centred);
  text.setLineSpacing(0.32f);
  text.setWordWrap(juce::AttributedString::byWord);
  juce::TextLayout layout;
  // The layout wraps to the subtitle area's width and is drawn inside that area.
  layout.createLayout(text, static_cast<float>(subtitleArea.getWidth()));
  layout.draw(g, subtitleArea.toFloat());
}

// ---------------------------------------------------------------------------
// The page

MPESettingsComponent::MPESettingsComponent(EditorServices& e, PluginProcessor& p) : editor(e), processor(p) {
  defaultButton = std::make_unique<VeskoButton>("Default", e, "Resets all modulation amounts to a default setting", false);
  defaultButton->offColour = colCompoGrey;
  defaultButton->onColour = colCompoWhite;

  // Reset is listened to, so buttonClicked sets every slider to the middle of its range.
  resetButton = std::make_unique<VeskoButton>("Reset", e, "Resets all modulation amounts", false);
  resetButton->filledBackground = true;
  resetButton->backgroundShape = 3;
  resetButton->offColour = colCompoGrey;
  resetButton->onColour = colCompoWhite;
  addAndMakeVisible(*resetButton);
  resetButton->addListener(this);

  createModKnobs();

  // Bound to the MPE Keys parameter through the processor, so its state is the parameter's value.
  mpeOnButton = std::make_unique<VeskoButton>(pid::MPEKeys, "MPE ON", p, e,
                                              "Enables MPE and shows an alternative 'MPE' keyboard.", true);
  mpeOnButton->sideIndicator = true;
  mpeOnButton->offColour = colCompoGrey;
  mpeOnButton->onColour = colYellow;
  addAndMakeVisible(*mpeOnButton);

  // Lock is bound to no parameter. buttonClicked copies its toggle state into mpeLocked.
  lockButton = std::make_unique<VeskoButton>(
      "Lock", e, "Lock the current MPE setup to prevent it from being overwritten by new presets", true);
  lockButton->sideIndicator = true;
  lockButton->offColour = colCompoGrey;
  lockButton->onColour = colYellow;
  addAndMakeVisible(*lockButton);
  lockButton->addListener(this);
}

// Removes the two listeners the constructor added.
MPESettingsComponent::~MPESettingsComponent() {
  lockButton->removeListener(this);
  resetButton->removeListener(this);
}

// Each container is cleared before it is refilled, so a second call rebuilds the table instead of
// appending to it. There is one label column (100 px here, replaced in resized) plus one equal
// share per source, and one header row plus one equal share per destination. That makes 4 columns
// by 9 rows.
void MPESettingsComponent::createModKnobs() {
  modGrid = juce::Grid();
  using Track = juce::Grid::TrackInfo;
  modGrid.templateColumns.add(Track(juce::Grid::Px(100)));
  for (size_t s = 0; s < std::size(kSources); ++s) modGrid.templateColumns.add(Track(juce::Grid::Fr(1)));
  // 35 × scale × 1.38; at scale 1 this is 48.3 px.
  headerRowHeight = 35.0f * editor.scale() * 1.38f;
  modGrid.templateRows.add(Track(juce::Grid::Px(headerRowHeight)));
  for (size_t d = 0; d < std::size(kDestinations); ++d) modGrid.templateRows.add(Track(juce::Grid::Fr(1)));
  modGrid.columnGap = juce::Grid::Px(0);
  modGrid.rowGap = juce::Grid::Px(0);

  sourceHeaders.clear();
  for (const auto& source : kSources) {
    sourceHeaders.push_back(std::make_unique<SourceHeaderCell>(editor, source.title, source.subtitle, source.help));
    addAndMakeVisible(*sourceHeaders.back());
  }
  destinationLabels.clear();
  for (const auto& destination : kDestinations) {
    auto label = std::make_unique<juce::Label>();
    label->setText(destination.label, juce::dontSendNotification);
    label->setFont(editor.getRobotoMediumFont(14.0f * editor.scale()));
    label->setColour(juce::Label::textColourId, colCompoWhite);
    label->setJustificationType(juce::Justification::centred);
    addAndMakeVisible(*label);
    destinationLabels.push_back(std::move(label));
  }
  modKnobs.clear();
  for (const auto& source : kSources) {
    modKnobs.emplace_back();
    for (const auto& destination : kDestinations) {
      // For example, Slide (Y) with Morph gives "MPE timbreCC74ToMorph".
      const auto id = juce::String("MPE ") + source.word + "To" + destination.word;
      const auto help = juce::String("Map ") + source.helpName + " to " + destination.helpName;
      // modKnobs is indexed [source][destination].
      modKnobs.back().push_back(std::make_unique<VeskoHSlider>(id, destination.label, processor, editor, help));
    }
  }
  // Colouring goes by destination index: rows below 5 are red, the rest blue.
  for (size_t d = 0; d < std::size(kDestinations); ++d)
    for (size_t s = 0; s < std::size(kSources); ++s) createKnob(*modKnobs[s][d], d < 5 ? colRed : colBlue);

  // The grid places items in row-major order, so the adds follow the tracks. First an empty
  // top-left cell and the three headers. Then, for each destination, its label and one slider per
  // source. That is 1 + 3 + 8 × 4 = 36 items for the 4 × 9 cells.
  modGrid.items.add(juce::GridItem());
  for (auto& header : sourceHeaders) modGrid.items.add(juce::GridItem(*header));
  for (size_t d = 0; d < std::size(kDestinations); ++d) {
    modGrid.items.add(juce::GridItem(*destinationLabels[d]));
    for (size_t s = 0; s < std::size(kSources); ++s) modGrid.items.add(juce::GridItem(*modKnobs[s][d]));
  }
}

// Makes the slider a visible child and sets its bar and track colours.
void MPESettingsComponent::createKnob(VeskoHSlider& slider, juce::Colour barColour) {
  addAndMakeVisible(slider);
  slider.setBarColour(barColour);
  slider.setTrackColour(colKnobBG);
}

// Sets every one of the 24 routing sliders to the midpoint of its range through
// setValueWithGesture.
void MPESettingsComponent::resetRouting() {
  for (auto& source : modKnobs)
    for (auto& slider : source) slider->setValueWithGesture(slider->middleOfRange());
}

// Scans all the sliders for a matching paramID. An ID with no match changes nothing.
void MPESettingsComponent::setModDefault(const juce::String& parameterID, float value) {
  for (auto& source : modKnobs)
    for (auto& slider : source)
      if (slider->paramID == parameterID) slider->setValueWithGesture(value);
}

// Every slider first goes to its midpoint, then the listed defaults are applied, so any routing
// missing from kMpeRoutingDefaults ends at the midpoint.
void MPESettingsComponent::setToDefaultValues() {
  resetRouting();
  for (const auto& setting : quorvex::params::kMpeRoutingDefaults) setModDefault(setting.id, setting.value);
}

// Matched by pointer in separate ifs. Lock only updates the flag, which other code reads.
void MPESettingsComponent::buttonClicked(juce::Button* button) {
  if (button == lockButton.get()) mpeLocked = lockButton->getToggleState();
  if (button == defaultButton.get()) setToDefaultValues();
  if (button == resetButton.get()) resetRouting();
}

void MPESettingsComponent::resized() {
  const int W = getWidth();
  const float s = editor.scale();
  auto area = getLocalBounds().withTrimmedBottom(20);
  // The button row takes one 12.4th of the remaining height. For a height of 520: the area is 500
  // after trimming 20, the row is 40, and a 14 px gap leaves 446 for the table. The jmin calls
  // stop removals from exceeding what is left.
  auto buttonRow = area.removeFromBottom(juce::jmin(area.getHeight(), static_cast<int>(area.getHeight() / 12.4)));
  area.removeFromBottom(juce::jmin(area.getHeight(), 14));
  const auto table = area.withX(0).withY(0).withWidth(W);

  // The label column is width / 4.3, at least 1 px. For example, W = 430 gives 100.
  const int hc = juce::jmax(1, juce::roundToInt(static_cast<float>(W) / 4.3f));
  // The guard only matters if createModKnobs has not filled the tracks yet.
  if (!modGrid.templateColumns.isEmpty())
    modGrid.templateColumns.set(0, juce::Grid::TrackInfo(juce::Grid::Px(hc)));
  // Recomputed so the header row follows the current scale.
  headerRowHeight = 35.0f * s * 1.38f;
  if (!modGrid.templateRows.isEmpty())
    modGrid.templateRows.set(0, juce::Grid::TrackInfo(juce::Grid::Px(headerRowHeight)));
  modGrid.performLayout(table);

  columnEdges.clear();
  rowEdges.clear();
  // The edges repeat the grid's arithmetic, since the gaps are zero: the label column, then (W −
  // hc) / n per source. For W = 430 and hc = 100 this gives 0, 100, 210, 320, 430. Rows are the
  // header, then equal shares of the rest of the table height.
  if (!sourceHeaders.empty() && !destinationLabels.empty()) {
    const auto n = static_cast<float>(sourceHeaders.size()), m = static_cast<float>(destinationLabels.size());
    columnEdges = {0.0f, static_cast<float>(hc)};
    for (size_t k = 1; k <= sourceHeaders.size(); ++k)
      columnEdges.push_back(static_cast<float>(hc) + static_cast<float>(k) * static_cast<float>(W - hc) / n);
    rowEdges = {0.0f, headerRowHeight};
    for (size_t k = 1; k <= destinationLabels.size(); ++k)
      rowEdges.push_back(headerRowHeight +
                         static_cast<float>(k) * (static_cast<float>(table.getHeight()) - headerRowHeight) / m);
  }

  // Layout from the left: MPE ON, hc wide, then a 10 px gap. Lock takes hc at the far right. After
  // a further 10 px on the left and 4 px on the right, Reset and then Default are placed right to
  // left. Each take is clamped to the remaining width.
  auto row = buttonRow.withX(0).withWidth(W);
  mpeOnButton->setBounds(row.removeFromLeft(juce::jmin(row.getWidth(), hc)));
  row.removeFromLeft(juce::jmin(row.getWidth(), 10));
  lockButton->setBounds(row.removeFromRight(juce::jmin(row.getWidth(), hc)));
  row.removeFromLeft(juce::jmin(row.getWidth(), 10));
  row.removeFromRight(juce::jmin(row.getWidth(), 4));
  resetButton->setBounds(row.removeFromRight(juce::jmin(row.getWidth(), hc)));
  defaultButton->setBounds(row.removeFromRight(juce::jmin(row.getWidth(), hc)));

  // Row-label fonts are refreshed for the current scale.
  for (auto& label : destinationLabels) label->setFont(editor.getRobotoMediumFont(14.0f * s));
}

void MPESettingsComponent::paint(juce::Graphics& g) {
  // Nothing is drawn until resized has computed edges.
  if (columnEdges.size() < 2 || rowEdges.size() < 2) return;
  g.setColour(juce::Colours::darkgrey.withAlpha(static_cast<juce::uint8>(0x80)));
  const int left = juce::roundToInt(columnEdges.front()), right = juce::roundToInt(columnEdges.back());
  const int top = juce::roundToInt(rowEdges.front()), bottom = juce::roundToInt(rowEdges.back());
  // An outer 1 px frame. The loops below draw only the inner column and row lines, since the first
  // and last edges lie on the frame.
  g.drawRect(left, top, right - left, bottom - top, 1);
  for (size_t i = 1; i + 1 < columnEdges.size(); ++i)
    if (bottom > top) g.fillRect(juce::roundToInt(columnEdges[i]), top, 1, bottom - top);
  for (size_t i = 1; i + 1 < rowEdges.size(); ++i)
    if (right > left) g.fillRect(left, juce::roundToInt(rowEdges[i]), right - left, 1);
}
