/*
 * Shows a choice parameter as a row or column of segments, one per choice, each with a label, and
 * keeps the slider's value equal to the chosen index. A press or drag maps the pointer to a
 * segment through segmentAt, sets the value with an async notification, and
 * processSelectedSegmentChange recolours the labels and repaints. When the tree holds an "Aut-"
 * twin of the parameter, changes made during a press start a recording and are written to the
 * parameter or the twin, and the timer re-shows values played back from automation. The engine
 * selector adds a right-click menu of EngineMenuItem rows and a hover callback; the
 * preset-category selector puts a heart over its last segment.
 */
#include "ParameterIds.h"
#include "SegmentsSlider.h"

#include "AutomationComponent.h"
#include "EditorBinaryData.h"
#include "EditorServices.h"
#include "HelpModeLayer.h"
#include "PixelAlignedImage.h"
#include "VeskoLookAndFeel.h"
#include "editor/ColourPalette.h"
#include "processor/PluginProcessor.h"
#include "processor/PresetManager.h"

#include <cmath>

namespace {
const juce::String kEngineID{pid::OscEngine};
const juce::String kFxSelectionID{pid::FXSelection};
const juce::String kOutputID{pid::OscOutput};
const juce::String kSettingsID{"Settings"};
const juce::String kCategoryID{"Presets Category"};

// Rounding each edge from its own index keeps neighbouring segments sharing an edge without
// summing rounding errors: with segmentHeight 10.5 the tops are 0, 11, 21, 32.
int roundedTop(int i, float segmentHeight) { return static_cast<int>(std::round(static_cast<float>(i) * segmentHeight)); }
}  // namespace

PresetCatFavHeartComponent::PresetCatFavHeartComponent(SegmentsSlider& o) : owner(o) {
  // Takes no clicks, so a press on the heart still selects the last category segment.
  setInterceptsMouseClicks(false, false);
}

