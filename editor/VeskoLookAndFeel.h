#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorServices;

// The editor's look-and-feel, inherited by every child without one of its
// own: knobs, vertical sliders, text buttons, alert boxes and help boxes.
// While any editor is open, the embedded Roboto Regular is the process's
// default sans-serif typeface, so no text depends on the system's fonts.
class VeskoLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  VeskoLookAndFeel();
  ~VeskoLookAndFeel() override;

  void drawButtonText(juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
  void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                    juce::TextLayout&) override;
  void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                        float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
  void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                        float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
  void drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

  float scale = 1.0f;

  struct DefaultFont;

 private:
  std::shared_ptr<DefaultFont> defaultFont;
};

// Made for each engine pop-up menu: its background and font.
class EngineMenuLookAndFeel : public juce::LookAndFeel_V4 {
 public:
  EngineMenuLookAndFeel(EditorServices* editor, float fontSize);

  void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
  juce::Font getPopupMenuFont() override;

  EditorServices* editor;
  float fontSize;
};
