#pragma once

#include "ParameterIds.h"
#include "AutomatedGUI.h"
#include "MailboxAttachments.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include "HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class EditorServices;
class PluginProcessor;
class PresetManager;
class SegmentsSlider;

// The heart over the last preset-category segment: filled while any category
// holds a favourite.
class PresetCatFavHeartComponent : public juce::Component {
 public:
  explicit PresetCatFavHeartComponent(SegmentsSlider& owner);
  void paint(juce::Graphics&) override;
  SegmentsSlider& owner;
};

// A selector for a choice parameter: one segment per choice, the selected one
// filled. Its value is the choice index, so clicks and drags go through the
// slider and its attachment. The engine selector adds the engine pop-up menu
// on a right click and a hover callback; the preset-category selector adds the
// favourites heart.
class SegmentsSlider : public juce::Slider,
                       public AutomatedGUI,
                       public ShownTimer,
                       public juce::Slider::Listener,
                       public HelpText {
 public:
  // The engine strip names the engine under the press.
  juce::String helpTextAt(juce::Point<int> position) const override;
  bool explainsOnHover() const override { return true; }
  SegmentsSlider(const juce::String& parameterID, PluginProcessor& processor, EditorServices& editor,
                 const juce::String& tooltip, juce::Slider::SliderStyle style, float textSize);
  SegmentsSlider(juce::AudioParameterChoice* choice, EditorServices& editor, const juce::String& tooltip,
                 juce::Slider::SliderStyle style, float textSize, PresetManager* presetManager);
  ~SegmentsSlider() override;

  void addChoiceLabels(juce::AudioParameterChoice* choice);
  void processSelectedSegmentChange(int index);

  void setAutomationPlaybackState(bool on) override;
  void timerCallback() override;
  void sliderValueChanged(juce::Slider*) override;

  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void mouseMove(const juce::MouseEvent&) override;
  void mouseEnter(const juce::MouseEvent&) override;
  void mouseExit(const juce::MouseEvent&) override;
  void mouseDoubleClick(const juce::MouseEvent&) override {}
  void paint(juce::Graphics&) override;
  void resized() override;

  int segmentAt(juce::Point<float> position) const;
  bool isEngineSelector() const { return paramID == pid::OscEngine; }
  bool hasFavourites() const;
  void showEngineMenu();

  PluginProcessor* processor = nullptr;
  EditorServices* editor = nullptr;
  PresetManager* presetManager = nullptr;
  juce::String paramID;
  juce::String tooltip;
  float textSize = 12.0f;
  std::unique_ptr<MailboxSliderAttachment> attachment;
  std::vector<std::unique_ptr<juce::Label>> labels;
  int numSegments = 0;
  int selectedIndex = -1;
  int previousIndex = -1;
  int hoveredIndex = -1;
  bool menuOpen = false;
  std::function<void(int)> onHover;
  juce::Colour selectedColour{juce::Colours::transparentBlack};
  juce::Colour markerColour;
  std::unique_ptr<juce::Drawable> heartOutline, heartFilled;
  std::unique_ptr<PresetCatFavHeartComponent> heart;

 private:
  juce::AudioParameterChoice* choiceParameter() const;
  void selectFromMouse(const juce::MouseEvent&);
  int currentEngine() const;
  juce::AudioParameterChoice* localChoice = nullptr;
};

// One row of the engine menu: number and name, the current engine filled.
class EngineMenuItem : public juce::PopupMenu::CustomComponent {
 public:
  EngineMenuItem(int index, juce::String name, bool isCurrent, EditorServices* editor);
  void getIdealSize(int& idealWidth, int& idealHeight) override;
  void paint(juce::Graphics&) override;

  int index;
  juce::String name;
  bool isCurrent;
  EditorServices* editor;

 private:
  float scaleFactor() const;
  juce::Font rowFont() const;
};
