#pragma once

#include "StarHandler.h"
#include "editor/AutomatedGUI.h"
#include "editor/HelpTextLabel.h"
#include "editor/ParameterMailbox.h"
#include "editor/PixelAlignedImage.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include "editor/HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class EditorServices;
class PluginProcessor;
class VeskoButton;
class VeskoXYControl;

// The light ground and frame every XY pad is drawn on.
void paintPadFrame(juce::Graphics& g, juce::Rectangle<int> bounds, float scale);

// What a pad's handle reports with its position.
enum dragMode { dragBegin = 1, dragMove = 2, dragEnd = 3 };

// The round handle of an XY pad. Its position is kept normalised, x from the
// left and y from the bottom.
class VeskoXYDragger : public juce::Component, public juce::ComponentDragger {
 public:
  explicit VeskoXYDragger(VeskoXYControl& owner);

  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  // Reads normalisedX and normalisedY back from the bounds.
  void readPosition();

  float relativeWidth = 0.15f;
  float relativeHeight = 0.2f;
  float size = 0.0f;
  float halfSize = 0.0f;
  bool gestureOpen = false;
  float normalisedX = 0.0f;
  float normalisedY = 0.5f;
  juce::ComponentBoundsConstrainer constrainer;
  VeskoXYControl* owner;
};

// Where the current recording began, with an arc of the loop played since.
class StartPositionComponent : public juce::Component {
 public:
  explicit StartPositionComponent(VeskoXYControl& o) : owner(&o) { setInterceptsMouseClicks(false, false); }
  void paint(juce::Graphics&) override;
  VeskoXYControl* owner;
};

// A pad whose handle sets two parameters at once: X from its horizontal
// position, Y from its vertical one (top = 1). Any two parameters of the tree
// can be bound. A drag records both as one entry while the recorder is armed,
// and the handle follows the "Aut-" twins while automation plays back.
class VeskoXYControl : public juce::Component, public AutomatedGUI, public ShownTimer, public HelpText {
 public:
  // Names the two parameters the pad plays, once both are bound.
  juce::String helpTextAt(juce::Point<int> position) const override;
  VeskoXYControl(PluginProcessor& processor, EditorServices& editor, juce::Colour colour);
  ~VeskoXYControl() override;

  void mouseDown(const juce::MouseEvent&) override;
  void mouseDrag(const juce::MouseEvent&) override;
  void mouseUp(const juce::MouseEvent&) override;
  void paint(juce::Graphics&) override;
  void resized() override;

  void timerCallback() override;
  bool checkAutomationData() override;
  // A bound parameter changed (message thread; the mailbox calls it).
  void parameterChanged(const juce::String& parameterID, float newValue);
  void setAutomationValue(float plainValue) override;
  void setAutomationPlaybackState(bool on) override;

  void setXParameter(const juce::String& parameterID, const juce::String& caption);
  void setYParameter(const juce::String& parameterID, const juce::String& caption);
  void setDraggerX(float normalised);
  void setDraggerY(float normalised);
  void setEngineName(const juce::String& name, juce::Colour colour);
  void setEngineIcon(const void* imageData, size_t dataSize);
  void updatePlayhead(float position);
  void setAnimationLevel(int level);
  void setYAutomationValue(float plainValue);
  void updateHost(float x, float y, dragMode mode);

  // Places the handle at normalised (x, y) without touching normalisedX/Y.
  void placeDragger(float x, float y);

  juce::String xParaName{"xParaName"}, yParaName{"yParaName"};
  juce::String xParameterTitle{"xParaName"}, yParameterTitle{"yParaName"};
  juce::String xParaGUIName{"xParaGUIName"}, yParaGUIName{"yParaGUIName"};
  juce::RangedAudioParameter* xParameter = nullptr;
  juce::RangedAudioParameter* yParameter = nullptr;
  PluginProcessor& processor;
  EditorServices& editor;
  HelpTextLabel descriptionLabel;
  std::unique_ptr<StarHandler> starHandler;
  int animationLevel = 0;
  bool dragStarted = false;
  juce::Colour colour;
  float playheadProgress = 0.0f;
  float strokeScale = 1.0f;
  std::unique_ptr<VeskoXYDragger> dragger;
  std::unique_ptr<juce::Component> backgroundComponent;
  std::unique_ptr<StartPositionComponent> startPositionComponent;
  // Icons parsed so far, by their image data: a lane or a host playing
  // "Osc Engine" switches them often, and parsing the SVG is the cost.
  std::map<const void*, std::unique_ptr<juce::Drawable>> parsedIcons;
  const juce::Drawable* engineIcon = nullptr;  // one of the parsed icons
  const void* engineIconData = nullptr;        // the image data the icon was made from
  // The icon as drawn in the window's own pixels: filling its paths again on
  // every repaint of the pad was most of what a parameter storm cost the
  // message thread. Empty until painted, and after a change.
  PixelAlignedImage engineIconImage;
  std::unique_ptr<VeskoButton> enableButton;
  int margin = 10, labelHeight = 20;
  juce::Label xLabel, yLabel, engineLabel;
  float yAutomationValue = 0.0f, lastYAutomationValue = 0.0f;
  juce::Rectangle<int> lastLocalBounds;
  float playheadPosition = 0.0f;
  float recordStartPosition = 0.0f;

 private:
  // What the handle shows on an axis during playback: the lane's value, or
  // the parameter's own where the axis has no lane.
  float playedValue(const juce::String& id, juce::RangedAudioParameter* bound, float lane) const;
  void followStars();
  ParameterMailbox::Subscription subscribe(const juce::String& parameterID);
  ParameterMailbox::Subscription xSubscription, ySubscription;
};