void PresetCatFavHeartComponent::paint(juce::Graphics& g) {
  const bool favourites = owner.hasFavourites();
  // The filled heart needs both a favourite and a loaded filled drawable; otherwise the outline is
  // used, and with no outline nothing is drawn.
  const juce::Drawable* source =
      favourites && owner.heartFilled != nullptr ? owner.heartFilled.get() : owner.heartOutline.get();
  if (source == nullptr) return;
  const bool lastSelected =
      owner.paramID == kCategoryID && owner.selectedIndex == owner.numSegments - 1 && owner.numSegments > 0;
  juce::Colour colour;
  if (lastSelected)
    colour = favourites ? colCompoLightGrey : colSliderdarkBG;
  else
    colour = favourites ? colFavoriteFilled : colFavoriteInactive;
  // The copy is recoloured, not the stored drawable, so its black stays in place for the next
  // paint to replace again.
  auto copy = source->createCopy();
  copy->replaceColour(juce::Colours::black, colour);
  copy->drawWithin(g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

SegmentsSlider::SegmentsSlider(const juce::String& parameterID, PluginProcessor& p, EditorServices& e,
                               const juce::String& help, juce::Slider::SliderStyle style, float size)
    : ShownTimer(static_cast<juce::Component&>(*this)),
      processor(&p),
      editor(&e),
      paramID(parameterID),
      tooltip(help),
      textSize(size),
      markerColour(colBlue) {
  setSliderStyle(style);
  setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  auto& tree = p.getValueTreeState();
  if (auto* bound = tree.getParameter(paramID))
    attachment = std::make_unique<MailboxSliderAttachment>(e.parameterMailbox(), *bound, *this);
  addChoiceLabels(dynamic_cast<juce::AudioParameterChoice*>(tree.getParameter(paramID)));
  if (isEngineSelector()) markerColour = colSynth;
  // One segment per integer step of the range: a range of 0 to 7 gives 8.
  numSegments = static_cast<int>(juce::jmax(getMaximum(), getMinimum()) - getMinimum() + 1.0);
  setWantsKeyboardFocus(false);
  processSelectedSegmentChange(static_cast<int>(getValue()));
  addListener(this);
  parameter = tree.getParameter(paramID);
  if (parameter != nullptr) {
    const auto range = parameter->getNormalisableRange();
    setRange(range.start, range.end, range.interval);
  }
  // The automation twin is looked up as "Aut-" plus the id; when it exists, the selection is shown
  // from the parameter's plain value, its normalised value converted back.
  automationParameter = tree.getParameter("Aut-" + paramID);
  if (automationParameter != nullptr && parameter != nullptr)
    processSelectedSegmentChange(static_cast<int>(parameter->convertFrom0to1(parameter->getValue())));
  PixelAlignedCache::attachTo(*this);
}

SegmentsSlider::SegmentsSlider(juce::AudioParameterChoice* choice, EditorServices& e, const juce::String& help,
                               juce::Slider::SliderStyle style, float size, PresetManager* presets)
    : ShownTimer(static_cast<juce::Component&>(*this)),
      editor(&e),
      presetManager(presets),
      paramID(choice != nullptr ? choice->paramID : juce::String()),
      tooltip(help),
      textSize(size),
      markerColour(colBlue),
      localChoice(choice) {
  setSliderStyle(style);
  setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
  // One step per choice, index 0 to size minus 1; with no choices or a single choice the range is
  // 0 to 0, one segment.
  setRange(0.0, choice != nullptr ? juce::jmax(0, choice->choices.size() - 1) : 0.0, 1.0);
  addChoiceLabels(choice);
  numSegments = static_cast<int>(juce::jmax(getMaximum(), getMinimum()) - getMinimum() + 1.0);
  setWantsKeyboardFocus(false);
  processSelectedSegmentChange(static_cast<int>(getValue()));
  PixelAlignedCache::attachTo(*this);
}

SegmentsSlider::~SegmentsSlider() {
  // The timer and the listener go first, so no callback arrives while members are released; the
  // heart goes before the drawables it paints from.
  stopTimer();
  removeListener(this);
  heart.reset();
  heartOutline.reset();
  heartFilled.reset();
  attachment.reset();
  labels.clear();
}

juce::AudioParameterChoice* SegmentsSlider::choiceParameter() const {
  // A choice passed to the second constructor wins; otherwise the tree parameter counts only if it
  // is a choice parameter.
  if (localChoice != nullptr) return localChoice;
  return dynamic_cast<juce::AudioParameterChoice*>(parameter);
}

void SegmentsSlider::addChoiceLabels(juce::AudioParameterChoice* choice) {
  if (choice == nullptr) return;
  for (int i = 0; i < choice->choices.size(); ++i) {
    auto label = std::make_unique<juce::Label>();
    label->setFont(editor->getRobotoMediumFont(textSize * editor->scale()));
    label->setColour(juce::Label::textColourId, colCompoWhite);
    juce::String text;
    // The engine strip shows numbers from 1; the last category label stays empty because the heart
    // is drawn in its place.
    if (paramID == kEngineID)
      text = juce::String(i + 1);
    else if (!(paramID == kCategoryID && i == choice->choices.size() - 1))
      text = choice->choices[i].toUpperCase();
    label->setText(text, juce::dontSendNotification);
    label->setJustificationType(juce::Justification::centred);
    label->setInterceptsMouseClicks(false, false);
    addAndMakeVisible(*label);
    labels.push_back(std::move(label));
  }
  setWantsKeyboardFocus(false);
  if (paramID == kCategoryID && !labels.empty()) {
    heartOutline = juce::Drawable::createFromImageData(EditorData::heart_outline_svg, EditorData::heart_outline_svgSize);
    heartFilled = juce::Drawable::createFromImageData(EditorData::heart_filled_svg, EditorData::heart_filled_svgSize);
    // The heart is made only when the outline loads, since its paint needs at least that drawable.
    if (heartOutline != nullptr) {
      heart = std::make_unique<PresetCatFavHeartComponent>(*this);
      addAndMakeVisible(*heart);
    }
  }
}

void SegmentsSlider::processSelectedSegmentChange(int index) {
  // selectedIndex starts at -1, so the first call always runs.
  if (index == selectedIndex) return;
  // Clamped to the segments: with 4 segments an index of 9 becomes 3; with none it becomes 0.
  selectedIndex = juce::jlimit(0, juce::jmax(0, numSegments - 1), index);
  const bool darkSelected = paramID == kFxSelectionID || paramID == kEngineID || paramID == kSettingsID;
  if (darkSelected) {
    // On the dark-selected strips only the selected label turns dark, so previousIndex lets the
    // old one go back to white without touching the rest.
    if (previousIndex >= 0 && previousIndex < static_cast<int>(labels.size()))
      labels[static_cast<size_t>(previousIndex)]->setColour(juce::Label::textColourId, colCompoWhite);
    if (selectedIndex < static_cast<int>(labels.size()))
      labels[static_cast<size_t>(selectedIndex)]->setColour(juce::Label::textColourId, colSliderdarkBG);
  } else {
    for (auto& label : labels) label->setColour(juce::Label::textColourId, colCompoWhite);
  }
  previousIndex = selectedIndex;
  if (heart != nullptr) heart->repaint();
  repaint();
}

int SegmentsSlider::segmentAt(juce::Point<float> position) const {
  if (numSegments <= 0) return 0;
  const bool vertical = getSliderStyle() == juce::Slider::LinearVertical;
  const float pos = vertical ? position.y : position.x;
  const float size = static_cast<float>(vertical ? getHeight() : getWidth());
  if (size <= 0.0f) return 0;
  // Truncates position over segment size: width 200 with 4 segments gives 50 each, so x = 120 is
  // segment 2. Positions outside the component can give -1 or n and above, so callers clamp.
  return static_cast<int>(pos / (size / static_cast<float>(numSegments)));
}

void SegmentsSlider::selectFromMouse(const juce::MouseEvent& e) {
  setValue(segmentAt(e.position), juce::sendNotificationAsync);
  // The selection is shown from getValue, which the slider has already held inside its range.
  processSelectedSegmentChange(static_cast<int>(getValue()));
}

int SegmentsSlider::currentEngine() const {
  if (processor != nullptr && parameter != nullptr)
    return static_cast<int>(parameter->convertFrom0to1(parameter->getValue()));
  return selectedIndex;
}

void SegmentsSlider::mouseDown(const juce::MouseEvent& e) {
  // Help mode explains every press, a right click on the engine strip too:
  // nothing gets selected.
  if (editor != nullptr && editor->inHelpMode() && (tooltip.isNotEmpty() || isEngineSelector())) {
    menuOpen = false;
    mouseIsDown = false;
    HelpModeLayer::showHelp(*editor, *this, e.getPosition());
    return;
  }
  // A right click selects nothing; only the engine strip answers it, with the menu.
  if (e.mods.isRightButtonDown()) {
    if (isEngineSelector()) showEngineMenu();
    return;
  }
  menuOpen = false;
  selectFromMouse(e);
  // The async value notification arrives after this flag is set, so sliderValueChanged treats it
  // as part of the press.
  mouseIsDown = true;
}

void SegmentsSlider::mouseDrag(const juce::MouseEvent& e) {
  // Only a press that selected may drag the selection on.
  if (e.mods.isLeftButtonDown() && !menuOpen && mouseIsDown) selectFromMouse(e);
}

void SegmentsSlider::mouseUp(const juce::MouseEvent& e) {
  // Swallows the release that follows the right click which opened the menu.
  if (menuOpen) {
    menuOpen = false;
    return;
  }
  // A press that only showed help leaves the selection alone.
  if (!mouseIsDown) return;
  selectFromMouse(e);
  mouseIsDown = false;
  // Cleared so the next press starts a recording of its own.
  recordingStarted = false;
  if (editor != nullptr && automationParameter != nullptr)
    if (auto* recorder = editor->recorder()) recorder->stopRecordingParameter(paramID);
}

void SegmentsSlider::mouseMove(const juce::MouseEvent& e) {
  if (!isEngineSelector()) return;
  // Clamped, so hovering past an edge names the first or last engine; onHover is called only when
  // the hovered index changes.
  const int index = numSegments > 0 ? juce::jlimit(0, numSegments - 1, segmentAt(e.position)) : -1;
  if (onHover && index != hoveredIndex) {
    hoveredIndex = index;
    onHover(index);
  }
}

void SegmentsSlider::mouseEnter(const juce::MouseEvent& e) { mouseMove(e); }

void SegmentsSlider::mouseExit(const juce::MouseEvent&) {
  if (!isEngineSelector() || !onHover || hoveredIndex < 0) return;
  hoveredIndex = -1;
  // Leaving hands the listener the engine in use, so it stops showing the one hovered; skipped
  // when nothing was hovered.
  onHover(currentEngine());
}

void SegmentsSlider::showEngineMenu() {
  menuOpen = true;
  auto* choice = choiceParameter();
  if (choice == nullptr) return;
  const float s = editor != nullptr ? editor->scale() : 1.0f;
  const int itemHeight = editor != nullptr ? static_cast<int>(22.0f * s) : 22;
  // Held by shared pointer and captured by the callback, so the look-and-feel outlives this call
  // while the async menu is still shown.
  auto menuLook = std::make_shared<EngineMenuLookAndFeel>(editor, 14.0f);
  const int current = currentEngine();

  juce::PopupMenu menu;
  menu.setLookAndFeel(menuLook.get());
  for (int i = 0; i < choice->choices.size(); ++i) {
    // A separator before the 9th and the 17th engine splits the list into groups of eight.
    if (i == 8 || i == 16) menu.addSeparator();
    juce::PopupMenu::Item item;
    // Ids start at 1 because the callback reads 0 as a dismissed menu; result minus 1 gives the
    // index back.
    item.itemID = i + 1;
    item.customComponent = new EngineMenuItem(i, choice->choices[i], i == current, editor);
    menu.addItem(std::move(item));
  }
  auto options = juce::PopupMenu::Options().withTargetComponent(this).withStandardItemHeight(itemHeight);
  if (editor != nullptr) options = options.withParentComponent(&editor->window());
  // The slider may be deleted while the menu is open; the safe pointer turns that into a null
  // check.
  menu.showMenuAsync(options, [safe = juce::Component::SafePointer<SegmentsSlider>(this), menuLook](int result) {
    auto* self = safe.getComponent();
    if (self == nullptr) return;
    self->menuOpen = false;
    if (result > 0) {
      self->setValue(result - 1, juce::sendNotificationAsync);
      self->processSelectedSegmentChange(result - 1);
    }
  });
}

void SegmentsSlider::sliderValueChanged(juce::Slider*) {
  // Only changes made during a press are recorded, and only when an automation twin exists.
  if (!mouseIsDown || automationParameter == nullptr) return;
  if (editor != nullptr && !recordingStarted) {
    if (auto* recorder = editor->recorder()) recorder->startRecordingParameter(paramID);
    recordingStarted = true;
  }
  // With both playback and record on the value goes to the twin; otherwise it goes to the
  // parameter itself.
  auto* target = playbackOn && recordOn ? automationParameter : parameter;
  if (target != nullptr) writePlain(*target, static_cast<float>(getValue()));
}

void SegmentsSlider::setAutomationPlaybackState(bool on) {
  switchPlayback(*this, on);
}

void SegmentsSlider::timerCallback() {
  // Played-back values are shown only when they change, truncated to a segment index.
  if (automationValue != shownValue) {
    processSelectedSegmentChange(static_cast<int>(automationValue));
    shownValue = automationValue;
  }
  if (stopPending) {
    stopTimer();
    // On a pending stop the timer ends and the selection returns to the parameter's own value.
    if (parameter != nullptr) processSelectedSegmentChange(static_cast<int>(parameter->convertFrom0to1(parameter->getValue())));
  }
}

bool SegmentsSlider::hasFavourites() const {
  if (presetManager == nullptr) return false;
  for (const auto& [category, names] : presetManager->favourites)
    if (!names.empty()) return true;
  return false;
}

void SegmentsSlider::paint(juce::Graphics& g) {
  const int n = numSegments;
  if (n <= 0 || editor == nullptr) return;
  const float r = 2.2f * editor->scale();
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  // selectedColour starts transparent, so the selection draws nothing until it is set.
  auto colourOf = [&](int i, juce::Colour idle) { return i == selectedIndex ? selectedColour : idle; };

  if (paramID == kOutputID || paramID == kSettingsID) {
    const float sw = w / static_cast<float>(n);
    const float gap = static_cast<float>(editor->segmentGap());
    for (int i = 0; i < n; ++i) {
      g.setColour(colourOf(i, colHeaderButtonGrey));
      const float x = static_cast<float>(i) * sw;
      // The first segment rounds only its left end: a square rectangle from r covers the rounded
      // right corners. The last does the reverse, so only the strip's outer ends are rounded; with
      // n = 3 and w = 300 each segment is 100 wide less the gap.
      if (i == 0) {
        g.fillRoundedRectangle(0.0f, 0.0f, sw - r - gap, h, r);
        g.fillRect(r, 0.0f, sw - r - gap, h);
      } else if (i == n - 1) {
        g.fillRect(x, 0.0f, sw - r - gap, h);
        g.fillRoundedRectangle(x, 0.0f, w - x, h, r);
      } else {
        g.fillRect(x, 0.0f, sw - gap, h);
      }
    }
  } else if (getSliderStyle() == juce::Slider::LinearVertical) {
    const float sh = h / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      const int top = roundedTop(i, sh);
      // Each row leaves a 2-pixel gap below it; a row this leaves at zero or less is still drawn 1
      // pixel high.
      int height = (i == n - 1 ? getHeight() : roundedTop(i + 1, sh)) - top - 2;
      if (height < 2) height = juce::jmax(1, height);
      g.setColour(colourOf(i, colOverlayDarkGrey));
      g.fillRoundedRectangle(0.0f, static_cast<float>(top), w, static_cast<float>(height), r);
    }
  } else {
    const float sw = w / static_cast<float>(n);
    const bool onlySelected = paramID == kEngineID || paramID == kFxSelectionID;
    for (int i = 0; i < n; ++i) {
      // The engine and FX strips fill only the selected segment.
      if (onlySelected && i != selectedIndex) continue;
      g.setColour(colourOf(i, colHeaderButtonGrey));
      g.fillRoundedRectangle(static_cast<float>(i) * sw, 0.0f, sw, h, r);
    }
  }
  if (paramID == kEngineID || paramID == kFxSelectionID) {
    g.setColour(markerColour);
    // A thin marker along the bottom edge, as high as the corner radius.
    g.fillRoundedRectangle(0.0f, h - r, w - 1.0f, r, r / 2.0f);
  }
}

void SegmentsSlider::resized() {
  if (editor == nullptr) return;
  const auto font = editor->getRobotoMediumFont(textSize * editor->scale());
  const int n = static_cast<int>(labels.size());
  if (getSliderStyle() == juce::Slider::LinearVertical && n > 0) {
    const float sh = static_cast<float>(getHeight()) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      const int top = roundedTop(i, sh);
      // Rows match the painted ones from roundedTop, except the last, which runs to the bottom
      // edge.
      int height = (i == n - 1 ? getHeight() - top : roundedTop(i + 1, sh) - top - 2);
      if (height < 2) height = juce::jmax(1, height);
      auto& label = *labels[static_cast<size_t>(i)];
      if (paramID == kCategoryID && i == n - 1 && heart != nullptr) {
        // The heart takes 55% of its row; below 9 pixels it is set to 8.
        int size = static_cast<int>(0.55f * static_cast<float>(height));
        if (size < 9) size = 8;
        label.setBounds({});
        heart->setBounds((getWidth() - size) / 2, top + (height - size) / 2, size, size);
        heart->setVisible(true);
      } else {
        // Labels reach 4 pixels beyond the row on each side so their text has room past the
        // segment edges.
        label.setBounds(0, top - 4, getWidth(), height + 8);
        label.setFont(font);
        label.setJustificationType(juce::Justification::centred);
      }
    }
    return;
  }
  if (n > 0) {
    const float sw = static_cast<float>(getWidth()) / static_cast<float>(n);
    for (int i = 0; i < n; ++i) {
      auto& label = *labels[static_cast<size_t>(i)];
      // As in the vertical layout, each label is 8 pixels wider than its segment, centred on it.
      label.setBounds(static_cast<int>(static_cast<float>(i) * sw) - 4, 0, static_cast<int>(sw) + 8, getHeight());
      label.setFont(font);
      label.setJustificationType(juce::Justification::centred);
    }
  }
  if (heart != nullptr) heart->setVisible(false);
}

