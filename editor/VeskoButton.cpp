/*
 * Draws and drives the editor's buttons: text buttons, icon buttons from vector or raster image
 * data, and buttons bound to a parameter through a mailbox attachment. Sizes come from the
 * editor's scale in `resized` and feed `paint`, which layers a base, a ring, an inner fill and a
 * tint, then an optional side bar and the text or icon. A three-state button cycles `state` itself
 * and writes it to its choice parameter. `bindChoice` subscribes to a choice so the shown name
 * follows it. Without an editor, neither sizing nor painting happens.
 */
#include "VeskoButton.h"

#include "EditorFonts.h"
#include "EditorServices.h"
#include "editor/ColourPalette.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace {
// A disabled ancestor greys the button even when the button itself is enabled.
bool enabledWithParents(const juce::Component& c) {
  for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    if (!p->isEnabled()) return false;
  return true;
}

// `std::round` rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float roundHalfAway(float x) { return std::round(x); }

// Shapes 0 and 5 draw nothing, 1 rounds only the left corners, 2 only the right ones, 4 is square,
// and any other value rounds all four corners.
void fillShape(juce::Graphics& g, int shape, juce::Rectangle<float> r, float radius) {
  juce::Path path;
  switch (shape) {
    case 0:
    case 5:
      return;
    case 1:
      path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, true, false, true, false);
      break;
    case 2:
      path.addRoundedRectangle(r.getX(), r.getY(), r.getWidth(), r.getHeight(), radius, radius, false, true, false, true);
      break;
    case 4:
      path.addRectangle(r);
      break;
    default:
      path.addRoundedRectangle(r, radius);
      break;
  }
  g.fillPath(path);
}
}  // namespace

VeskoButton::VeskoButton(const juce::String& caption, EditorServices& e, const juce::String& help, bool togglesState)
    : editor(&e), paramID(caption), tooltip(help), textColour(colDontUse), activeTextColour(colDontUse) {
  initButtonWithLabel(caption, colCompoWhite, colCompoGrey);
  setClickingTogglesState(togglesState);
}

VeskoButton::VeskoButton(const juce::String& parameterID, const juce::String& caption, PluginProcessor& p,
                         EditorServices& e, const juce::String& help, bool togglesState)
    : VeskoButton(caption, e, help, togglesState) {
  // An ID the value tree does not know leaves the button without an attachment.
  processor = &p;
  paramID = parameterID;
  if (auto* parameter = p.getValueTreeState().getParameter(parameterID))
    attachment = std::make_unique<MailboxButtonAttachment>(editor->parameterMailbox(), *parameter, *this);
}

VeskoButton::VeskoButton(const void* imageData, size_t dataSize, PluginProcessor& p, EditorServices& e,
                         const juce::String& help, float inset, bool togglesState, juce::Colour iconColour,
                         const juce::String& parameterID)
    : processor(&p), editor(&e), tooltip(help), textColour(colDontUse), activeTextColour(colDontUse) {
  // Vector data is tried first, with its black and white recoloured to `iconColour`. Raster data
  // is the fallback, and if neither loads, no icon is drawn.
  if (auto drawable = juce::Drawable::createFromImageData(imageData, dataSize)) {
    drawable->replaceColour(juce::Colours::black, iconColour);
    drawable->replaceColour(juce::Colours::white, iconColour);
    iconDrawable = std::move(drawable);
  } else {
    auto image = juce::ImageFileFormat::loadFrom(imageData, dataSize);
    if (image.isValid()) iconImage = image;
  }
  insetFactor = inset;
  textColour = iconColour;
  onColour = colOldWhite;
  offColour = colDarkBG;
  setClickingTogglesState(togglesState);
  setWantsKeyboardFocus(false);
  if (parameterID.isNotEmpty()) {
    paramID = parameterID;
    if (auto* parameter = p.getValueTreeState().getParameter(parameterID))
      attachment = std::make_unique<MailboxButtonAttachment>(editor->parameterMailbox(), *parameter, *this);
  }
}

VeskoButton::~VeskoButton() {
  // The subscription's callback captures this button, so it goes first.
  choiceSubscription.reset();
  iconDrawable.reset();
  attachment.reset();
}

void VeskoButton::followTitle() {
  // Glyph text is never upper-cased.
  setButtonText(upperCase && !glyphText ? title.toUpperCase() : title);
}

void VeskoButton::initButtonWithLabel(const juce::String& caption, juce::Colour on, juce::Colour off) {
  textSize = 15;
  onColour = on;
  offColour = off;
  title = caption;
  followTitle();
  setWantsKeyboardFocus(false);
}

void VeskoButton::styleButtonText(const juce::String& caption, juce::Justification j, int x) {
  // An `x` of 0 keeps the previous text offset.
  if (x != 0) textX = x;
  justification = j;
  title = caption;
  followTitle();
}

void VeskoButton::setTitle(const juce::String& caption) {
  title = caption;
  followTitle();
}

