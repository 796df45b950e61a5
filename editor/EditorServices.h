#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationComponent;
class ParameterMailbox;

// What widgets and panels need of the window they sit in. The editor
// implements it; they hold this, never the editor, so that none of them
// depends on the window's other parts.
class EditorServices {
 public:
  virtual ~EditorServices() = default;

  // The window itself: the owner of menus and dialogs, the top of the
  // component tree a help-mode press climbs.
  virtual juce::Component& window() = 0;

  // Window width over the design width.
  virtual float scale() const = 0;
  // The gap between a strip's segments and between the recorder's buttons.
  virtual int segmentGap() const = 0;
  // The height of the synth and effects panels' knob section and of one
  // row below it, from the window's last layout.
  struct Sections {
    int main = 50, row = 50;
  };
  virtual Sections sections() const = 0;

  virtual juce::Font getRobotoRegularFont(float height) const = 0;
  virtual juce::Font getRobotoMediumFont(float height) const = 0;
  virtual juce::Font getAppleSymbolsFont(float height) const = 0;
  virtual juce::Font getMaterialIconsFont(float height) const = 0;
  virtual juce::Font getIconRegularFont(float height) const = 0;

  // While help mode is on, a press explains the control in the help box and
  // changes nothing.
  virtual bool inHelpMode() const = 0;
  virtual void showTooltip(juce::Component* target, const juce::String& text) = 0;

  // Parameter changes reach widgets only through this, on the message thread.
  virtual ParameterMailbox* parameterMailbox() const = 0;

  // The header's recorder strip, or null.
  virtual AutomationComponent* recorder() const = 0;
  // Whether the lane of a parameter holds a recording.
  virtual bool laneHasData(const juce::String& parameterID) const = 0;
  // Lanes changed (cleared or deleted): the widgets re-check their data.
  virtual void onPresetChanged() = 0;
  // The recorder's arm and playback, shown on the header's playhead and on
  // every recording widget.
  virtual void showRecordArm(bool armed) = 0;
  virtual void showPlayback(bool playing) = 0;
  virtual bool playbackShown() const = 0;
  // A panel's automatable child enters the window's registries, so that
  // playback and the arm reach it.
  virtual void registerAutomated(juce::Component& child) = 0;

  // The window's own settings, kept in the settings file.
  virtual int animationSetting() const = 0;
  virtual void changeAnimationSetting(int level) = 0;
  virtual bool backgroundAudioSetting() const = 0;
  virtual juce::String version() const = 0;

  // Opens the manual the plug-in carries, at a section when one is named.
  virtual void openManual(const juce::String& section) = 0;
  // Opens a web page; when no browser takes it, the user is given its address.
  virtual void openWebPage(const juce::URL& url, const juce::String& title) = 0;
};