juce::String SegmentsSlider::helpTextAt(juce::Point<int> position) const {
  auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter);
  if (!isEngineSelector() || choice == nullptr) return tooltip;
  // Clamped like the hover index; the number shown is 1-based, matching the labels.
  const int index = juce::jlimit(0, choice->choices.size() - 1, segmentAt(position.toFloat()));
  return juce::String(index + 1) + " " + choice->choices[index] +
         ": click to play this engine. A right click lists all engines.";
}

EngineMenuItem::EngineMenuItem(int i, juce::String n, bool current, EditorServices* e)
    : juce::PopupMenu::CustomComponent(true), index(i), name(std::move(n)), isCurrent(current), editor(e) {}

float EngineMenuItem::scaleFactor() const { return editor != nullptr ? editor->scale() : 1.0f; }

juce::Font EngineMenuItem::rowFont() const {
  const float s = scaleFactor();
  return editor != nullptr ? editor->getRobotoMediumFont(14.0f * s) : juce::Font(14.0f);
}

void EngineMenuItem::getIdealSize(int& idealWidth, int& idealHeight) {
  const float s = scaleFactor();
  // The 56 pixels are the 12 left margin, the 22 number column, the 10 gap and the 12 right margin
  // that paint uses; the height matches the item height showEngineMenu sets.
  idealWidth = static_cast<int>(std::ceil(rowFont().getStringWidthFloat(name))) + static_cast<int>(56.0f * s);
  idealHeight = static_cast<int>(22.0f * s);
}