// Sets the text directly; with `glyphText` now true, `followTitle` would give the same text.
void VeskoButton::setButtonIconText(const char* utf8Text, ButtonFont font, int size) {
  glyphText = true;
  buttonFont = font;
  title = juce::String::fromUTF8(utf8Text);
  textSize = size;
  setButtonText(title);
}

juce::String VeskoButton::getTooltip() { return "Tooltip for " + getButtonText(); }

juce::String VeskoButton::currentChoiceName() const {
  const juce::AudioParameterChoice* choice = boundChoice;
  // A bound choice is preferred; otherwise the choice is looked up by `paramID`. An index out of
  // range yields an empty name.
  if (choice == nullptr && processor != nullptr)
    choice = dynamic_cast<juce::AudioParameterChoice*>(processor->getValueTreeState().getParameter(paramID));
  if (choice == nullptr) return {};
  const int index = choice->getIndex();
  return index >= 0 && index < choice->choices.size() ? choice->choices[index] : juce::String();
}

void VeskoButton::bindChoice(juce::AudioParameterChoice* choice) {
  boundChoice = choice;
  choiceSubscription.reset();
  // With no choice or no editor, the button stays unsubscribed. Otherwise it shows the current
  // name at once rather than waiting for the first change.
  if (choice == nullptr || editor == nullptr) return;
  choiceSubscription = editor->parameterMailbox()->subscribe(paramID, [this](float) { showChoiceName(); });
  showChoiceName();
}

void VeskoButton::showChoiceName() {
  if (boundChoice == nullptr) return;
  // `paint` also reads `state` to place the three-state bar.
  state = boundChoice->getIndex();
  const auto name = currentChoiceName();
  setButtonText(upperCase ? name.toUpperCase() : name);
  repaint();
}

void VeskoButton::mouseDown(const juce::MouseEvent& e) {
  // In help mode a click only opens the help and never presses the button.
  if (editor != nullptr && editor->inHelpMode() && tooltip.isNotEmpty()) {
    editor->showTooltip(this, tooltip);
    return;
  }
  // Bypasses `TextButton::mouseDown`, so no click or toggle happens. `state` cycles 0, 1, 2, 0;
  // with three choices these write 0, 0.5 and 1 to the parameter and notify its listeners.
  if (threeState) {
    state = (state + 1) % 3;
    if (processor != nullptr && paramID.isNotEmpty())
      if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor->getValueTreeState().getParameter(paramID)))
        if (choice->choices.size() > 1) {
          const float x = static_cast<float>(state) / static_cast<float>(choice->choices.size() - 1);
          auto& asParameter = static_cast<juce::AudioProcessorParameter&>(*choice);
          asParameter.setValue(x);
          asParameter.sendValueChangedMessageToListeners(x);
        }
    repaint();
    return;
  }
  juce::TextButton::mouseDown(e);
}

void VeskoButton::resized() {
  if (editor == nullptr) return;
  const float s = editor->scale();
  // At scale 1.15 this gives radius round(2.53)=3, ring round(1.495)=1 and margin round(3.4)=3; an
  // 80-pixel-wide button gets a 10-pixel indicator.
  cornerRadius = roundHalfAway(2.2f * s);
  ringThickness = roundHalfAway(1.3f * s);
  indicatorMargin = roundHalfAway(ringThickness * 3.4f);
  indicatorWidth = roundHalfAway(static_cast<float>(getWidth()) * 0.125f);
  repaint();
}

bool VeskoButton::isActive() const {
  // A toggling button is active while on, any other only while held down.
  return getClickingTogglesState() ? getToggleState() : isDown();
}

juce::Font VeskoButton::fontFor(ButtonFont font, float height) const {
  switch (font) {
    case AppleSymbols: return editor->getAppleSymbolsFont(height);
    case MaterialIcons:
      return editor->getMaterialIconsFont(height);
    case IconRegular:
      return editor->getIconRegularFont(height);
    case RobotoRegular: return editor->getRobotoRegularFont(height);
    case RobotoMedium:
    // Unknown fonts fall back to Roboto Medium.
    default: return editor->getRobotoMediumFont(height);
  }
}

