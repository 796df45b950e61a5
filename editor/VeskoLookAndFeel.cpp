/*
 * Provides the editor's shared look: every VeskoLookAndFeel holds a shared pointer to one
 * process-wide DefaultFont, which installs embedded Roboto Regular as JUCE's default look and
 * sans-serif face for as long as any instance exists. It draws text buttons, alert boxes, vertical
 * linear sliders, rotary knobs and the call-out box background. For knobs it reads VeskoKnob's
 * display members: modulation ring, depth, icon and highlight. EngineMenuLookAndFeel draws popup
 * menus with a font sized by the editor's scale, or a fixed size when it has no editor.
 */
#include "VeskoLookAndFeel.h"

#include "EditorBinaryData.h"
#include "EditorFonts.h"
#include "EditorServices.h"
#include "VeskoKnob.h"
#include "editor/ColourPalette.h"

#include <cmath>

// One per process while any editor is open: the default look-and-feel, whose
// default sans-serif face is the embedded Roboto Regular. JUCE resolves every
// font without a face of its own through the default look-and-feel.
struct VeskoLookAndFeel::DefaultFont : juce::LookAndFeel_V4 {
  // The typeface cache is cleared after registering, so fonts resolved before are looked up again
  // with the new face.
  DefaultFont() {
    setDefaultSansSerifTypeface(loadFontWithFallback(EditorData::RobotoRegular_ttf,
                                                     static_cast<size_t>(EditorData::RobotoRegular_ttfSize)));
    juce::LookAndFeel::setDefaultLookAndFeel(this);
    juce::Typeface::clearTypefaceCache();
  }
  ~DefaultFont() override {
    // Unregisters only if it is still the default, and clears the cache so no typeface from this
    // face stays cached.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this) juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    juce::Typeface::clearTypefaceCache();
  }
};

namespace {
// Held weakly, so the instance dies with the last VeskoLookAndFeel and the next one constructed
// creates a fresh instance.
std::weak_ptr<VeskoLookAndFeel::DefaultFont>& sharedDefaultFont() {
  static std::weak_ptr<VeskoLookAndFeel::DefaultFont> instance;
  return instance;
}

// A component without the property reads as false.
bool isAutomated(const juce::Component& c) { return static_cast<bool>(c.getProperties()["isAutomated"]); }

bool enabledWithParents(const juce::Component& c) {
  for (auto* p = &c; p != nullptr; p = p->getParentComponent())
    if (!p->isEnabled()) return false;
  return true;
}
}  // namespace

VeskoLookAndFeel::VeskoLookAndFeel() {
  auto& shared = sharedDefaultFont();
  defaultFont = shared.lock();
  if (defaultFont == nullptr) {
    defaultFont = std::make_shared<DefaultFont>();
    shared = defaultFont;
  }
  // Each look resolves its own default sans-serif face to the one the shared default uses.
  setDefaultSansSerifTypeface(defaultFont->getTypefaceForFont(juce::Font(12.0f)));
}

VeskoLookAndFeel::~VeskoLookAndFeel() = default;

void VeskoLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool) {
  // A fixed 6 pt font; a button disabled directly or through any parent is drawn at half alpha.
  g.setFont(juce::Font(6.0f));
  auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId);
  if (!enabledWithParents(button)) colour = colour.withMultipliedAlpha(0.5f);
  g.setColour(colour);
  g.drawFittedText(button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(),
                   juce::Justification::centred, 1, 1.0f);
}

// Draws a rounded background of its own, then the text inset 10 px at each side and 20 px at top
// and bottom: a 300 × 100 text area becomes 280 × 60. Sizes never go below 0.
void VeskoLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& window,
                                    const juce::Rectangle<int>& textArea, juce::TextLayout& layout) {
  g.setColour(colDarkBG);
  g.fillRoundedRectangle(window.getLocalBounds().toFloat(), 10.0f);
  g.setColour(window.findColour(juce::AlertWindow::textColourId));
  const juce::Rectangle<int> area(textArea.getX() + 10, textArea.getY() + 20, juce::jmax(0, textArea.getWidth() - 20),
                                  juce::jmax(0, textArea.getHeight() - 40));
  layout.draw(g, area.toFloat());
}

void VeskoLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                        float, float, juce::Slider::SliderStyle style, juce::Slider& slider) {
  const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical ||
                        style == juce::Slider::TwoValueVertical || style == juce::Slider::ThreeValueVertical;
  // Horizontal styles draw nothing.
  if (!vertical) return;
  const float s = scale;
  const float c = 2.2f * s;
  const auto accent = slider.findColour(juce::Slider::rotarySliderOutlineColourId);
  const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
  const auto fw = static_cast<float>(width), fh = static_cast<float>(height);

  g.setColour(colSliderdarkBG);
  g.fillRoundedRectangle(fx, fy, fw, fh, c);

  // `sliderPos` is the thumb's pixel y; the fill runs from 2 px above the bottom up to it. With fy
  // 0, fh 100 and sliderPos 30, it is 68 px tall, starting at y 31.
  const float fill = (fy + fh - 2.0f) - sliderPos;
  if (fill > 0.0f) {
    g.setColour(accent.withAlpha(static_cast<juce::uint8>(0x66)));
    g.fillRoundedRectangle(fx + 1.0f, sliderPos + 1.0f, fw - 2.0f, fill, 0.95f * c);
  }
  // Automated sliders show the fill but no thumb.
  if (!isAutomated(slider)) {
    const float th = 5.0f * s;
    // The thumb centre is clamped so the thumb stays within a 1 px inset. At scale 1 with fy 0 and
    // fh 100, lo is 3.5 and hi is 96.5, so sliderPos 99 draws at 96.5. A track shorter than the
    // thumb uses lo.
    const float lo = fy + 1.0f + th / 2.0f, hi = fy + fh - 1.0f - th / 2.0f;
    const float centre = lo <= hi ? juce::jlimit(lo, hi, sliderPos) : lo;
    g.setColour(accent);
    g.fillRoundedRectangle(fx + 1.0f, centre - th / 2.0f, fw - 2.0f, th, 0.7f * c);
  }
}