void EngineMenuItem::paint(juce::Graphics& g) {
  const float s = scaleFactor();
  const int w = getWidth(), h = getHeight();
  const int p = static_cast<int>(4.0f * s);
  if (isCurrent || isItemHighlighted()) {
    g.setColour(isCurrent ? colSynth : colHeaderButtonGrey);
    // Inset by 4 scaled pixels at the sides and 1 pixel at top and bottom, clamped at zero for
    // tiny rows.
    g.fillRoundedRectangle(static_cast<float>(p), 1.0f, static_cast<float>(juce::jmax(w - 2 * p, 0)),
                           static_cast<float>(juce::jmax(h - 2, 0)), 4.0f * s);
  }
  // Without editor services the font is 55% of the row height, kept within the range a font
  // accepts.
  g.setFont(editor != nullptr ? rowFont() : juce::Font(juce::jlimit(0.1f, 10000.0f, 0.55f * static_cast<float>(h))));
  const int margin = static_cast<int>(12.0f * s);
  const int numberWidth = static_cast<int>(22.0f * s);
  g.setColour(isCurrent ? colSliderdarkBG : colTextGrey);
  g.drawText(juce::String(index + 1), margin, 0, numberWidth, h, juce::Justification::centredRight, false);
  const int nameX = margin + numberWidth + static_cast<int>(10.0f * s);
  g.setColour(isCurrent ? colSliderdarkBG : colCompoWhite);
  g.drawText(name, nameX, 0, juce::jmax(w - nameX - margin, 0), h, juce::Justification::centredLeft, true);
}
