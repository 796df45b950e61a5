#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ColourPalette.h"

// A pad's help text. In help mode it lies over the pad's icon, curves and
// handle, which at the small window sizes made it hard to read; the pad's own
// ground colour is laid behind the lines of text only, so the rest of the pad
// stays in view around it.
class HelpTextLabel : public juce::Label {
 public:
  explicit HelpTextLabel(juce::Colour ground = colXYbackground) : groundColour(ground) {}

  // Where the label draws its lines (the look-and-feel's fitted text).
  juce::Rectangle<float> textBlock() {
    if (getText().isEmpty() || getWidth() <= 0 || getHeight() <= 0) return {};
    auto& lf = getLookAndFeel();
    const auto drawn = lf.getLabelFont(*this);
    const auto area = lf.getLabelBorderSize(*this).subtractedFrom(getLocalBounds()).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(drawn, getText(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                         getJustificationType(), juce::jmax(1, static_cast<int>(area.getHeight() / drawn.getHeight())),
                         getMinimumHorizontalScale());
    return glyphs.getBoundingBox(0, -1, true);
  }

  void paint(juce::Graphics& g) override {
    const auto block = textBlock();
    if (!block.isEmpty()) {
      const float pad = 0.3f * getFont().getHeight();
      g.setColour(groundColour.withAlpha(kGroundAlpha));
      g.fillRoundedRectangle(block.expanded(pad), pad);
    }
    juce::Label::paint(g);
  }

  static constexpr float kGroundAlpha = 0.88f;
  juce::Colour groundColour;
};
