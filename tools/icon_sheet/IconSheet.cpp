// Parses every editor icon with JUCE's SVG parser, exactly as the editor does
// (Drawable::createFromImageData, fitted by drawWithin), and renders contact
// sheets that show each icon on the backgrounds it is seen on.
//
//   quorvex_icon_sheet <icon folder>                 check only
//   quorvex_icon_sheet <icon folder> <out folder>    check and write the sheets
//
// The check fails (exit code 1) when an expected icon is missing, does not
// parse, or draws no pixel. Needs no display.

#include <ColourPalette.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <iostream>

namespace {

enum class Family { pad, lfo, glyph };

struct IconName {
  const char* name;
  Family family;
};

// In the order the sheets show them.
const IconName kIcons[] = {
    {"m01", Family::pad}, {"m02", Family::pad}, {"m03", Family::pad}, {"m04", Family::pad},
    {"m05", Family::pad}, {"m06", Family::pad}, {"m07", Family::pad}, {"m08", Family::pad},
    {"m09", Family::pad}, {"m10", Family::pad}, {"m11", Family::pad}, {"m12", Family::pad},
    {"m13", Family::pad}, {"m14", Family::pad}, {"m15", Family::pad}, {"m16", Family::pad},
    {"m17", Family::pad}, {"m18", Family::pad}, {"m19", Family::pad}, {"m20", Family::pad},
    {"m21", Family::pad}, {"m22", Family::pad}, {"m23", Family::pad}, {"m24", Family::pad},
    {"fx01", Family::pad}, {"fx02", Family::pad}, {"fx03c", Family::pad},
    {"fx03f", Family::pad}, {"fx04", Family::pad}, {"fx05", Family::pad},
    {"LFO_FREQ", Family::lfo}, {"LFO_TIMBRE", Family::lfo}, {"LFO_MORPH", Family::lfo},
    {"LFO_HARMO", Family::lfo}, {"LFO_FILTER", Family::lfo}, {"LFO_STEREO", Family::lfo},
    {"ArrowRechts", Family::glyph}, {"ArrowLinks", Family::glyph}, {"Delete", Family::glyph},
};

struct Icon {
  juce::String name;
  Family family;
  std::unique_ptr<juce::Drawable> drawable;
};

// Recoloured as the icon buttons do it: black and white become the tint.
std::unique_ptr<juce::Drawable> tinted(const juce::Drawable& d, juce::Colour tint) {
  auto copy = d.createCopy();
  copy->replaceColour(juce::Colours::black, tint);
  copy->replaceColour(juce::Colours::white, tint);
  return copy;
}

// Renders the icon fitted into a cleared 64 × 64 ARGB image and counts every pixel whose alpha is
// above zero, so even a faint antialiased edge counts. The result is at most 4096, the figure
// printed by loadIcons, and a parse that yields non-empty bounds but paints nothing still scores
// 0.
int countInkedPixels(const juce::Drawable& d) {
  juce::Image image(juce::Image::ARGB, 64, 64, true);
  {
    // The Graphics lives in its own block so it is destroyed, and its drawing finished, before the
    // pixels are read back.
    juce::Graphics g(image);
    d.drawWithin(g, {0.0f, 0.0f, 64.0f, 64.0f}, juce::RectanglePlacement::centred, 1.0f);
  }
  int inked = 0;
  for (int y = 0; y < image.getHeight(); ++y)
    for (int x = 0; x < image.getWidth(); ++x)
      if (image.getPixelAt(x, y).getAlpha() > 0) ++inked;
  return inked;
}

// Checks each kIcons entry in table order. A missing, unparsable or blank icon is reported on
// stderr and skipped, so one failure never stops the check of the rest. Only icons that pass are
// appended, in table order, so every Icon in the vector holds a non-null drawable. The result is
// false if any entry failed.
bool loadIcons(const juce::File& folder, std::vector<Icon>& icons) {
  bool ok = true;
  for (const auto& entry : kIcons) {
    const auto file = folder.getChildFile(juce::String(entry.name) + ".svg");
    juce::MemoryBlock data;
    if (!file.loadFileAsData(data)) {
      std::cerr << "missing: " << file.getFullPathName() << "\n";
      ok = false;
      continue;
    }
    // createFromImageData returns nullptr when the data cannot be parsed as an image or SVG, which
    // the next test reports.
    auto drawable = juce::Drawable::createFromImageData(data.getData(), data.getSize());
    if (drawable == nullptr) {
      std::cerr << "does not parse: " << entry.name << "\n";
      ok = false;
      continue;
    }
    const auto bounds = drawable->getDrawableBounds();
    const int inked = countInkedPixels(*drawable);
    // Both an empty bounding box and a 64 px render with no inked pixel count as drawing nothing.
    if (bounds.isEmpty() || inked == 0) {
      std::cerr << "draws nothing: " << entry.name << "\n";
      ok = false;
      continue;
    }
    std::cout << entry.name << ".svg " << data.getSize() << " bytes, bounds "
              << bounds.toString() << ", " << inked << " of 4096 pixels inked at 64 px\n";
    icons.push_back({entry.name, entry.family, std::move(drawable)});
  }
  return ok;
}

juce::Font labelFont(float height) { return juce::Font(height); }

// ---------------------------------------------------------------- contact sheet

struct Background {
  const char* title;
  // Paints one contact-sheet cell: the background, then the icon fitted into a size × size square
  // centred in the cell.
  std::function<void(juce::Graphics&, juce::Rectangle<float> cell, const Icon&, float size)> draw;
};

void drawOnPad(juce::Graphics& g, juce::Rectangle<float> cell, const Icon& icon, float size,
               float opacity) {
  g.setColour(colXYbackground);
  g.fillRect(cell);
  icon.drawable->drawWithin(g, cell.withSizeKeepingCentre(size, size),
                            juce::RectanglePlacement::centred, opacity);
}

// The knob's centre disc is 0.47 r across against an icon square of 0.52 × 0.47 r.
void drawOnKnob(juce::Graphics& g, juce::Rectangle<float> cell, const Icon& icon, float size,
                float opacity) {
  g.setColour(colSynthBG1);
  g.fillRect(cell);
  // Here the icon square is 0.52 of the disc diameter. So size 48 gives a disc of about 92.3 px
  // and size 16 about 30.8 px; cellWidth leaves room for this disc.
  const float disc = size / 0.52f;
  g.setColour(colLFO);
  g.fillEllipse(cell.withSizeKeepingCentre(disc, disc));
  icon.drawable->drawWithin(g, cell.withSizeKeepingCentre(size, size),
                            juce::RectanglePlacement::centred, opacity);
}

// The plate is filled, then a tinted copy of the icon is drawn at full opacity, as the header
// buttons show it.
void drawOnButton(juce::Graphics& g, juce::Rectangle<float> cell, const Icon& icon, float size) {
  g.setColour(juce::Colour(0xFF2E2F35));
  g.fillRect(cell);
  tinted(*icon.drawable, colCompoWhite)
      ->drawWithin(g, cell.withSizeKeepingCentre(size, size), juce::RectanglePlacement::centred,
                   1.0f);
}

// Built once on first call. The order is the column order of the contact sheet, and zoomSheet
// picks entries by index (0, 1, 3 = pad 35 %, pad 100 %, knob 90 %), so reordering changes that
// sheet too.
const std::vector<Background>& backgrounds() {
  static const std::vector<Background> list{
      {"pad 35%", [](auto& g, auto c, auto& i, float s) { drawOnPad(g, c, i, s, 0.35f); }},
      {"pad 100%", [](auto& g, auto c, auto& i, float s) { drawOnPad(g, c, i, s, 1.0f); }},
      {"knob 35%", [](auto& g, auto c, auto& i, float s) { drawOnKnob(g, c, i, s, 0.35f); }},
      {"knob 90%", [](auto& g, auto c, auto& i, float s) { drawOnKnob(g, c, i, s, 0.9f); }},
      {"button", [](auto& g, auto c, auto& i, float s) { drawOnButton(g, c, i, s); }},
  };
  return list;
}

// contactSheet takes kSizes[2] as the largest size for the row height, so the last entry must stay
// the biggest.
constexpr int kSizes[] = {16, 24, 48};
constexpr int kLabelWidth = 110;
constexpr int kHeaderHeight = 40;

// Wide enough for the knob disc (size / 0.52) plus 10 px. For example, 16 gives 30 + 10 = 40, 24
// gives 46 + 10 = 56, and 48 gives 92 + 10 = 102.
int cellWidth(int size) { return static_cast<int>(static_cast<float>(size) / 0.52f) + 10; }

juce::Image contactSheet(const std::vector<Icon>& icons, size_t first, size_t count) {
  const auto& bgs = backgrounds();
  int width = kLabelWidth;
  // Each size group is five cells plus a 12 px gap. With the current sizes: 110 + 212 + 292 + 522
  // = 1136 px.
  for (int size : kSizes) width += cellWidth(size) * static_cast<int>(bgs.size()) + 12;
  // One row fits the largest cell: 102 + 4 = 106 px.
  const int rowHeight = cellWidth(kSizes[2]) + 4;
  // first must be below icons.size(); main's paging loop keeps it so. The last page may hold fewer
  // than count rows.
  const int rows = static_cast<int>(std::min(count, icons.size() - first));
  juce::Image image(juce::Image::RGB, width, kHeaderHeight + rows * rowHeight, true);
  juce::Graphics g(image);
  g.fillAll(juce::Colour(0xFF1C1D20));
  g.setFont(labelFont(12.0f));

  int x = kLabelWidth;
  for (int size : kSizes) {
    g.setColour(colCompoWhite);
    // The caption spans five cells, the number of entries backgrounds() returns.
    g.drawText(juce::String(size) + " px", x, 2, cellWidth(size) * 5, 16,
               juce::Justification::centred);
    for (const auto& bg : bgs) {
      g.setColour(colTextGrey);
      // Background titles may wrap onto two lines within the 20 px strip.
      g.drawFittedText(bg.title, x, 18, cellWidth(size), 20, juce::Justification::centred, 2);
      x += cellWidth(size);
    }
    // The same 12 px group gap is added in the width sum and in the row loop, so headers and cells
    // stay aligned.
    x += 12;
  }

  for (int row = 0; row < rows; ++row) {
    const auto& icon = icons[first + static_cast<size_t>(row)];
    const int y = kHeaderHeight + row * rowHeight;
    g.setColour(colCompoWhite);
    g.drawText(icon.name, 6, y, kLabelWidth - 10, rowHeight, juce::Justification::centredLeft);
    x = kLabelWidth;
    for (int size : kSizes) {
      for (const auto& bg : bgs) {
        // Shrinking by 2 px on each side leaves a 4 px seam between neighbouring cells.
        const auto cell = juce::Rectangle<int>(x, y, cellWidth(size), rowHeight).reduced(2).toFloat();
        bg.draw(g, cell, icon, static_cast<float>(size));
        x += cellWidth(size);
      }
      x += 12;
    }
  }
  return image;
}

// Every icon at 16 px on the pad at 35 % and 100 % and in a knob, each
// enlarged four times pixel for pixel, to judge what 16 px really shows.
juce::Image zoomSheet(const std::vector<Icon>& icons) {
  // Each 22 px cell holds a 16 px icon and is shown 4× (88 px), three backgrounds side by side.
  // iconWidth is then 272 px, six icons a row give 1632 px, and 39 icons need 7 rows of 108 px.
  constexpr int size = 16, cell = 22, zoom = 4, perRow = 6;
  const auto& bgs = backgrounds();
  const size_t shown[] = {0, 1, 3};
  const int iconWidth = cell * zoom * 3 + 8;
  const int rows = (static_cast<int>(icons.size()) + perRow - 1) / perRow;
  juce::Image image(juce::Image::RGB, perRow * iconWidth, rows * (cell * zoom + 20), true);
  juce::Graphics g(image);
  g.fillAll(juce::Colour(0xFF1C1D20));
  // Low-quality resampling keeps each enlarged pixel a hard-edged block instead of smoothing it,
  // which is the point of the zoom.
  g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
  g.setFont(labelFont(12.0f));
  for (size_t k = 0; k < icons.size(); ++k) {
    const int x0 = static_cast<int>(k % perRow) * iconWidth;
    const int y0 = static_cast<int>(k / perRow) * (cell * zoom + 20);
    g.setColour(colCompoWhite);
    g.drawText(icons[k].name, x0, y0, iconWidth, 18, juce::Justification::centred);
    for (size_t b = 0; b < 3; ++b) {
      // The icon is drawn at its true 16 px size into a small image first, so the enlargement
      // shows the actual rasterised pixels.
      juce::Image small(juce::Image::RGB, cell, cell, true);
      {
        juce::Graphics sg(small);
        bgs[shown[b]].draw(sg, {0.0f, 0.0f, static_cast<float>(cell), static_cast<float>(cell)},
                           icons[k], static_cast<float>(size));
      }
      g.drawImage(small, x0 + static_cast<int>(b) * cell * zoom, y0 + 18, cell * zoom, cell * zoom,
                  0, 0, cell, cell);
    }
  }
  return image;
}

// ---------------------------------------------------------------- icons in place

// The synth or effects XY pad as it paints itself, with a dragger and captions.
void drawXYPad(juce::Graphics& g, juce::Rectangle<float> area, const Icon& icon, juce::Colour colour,
               float scale) {
  // Corner radius and border scale with the pad. A light-grey rounded rectangle with the pad
  // colour inset by 3.3 × scale leaves a thin rim. The icon is then fitted into the whole area at
  // 0.35 opacity.
  const float corner = 2.2f * scale;
  g.setColour(colCompoLightGrey);
  g.fillRoundedRectangle(area, corner);
  g.setColour(colXYbackground);
  g.fillRoundedRectangle(area.reduced(3.3f * scale), corner);
  icon.drawable->drawWithin(g, area, juce::RectanglePlacement::centred, 0.35f);

  const float margin = 10.0f * scale, labelHeight = 20.0f * scale;
  g.setFont(labelFont(14.0f * scale));
  g.setColour(colour);
  // The upper-cased icon name sits in the top-right of the right half, in the pad's accent colour.
  g.drawText(icon.name.toUpperCase(),
             area.withTrimmedLeft(area.getWidth() * 0.5f).reduced(margin).withHeight(labelHeight),
             juce::Justification::topRight);
  g.setColour(colTextGrey);
  g.drawText("TIMBRE", area.reduced(margin).withHeight(labelHeight), juce::Justification::topLeft);
  g.drawText("MORPH", area.reduced(margin).removeFromBottom(labelHeight),
             juce::Justification::bottomRight);

  // The dragger diameter is 15 % of the pad width, placed 62 % across and 30 % down the free
  // space. At scale 0.6 (width 196.8) that is about 29.5 px.
  const float d = 0.15f * area.getWidth();
  const auto dragger = juce::Rectangle<float>(area.getX() + 0.62f * (area.getWidth() - d),
                                              area.getY() + 0.3f * (area.getHeight() - d), d, d);
  // Alpha 0x4C gives a faint halo. A solid disc inset by 15 % of the diameter on each side is
  // drawn over it.
  g.setColour(colour.withAlpha(static_cast<juce::uint8>(0x4C)));
  g.fillEllipse(dragger);
  g.setColour(colour);
  g.fillEllipse(dragger.reduced(0.15f * d));
}

// An LFO amount knob in the mix view, drawn as the look-and-feel draws it.
void drawKnob(juce::Graphics& g, juce::Rectangle<float> bounds, const Icon& icon, float position,
              bool highlighted) {
  // A 17 % margin is taken off the bounds, and r is half the smaller inner side. For bounds of
  // 100: m = 17, inner 66, r = 33.
  const float m = 0.17f * bounds.getWidth();
  const auto inner = bounds.reduced(m);
  const float r = 0.5f * std::min(inner.getWidth(), inner.getHeight());
  const auto centre = inner.getCentre();
  // The sweep runs from 1.2π to 2.8π, i.e. 1.6π. Position 0.7 gives a = 1.2π + 0.7 × 1.6π = 2.32π.
  const float a0 = 1.2f * juce::MathConstants<float>::pi, a1 = 2.8f * juce::MathConstants<float>::pi;
  const float a = a0 + position * (a1 - a0);

  juce::Path track;
  // addPieSegment measures angles clockwise from twelve o'clock. The inner proportion 0.45 turns
  // the pie into a ring, here spanning the whole range.
  track.addPieSegment(centre.x - r, centre.y - r, 2 * r, 2 * r, a0, a1, 0.45f);
  g.setColour(colSliderdarkBG.withAlpha(static_cast<juce::uint8>(0xCC)));
  g.fillPath(track);
  juce::Path value;
  value.addPieSegment(centre.x - r, centre.y - r, 2 * r, 2 * r, a0, a, 0.45f);
  g.setColour(colLFO.withAlpha(static_cast<juce::uint8>(0x66)));
  g.fillPath(value);
  g.setColour(colSliderdarkBG);
  g.strokePath(value, juce::PathStrokeType(1.5f));
  g.setColour(colLFO);
  g.fillEllipse(juce::Rectangle<float>(0.94f * r, 0.94f * r).withCentre(centre));
  // Subtracting halfPi converts the pie-segment angle into the cos/sin convention, so the pointer
  // line ends where the value ring does.
  g.drawLine(centre.x, centre.y, centre.x + r * std::cos(a - juce::MathConstants<float>::halfPi),
             centre.y + r * std::sin(a - juce::MathConstants<float>::halfPi), 0.13f * r);
  // The icon square's side 2k is 0.52 of the centre disc's 0.94 r diameter. With r = 33 that is
  // about 16.1 px; with the 72 px knob (r ≈ 23.8) about 11.6 px.
  const float k = 0.52f * 0.47f * r;
  icon.drawable->drawWithin(g, juce::Rectangle<float>(2 * k, 2 * k).withCentre(centre),
                            juce::RectanglePlacement::centred, highlighted ? 0.9f : 0.35f);
}

// A modulation dragger: faint ring, full disc, icon in its middle 30 %.
void drawModDragger(juce::Graphics& g, juce::Rectangle<float> b, const Icon& icon, float amount,
                    bool selected) {
  // Ring alpha grows with amount: 0.6 gives 0.308, and 1.0 gives 0.5. The 0.02 keeps the ring
  // faintly visible at amount 0.
  g.setColour(colFX.withAlpha(amount * 0.48f + 0.02f));
  g.fillEllipse(b);
  g.setColour(colFX);
  g.fillEllipse(b.getX() + 0.15f * b.getWidth(), b.getY() + 0.15f * b.getHeight(),
                0.7f * b.getWidth(), 0.7f * b.getHeight());
  icon.drawable->drawWithin(g,
                            {b.getX() + 0.35f * b.getWidth(), b.getY() + 0.35f * b.getHeight(),
                             0.3f * b.getWidth(), 0.3f * b.getHeight()},
                            juce::RectanglePlacement::centred, selected ? 1.0f : 0.35f);
}

// A header icon button: plate, then the tinted icon inset by 0.3 of its height.
void drawIconButton(juce::Graphics& g, juce::Rectangle<int> b, const Icon& icon, juce::Colour plate,
                    juce::Colour tint) {
  g.setColour(plate);
  g.fillRect(b);
  // The inset is truncated to whole pixels. A 33 × 21 button gives int(6.3) = 6, leaving a 21 × 9
  // icon area; 66 × 42 gives 12, leaving 42 × 18.
  const int inset = static_cast<int>(static_cast<float>(b.getHeight()) * 0.3f);
  tinted(*icon.drawable, tint)
      ->drawWithin(g, b.reduced(inset).toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

// Linear search returning the first match, or nullptr when that icon was not loaded, in which case
// callers leave out its button.
const Icon* find(const std::vector<Icon>& icons, const juce::String& name) {
  for (const auto& i : icons)
    if (i.name == name) return &i;
  return nullptr;
}

juce::Image inPlaceSheet(const std::vector<Icon>& icons) {
  // The synth pad is about 328 × 304 at the editor's default size; shown at 0.6.
  const float scale = 0.6f;
  // The pad comes out at 196.8 × 182.4 px. With six columns and 10 px gaps the sheet is int(6 ×
  // 206.8 + 10) = 1250 px wide.
  const float padW = 328 * scale, padH = 304 * scale, gap = 10;
  const size_t columns = 6;
  std::vector<const Icon*> padIcons;
  for (const auto& i : icons)
    if (i.family == Family::pad) padIcons.push_back(&i);
  // Rounded up, so a partial last row still gets space. The 30 pad icons fill 5 rows, putting
  // lfoTop at 972.
  const auto padRows = static_cast<float>((padIcons.size() + columns - 1) / columns);
  const int width = static_cast<int>(static_cast<float>(columns) * (padW + gap) + gap);
  const int lfoTop = static_cast<int>(padRows * (padH + gap) + gap);
  juce::Image image(juce::Image::RGB, width, lfoTop + 330, true);
  juce::Graphics g(image);
  g.fillAll(colSynthBG1);

  for (size_t k = 0; k < padIcons.size(); ++k) {
    const auto col = static_cast<float>(k % columns), row = static_cast<float>(k / columns);
    // Names starting with "fx" get the effects colour for caption and dragger; all others get the
    // synth colour.
    const bool effect = padIcons[k]->name.startsWith("fx");
    drawXYPad(g, {gap + col * (padW + gap), gap + row * (padH + gap), padW, padH}, *padIcons[k],
              effect ? colFX : colSynth, scale);
  }

  // LFO page: the modulation pad's draggers at full size, then the amount knobs.
  std::vector<const Icon*> lfo;
  for (const auto& i : icons)
    if (i.family == Family::lfo) lfo.push_back(&i);
  // The dragger is full size at 0.17 × 328 ≈ 55.8 px. The mod pad is laid out for six columns, the
  // number of LFO entries in kIcons: about 432.6 × 153.5 px.
  const float dragger = 0.17f * 328.0f;
  const auto modPad = juce::Rectangle<float>(gap, static_cast<float>(lfoTop), 6 * (dragger + 14) + 14,
                                             2 * dragger + 42);
  g.setColour(colCompoLightGrey);
  g.fillRoundedRectangle(modPad, 2.2f);
  g.setColour(colXYbackground);
  g.fillRoundedRectangle(modPad.reduced(3.3f), 2.2f);
  // Top row: amount 0.6 with only the second dragger selected, to compare selected and unselected
  // opacity. Bottom row: amount 1.0, all selected.
  for (size_t d = 0; d < lfo.size(); ++d) {
    const float x = modPad.getX() + 14 + static_cast<float>(d) * (dragger + 14);
    drawModDragger(g, {x, modPad.getY() + 14, dragger, dragger}, *lfo[d], 0.6f, d == 1);
    drawModDragger(g, {x, modPad.getY() + 28 + dragger, dragger, dragger}, *lfo[d], 1.0f, true);
  }
  // The 330 px reserved below lfoTop covers the mod pad, this 10 px gap and the 100 px knobs
  // (about 264 px).
  const float knobTop = modPad.getBottom() + 10;
  for (size_t d = 0; d < lfo.size(); ++d) {
    // Six 100 px knobs fill x = 10 … 610, so the 72 px row starts at 630. The second large and the
    // fifth small knob are drawn highlighted at 0.9 opacity.
    drawKnob(g, {gap + static_cast<float>(d) * 100.0f, knobTop, 100, 100}, *lfo[d], 0.7f, d == 1);
    drawKnob(g, {gap + 620 + static_cast<float>(d) * 72.0f, knobTop + 14, 72, 72}, *lfo[d], 0.7f,
             d == 4);
  }

  // Header buttons at the default size: 21 high.
  const float bx = modPad.getRight() + 40;
  // The header buttons sit 40 px to the right of the mod pad, level with its top plus 10.
  const float by = modPad.getY() + 10;
  if (auto* prev = find(icons, "ArrowLinks"))
    drawIconButton(g, juce::Rectangle<float>(bx, by, 33, 21).toNearestInt(), *prev,
                   juce::Colour(0xFF2E2F35), colCompoWhite);
  if (auto* next = find(icons, "ArrowRechts")) {
    drawIconButton(g, juce::Rectangle<float>(bx + 35, by, 33, 21).toNearestInt(), *next,
                   juce::Colour(0xFF2E2F35), colCompoWhite);
    // The same right arrow again, below, on the play-button plate with its own tint.
    drawIconButton(g, juce::Rectangle<float>(bx, by + 40, 33, 21).toNearestInt(), *next,
                   colPlayBtn, juce::Colour(0xFF00FF9B));
  }
  if (auto* clear = find(icons, "Delete"))
    drawIconButton(g, juce::Rectangle<float>(bx + 35, by + 40, 33, 21).toNearestInt(), *clear,
                   colHeaderButtonGrey, colCompoWhite);
  // The same at twice the size, to see the outlines.
  if (auto* prev = find(icons, "ArrowLinks"))
    drawIconButton(g, juce::Rectangle<float>(bx, by + 80, 66, 42).toNearestInt(), *prev,
                   juce::Colour(0xFF2E2F35), colCompoWhite);
  if (auto* next = find(icons, "ArrowRechts"))
    drawIconButton(g, juce::Rectangle<float>(bx + 70, by + 80, 66, 42).toNearestInt(), *next,
                   colPlayBtn, juce::Colour(0xFF00FF9B));
  if (auto* clear = find(icons, "Delete"))
    drawIconButton(g, juce::Rectangle<float>(bx + 140, by + 80, 66, 42).toNearestInt(), *clear,
                   colHeaderButtonGrey, colCompoWhite);
  return image;
}

bool writePng(const juce::Image& image, const juce::File& file) {
  // The file is deleted first because a JUCE FileOutputStream on an existing file writes at its
  // end, which would leave old bytes in the PNG.
  file.deleteFile();
  juce::FileOutputStream out(file);
  juce::PNGImageFormat png;
  // openedOk is tested first, so nothing is written through a stream that failed to open.
  const bool ok = out.openedOk() && png.writeImageToStream(image, out);
  std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
  return ok;
}

}  // namespace

// Exit code 2 means wrong usage, 1 means a failed check or write, and 0 means all passed.
int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::cerr << "usage: quorvex_icon_sheet <icon folder> [<output folder>]\n";
    return 2;
  }
  // Sets up JUCE's GUI side for the whole of main. It must stay alive while images, fonts and
  // drawables are used below.
  juce::ScopedJuceInitialiser_GUI juce;
  const auto cwd = juce::File::getCurrentWorkingDirectory();
  std::vector<Icon> icons;
  // The icon folder is resolved against the working directory.
  bool ok = loadIcons(cwd.getChildFile(argv[1]), icons);
  std::cout << icons.size() << " icons parsed" << (ok ? "" : "; some failed") << "\n";

  // The sheets are still written after a failed check, showing whichever icons did load.
  if (argc > 2) {
    const auto out = cwd.getChildFile(argv[2]);
    // The result of createDirectory is not checked here; a folder that cannot be made shows up as
    // writePng failures.
    out.createDirectory();
    // Thirteen rows a sheet: the 39 table icons give three pages, icon-sheet-1 to icon-sheet-3.
    const size_t perSheet = 13;
    for (size_t first = 0, page = 1; first < icons.size(); first += perSheet, ++page)
      ok = writePng(contactSheet(icons, first, perSheet),
                    out.getChildFile("icon-sheet-" + juce::String(page) + ".png")) && ok;
    ok = writePng(zoomSheet(icons), out.getChildFile("icons-16px-zoomed.png")) && ok;
    ok = writePng(inPlaceSheet(icons), out.getChildFile("icons-in-place.png")) && ok;
  }
  return ok ? 0 : 1;
}