void VeskoLookAndFeel::drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float p, float a0,
                                        float a1, juce::Slider& slider) {
  const auto* knob = dynamic_cast<VeskoKnob*>(&slider);
  const auto outline = slider.findColour(juce::Slider::rotarySliderOutlineColourId);
  const auto fill = slider.findColour(juce::Slider::rotarySliderFillColourId);

  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // 17 % margin on each side: a 100 px wide knob has a 66 px inner square and r = 33.
  const float m = 0.17f * w;
  const juce::Rectangle<float> inner(static_cast<float>(x) + m, static_cast<float>(y) + m, juce::jmax(w - 2 * m, 0.0f),
                                     juce::jmax(h - 2 * m, 0.0f));
  const float r = juce::jmin(inner.getWidth(), inner.getHeight()) / 2.0f;
  const auto centre = inner.getCentre();
  // An inner-radius proportion of 0.45 makes each pie a ring segment rather than a full wedge.
  auto pie = [&](float radius, float from, float to) {
    juce::Path path;
    path.addPieSegment(centre.x - radius, centre.y - radius, 2 * radius, 2 * radius, from, to, 0.45f);
    return path;
  };

  g.setColour(fill.withAlpha(static_cast<juce::uint8>(0xCC)));
  g.fillPath(pie(r, a0, a1));

  // The pointer angle at proportion p between the start and end angles.
  const float a = a0 + p * (a1 - a0);
  // A disabled knob, or one inside a disabled parent, shows only its background track.
  if (!enabledWithParents(slider)) return;

  const bool ring = knob != nullptr && knob->showModulationRing;
  const float depth = knob != nullptr ? knob->modulationDepth : 0.0f;
  const float t = 0.07f * r;
  // With the ring shown, the value ring shrinks by depth × t: r 33 and depth 1 give t 2.31 and r2
  // 30.69.
  const float r2 = ring ? r - t * depth : r;
  const auto value = pie(r2, a0, a);
  g.setColour(outline.withAlpha(static_cast<juce::uint8>(0x66)));
  g.fillPath(value);
  g.setColour(fill);
  g.strokePath(value, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

  g.setColour(outline);
  g.fillEllipse(centre.x - 0.47f * r, centre.y - 0.47f * r, 0.94f * r, 0.94f * r);

  if (ring) {
    juce::Path arc;
    // The ring arc is fixed and does not follow the value; only its opacity follows depth, clamped
    // to 0..1.
    arc.addCentredArc(centre.x, centre.y, r, r, 0.0f, 2.8f * juce::MathConstants<float>::pi,
                      1.2f * juce::MathConstants<float>::pi, true);
    g.setColour(outline.withAlpha(juce::jlimit(0.0f, 1.0f, 0.9f * depth)));
    g.strokePath(arc, juce::PathStrokeType(t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
  }

  if (!isAutomated(slider)) {
    const float half = juce::MathConstants<float>::halfPi;
    g.setColour(outline);
    // JUCE rotary angles run clockwise from twelve o'clock, so subtracting halfPi converts to
    // cos/sin from three o'clock; an angle of 0 points straight up.
    g.drawLine(centre.x, centre.y, centre.x + r * std::cos(a - half), centre.y + r * std::sin(a - half), 0.13f * r);
  }

  // Drawn only above the minimum value, within a square about half the centre disc's radius, at
  // 0.9 opacity when highlighted and 0.35 otherwise.
  if (knob != nullptr && knob->icon != nullptr && p > 0.0f && knob->showIcon) {
    const float k = 0.52f * 0.47f * r;
    knob->icon->drawWithin(g, {centre.x - k, centre.y - k, 2 * k, 2 * k}, juce::RectanglePlacement::centred,
                           knob->highlighted ? 0.9f : 0.35f);
  }
}

void VeskoLookAndFeel::drawCallOutBoxBackground(juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                                juce::Image& cachedImage) {
  // The shadow is rendered once into the image the call-out box passes back on each paint, and is
  // reused for as long as that image is kept; its size is at least 1 × 1.
  if (cachedImage.isNull()) {
    cachedImage = juce::Image(juce::Image::ARGB, juce::jmax(1, box.getWidth()), juce::jmax(1, box.getHeight()), true);
    juce::Graphics shadowGraphics(cachedImage);
    juce::DropShadow(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0xB2)), 8, {0, 2})
        .drawForPath(shadowGraphics, path);
  }
  g.drawImageAt(cachedImage, 0, 0);
  g.setColour(colSliderdarkBG.withAlpha(static_cast<juce::uint8>(0xB2)));
  g.fillPath(path);
  g.setColour(colCompoLightGrey);
  g.strokePath(path, juce::PathStrokeType(2.0f));
}

EngineMenuLookAndFeel::EngineMenuLookAndFeel(EditorServices* e, float size) : editor(e), fontSize(size) {
  // A transparent background lets the rounded corners drawn in drawPopupMenuBackground show
  // through.
  setColour(juce::PopupMenu::backgroundColourId, juce::Colours::transparentBlack);
  setColour(juce::PopupMenu::textColourId, colCompoWhite);
  setColour(juce::PopupMenu::headerTextColourId, colTextGrey);
  setColour(juce::PopupMenu::highlightedBackgroundColourId, colHeaderButtonGrey);
  setColour(juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
}

void EngineMenuLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int width, int height) {
  g.fillAll(juce::Colours::transparentBlack);
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  g.setColour(colOverlayDarkGrey);
  g.fillRoundedRectangle(0.0f, 0.0f, w, h, 6.0f);
  g.setColour(colCompoDarkDarkGrey);
  // The 0.5 px offset puts the 1 px outline on pixel centres.
  g.drawRoundedRectangle(0.5f, 0.5f, w - 1.0f, h - 1.0f, 6.0f, 1.0f);
}

juce::Font EngineMenuLookAndFeel::getPopupMenuFont() {
  // Without an editor the menu falls back to a fixed 17 pt font.
  if (editor != nullptr) return editor->getRobotoMediumFont(fontSize * editor->scale());
  return juce::Font(17.0f);
}
