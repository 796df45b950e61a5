#pragma once

#include "MailboxAttachments.h"
#include "ParameterMailbox.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include "HelpText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class EditorServices;
class PluginProcessor;

// The push, toggle and icon button of every panel. Panels choose its look
// with the public style members after construction: a filled background
// shape, a ring with an optional side indicator, or a blue select outline.
// In help mode a press shows the help text instead of acting. A button bound
// to a choice (`boundChoice`) shows the current choice name and can step
// through three choices.
class VeskoButton : public juce::TextButton, public HelpText {
 public:
  juce::String helpTextAt(juce::Point<int>) const override { return tooltip; }
  enum ButtonFont { RobotoMedium = 0, AppleSymbols, MaterialIcons, IconRegular, RobotoRegular };

  VeskoButton(const juce::String& text, EditorServices& editor, const juce::String& tooltip, bool togglesState);
  VeskoButton(const juce::String& parameterID, const juce::String& text, PluginProcessor& processor,
              EditorServices& editor, const juce::String& tooltip, bool togglesState);
  VeskoButton(const void* imageData, size_t dataSize, PluginProcessor& processor, EditorServices& editor,
              const juce::String& tooltip, float insetFactor, bool togglesState, juce::Colour iconColour,
              const juce::String& parameterID);
  ~VeskoButton() override;

  void initButtonWithLabel(const juce::String& text, juce::Colour on, juce::Colour off);
  void styleButtonText(const juce::String& text, juce::Justification j, int x);
  void setTitle(const juce::String& text);
  void setButtonIconText(const char* utf8Text, ButtonFont font, int size);
  juce::String getTooltip() override;

  // Follows the choice named by paramID: the title becomes its current choice
  // name whenever it changes (through the editor's mailbox, never from the
  // thread that changed it).
  void bindChoice(juce::AudioParameterChoice* choice);

  void mouseDown(const juce::MouseEvent&) override;
  void resized() override;
  void paint(juce::Graphics&) override;

  bool isActive() const;
  juce::Font fontFor(ButtonFont font, float height) const;

  PluginProcessor* processor = nullptr;
  EditorServices* editor = nullptr;
  juce::String paramID;
  juce::String title;
  juce::String tooltip;
  std::unique_ptr<MailboxButtonAttachment> attachment;
  juce::AudioParameterChoice* boundChoice = nullptr;
  int state = 0;
  juce::Colour onColour, offColour;
  juce::Colour textColour, activeTextColour;
  bool upperCase = true;
  int textSize = 15;
  juce::Justification justification = juce::Justification::centred;
  int textX = 0;
  ButtonFont buttonFont = RobotoMedium;
  bool glyphText = false;
  bool showChoiceText = false;
  bool threeState = false;
  bool filledBackground = false;
  int backgroundShape = 0;
  float backgroundAlpha = 1.0f;
  bool selectOutline = false;
  bool sideIndicator = false;
  bool switchIndicator = false;
  int ledState = 0;
  float cornerRadius = 2.2f;
  float ringThickness = 2.0f;
  float indicatorMargin = 2.0f;
  float indicatorWidth = 2.0f;
  std::unique_ptr<juce::Drawable> iconDrawable;
  juce::Image iconImage;
  float insetFactor = 0.0f;

 private:
  void showChoiceName();
  void followTitle();
  juce::String currentChoiceName() const;
  ParameterMailbox::Subscription choiceSubscription;
};
