#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

// Decorative layers the panels put behind their controls. None of them knows
// the processor or the editor.

// A vertical two-colour gradient, rebuilt only after a resize.
class GradientComponent : public juce::Component {
 public:
  GradientComponent(juce::Colour top, juce::Colour bottom) : topColour(top), bottomColour(bottom) {
    setInterceptsMouseClicks(false, false);
    updateGradient(1.0f);
  }

  void updateGradient(float newScale) {
    scale = newScale;
    const float x = static_cast<float>(getWidth() / 2);
    gradient = juce::ColourGradient(topColour, x, 0.0f, bottomColour, x, static_cast<float>(getHeight()), false);
    needsUpdate = false;
  }

  void paint(juce::Graphics& g) override {
    if (needsUpdate) updateGradient(1.0f);
    g.setGradientFill(gradient);
    g.fillRect(getLocalBounds());
  }
  void resized() override { needsUpdate = true; }

  juce::ColourGradient gradient;
  bool needsUpdate = true;
  juce::Colour topColour, bottomColour;
  float scale = 1.0f;
};

// A filled rounded rectangle behind a group of controls.
class RoundedRectangleComponent : public juce::Component {
 public:
  RoundedRectangleComponent(juce::Colour c, float radius) : colour(c), cornerRadius(radius) {}

  void paint(juce::Graphics& g) override {
    g.setColour(colour);
    g.fillRoundedRectangle(getLocalBounds().toFloat(), std::round(cornerRadius));
  }
  void resized() override { repaint(); }

  juce::Colour colour;
  float cornerRadius;
};

// Holds a place in its panel's z-order; draws nothing.
class NoisyBgComponent : public juce::Component {
 public:
  NoisyBgComponent() { setInterceptsMouseClicks(false, false); }
};