void VeskoButton::paint(juce::Graphics& g) {
  if (editor == nullptr) return;
  const float w = static_cast<float>(getWidth()), h = static_cast<float>(getHeight());
  const float t = ringThickness, r = cornerRadius;
  float m = indicatorMargin, iw = indicatorWidth;
  const bool active = isActive();
  const bool enabled = enabledWithParents(*this);

  if (filledBackground) {
    g.setColour((active ? onColour : offColour).withAlpha(backgroundAlpha));
    fillShape(g, backgroundShape, {0.0f, 0.0f, w, h}, r);
    // A filled button has no side bar, so the text is not shifted either.
    m = 0.0f;
    iw = 0.0f;
  } else if (!selectOutline) {
    g.setColour(colSliderdarkBG);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);

    juce::Colour ring = active ? onColour : offColour;
    if (switchIndicator || threeState) ring = onColour;
    if (!enabled) ring = colGrey;
    // A positive `ledState` overrides the ring: 2 lights it with `onColour`, any other value greys
    // it.
    if (ledState > 0) ring = ledState == 2 ? onColour : colGrey;
    g.setColour(ring);
    // The ring is inset by `t` and then mostly covered by the inner fill inset by `2t`, leaving a
    // band `t` wide.
    g.fillRoundedRectangle(t, t, w - 2 * t, h - 2 * t, r);

    g.setColour(colSliderdarkBG);
    g.fillRoundedRectangle(2 * t, 2 * t, w - 4 * t, h - 4 * t, r);

    juce::Colour tint = onColour.withAlpha(static_cast<juce::uint8>(0x40));
    if (!active && !switchIndicator && !threeState) tint = juce::Colours::transparentBlack;
    if (!enabled) tint = colSliderdarkBG;
    if (ledState > 0) tint = ledState == 2 ? onColour.withAlpha(static_cast<juce::uint8>(0x40)) : juce::Colours::transparentBlack;
    g.setColour(tint);
    g.fillRoundedRectangle(2 * t, 2 * t, w - 4 * t, h - 4 * t, r);

    if (sideIndicator && enabled) {
      auto bar = [&](juce::Colour c, float x, float y, float bw, float bh) {
        // Each bar is drawn 2 pixels in from its corner and 4 pixels shorter; a bar with no room
        // is skipped.
        if (bw <= 0.0f || bh - 4.0f <= 0.0f) return;
        g.setColour(c);
        g.fillRoundedRectangle(x + 2.0f, y + 2.0f, bw, bh - 4.0f, r / 2.0f);
      };
      if (switchIndicator) {
        // For height 30 and margin 3, half = 12: the bar sits at y 3 when off and at y 15 when on.
        const float half = roundHalfAway(h / 2.0f - m);
        bar(onColour, m, getToggleState() ? m + half : m, iw, half);
      } else if (threeState) {
        // For height 30 and margin 3, step = 8, so state 1 places the bar at y 11.
        const float step = juce::jmax(h - 2 * m, 0.0f) / 3.0f;
        bar(onColour, m, m + static_cast<float>(state) * step, iw, step);
      } else {
        bar(active ? onColour : offColour, m, m, iw, h - 2 * m);
      }
    }
  } else {
    g.setColour(colBlue);
    if (getToggleState())
      g.fillRoundedRectangle(0.0f, 0.0f, w, h, r);
    else
      g.drawRoundedRectangle(0.0f, 0.0f, w, h, r, t);
  }

  // Later rules win: an explicit `textColour` overrides every state, and `activeTextColour`
  // overrides that while active.
  juce::Colour ink = colCompoWhite;
  if (filledBackground) ink = colSliderdarkBG;
  if (!enabled) ink = colCompoWhite.withAlpha(static_cast<juce::uint8>(0x80));
  if (selectOutline) ink = getToggleState() ? colHeaderBG1 : colCompoWhite;
  if (textColour != colDontUse) ink = textColour;
  if (activeTextColour != colDontUse && active) ink = activeTextColour;
  g.setColour(ink);
  g.setFont(fontFor(buttonFont, static_cast<float>(textSize) * editor->scale()));

  // The side bar pushes the text right by margin plus bar width.
  const int x0 = sideIndicator ? static_cast<int>(m + iw) : 0;
  const int width = getWidth() - x0;
  const int height = getHeight();
  if (showChoiceText) {
    const auto name = currentChoiceName();
    g.drawText(upperCase ? name.toUpperCase() : name, x0, 0, width, height, juce::Justification::centred, true);
  } else if (iconDrawable != nullptr) {
    // For height 30 and inset factor 0.2, the icon is drawn 6 pixels in from every edge; if that
    // leaves no room, nothing is drawn.
    const int inset = static_cast<int>(h * insetFactor);
    if (getWidth() - 2 * inset > 0 && getHeight() - 2 * inset > 0)
      iconDrawable->drawWithin(g, juce::Rectangle<int>(inset, inset, getWidth() - 2 * inset, getHeight() - 2 * inset).toFloat(),
                               juce::RectanglePlacement::centred, 1.0f);
  } else if (iconImage.isValid()) {
    const int inset = getWidth() / 4;
    g.drawImageWithin(iconImage, inset, inset, juce::jmax(getWidth() - 2 * inset, 0),
                      juce::jmax(getHeight() - 2 * inset, 0), juce::RectanglePlacement::centred);
  } else if (title.isNotEmpty()) {
    // `textX` shifts the text right and narrows its box by the same amount.
    g.drawText(upperCase && !glyphText ? title.toUpperCase() : title, textX + x0, 0, width - textX, height,
               justification, true);
  }
}
