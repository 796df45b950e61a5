#pragma once

#include "DragScrollableComponent.h"
#include "EditorServices.h"
#include "HelpModeLayer.h"
#include "ParameterMailbox.h"
#include "RepaintPacer.h"
#include "ShownTimer.h"
#include "ToolTipBox.h"
#include "VeskoLookAndFeel.h"
#include "processor/EditorHooks.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class AboutScreenComponent;
class AutomatedKnob;
class AutomationComponent;
class FXComponent;
class HeaderComponent;
class KeyboardComponent;
class MPESettingsComponent;
class PluginProcessor;
class PresetListComponent;
class PresetManager;
class SettingsComponent;
class SettingsManager;
class SynthComponent;
class VeskoXYControl;

// The plug-in's window. It owns every panel and overlay, the fonts, the
// settings store and the preset store; follows parameter changes through its
// mailbox on the message thread; and handles its buttons, keys and help mode.
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::Button::Listener,
                     public ShownTimer,
                     public EditorHooks,
                     public EditorServices {
 public:
  static constexpr int kDesignWidth = 1126;
  static constexpr int kDesignHeight = 790;
  static constexpr int kMinWidth = 765, kMinHeight = 537, kMaxWidth = 2252, kMaxHeight = 1580;

  PluginEditor(PluginProcessor& processor, juce::AudioProcessorValueTreeState& valueTreeState);
  ~PluginEditor() override;

  void visibilityChanged() override;
  void paint(juce::Graphics&) override;
  void paintOverChildren(juce::Graphics&) override;
  bool keyPressed(const juce::KeyPress&) override;
  void resized() override;
  // The parameter reactions, message thread only. Every change reaches them
  // through the mailbox; fromLoad marks a change made by a state or preset
  // load, which updates the display but changes no other parameter.
  void parameterChanged(const juce::String& parameterID, float newValue) { react(parameterID, newValue, false); }
  void timerCallback() override;
  void buttonClicked(juce::Button*) override;
  void buttonStateChanged(juce::Button*) override {}

  juce::Font getRobotoRegularFont(float height) const override;
  juce::Font getRobotoMediumFont(float height) const override;
  juce::Font getAppleSymbolsFont(float height) const override;
  juce::Font getMaterialIconsFont(float height) const override;
  juce::Font getIconRegularFont(float height) const override;

  void showTooltip(juce::Component* target, const juce::String& text) override;
  juce::String getFmPatchName(int engine, int patch);
  void automationPlaybackButtonStateChanged(bool playing);

  // The processor's hooks (EditorHooks, message thread) and the recorder's:
  // the widgets re-check which lanes hold data.
  void beforeLoadPreset() override;
  void afterLoadPreset() override;
  void onPresetChanged() override;
  // A state restored on a host's thread: the MPE values the processor put
  // aside before it, then the hooks, here on the message thread.
  void finishStateRestore(const std::map<juce::String, float>& mpeSnapshot) override;
  void loadUserPresetByProgramIndex(int index) override;
  // The settings overlay's MPE page, or null.
  MPESettingsComponent* mpePage() const;

  // Imports started by the preset browser (message thread).
  void openDocumentPicker(PresetListComponent* browser);
  void openUserDataPicker(PresetListComponent* browser, int engine);
  void importPresetFile(PresetListComponent* browser, const juce::File& chosen);
  void importUserData(const juce::File& chosen);

  // Writes the manual the plug-in carries into the settings folder and opens
  // it in the default browser, at a section when one is named.
  void openManual(const juce::String& section) override;
  static juce::File writeManual();
  void openWebPage(const juce::URL& url, const juce::String& title) override;
  // Opens an address and tells, later, whether a browser took it; tests
  // replace it.
  using UrlOpener = std::function<void(const juce::URL&, std::function<void(bool opened)>)>;
  static UrlOpener& urlOpener();

  void setAnimationLevel(int level);

  // The header's recorder strip, or null.
  AutomationComponent* recorder() const override;
  // Whether the lane of a parameter holds a recording.
  bool laneHasData(const juce::String& parameterID) const override;

  // What widgets and panels see of the window.
  juce::Component& window() override { return *this; }
  float scale() const override { return uiScale; }
  int segmentGap() const override { return kSegmentGap; }
  Sections sections() const override { return {mainSectionHeight, rowHeight}; }
  bool inHelpMode() const override { return helpMode; }
  ParameterMailbox* parameterMailbox() const override { return mailbox.get(); }
  void showRecordArm(bool armed) override;
  void showPlayback(bool playing) override;
  bool playbackShown() const override;
  void registerAutomated(juce::Component& child) override;
  int animationSetting() const override { return animationLevel; }
  void changeAnimationSetting(int level) override;
  bool backgroundAudioSetting() const override { return backgroundAudioEnabled; }
  juce::String version() const override { return versionText; }

  // ---- members, in declaration order ----
  bool helpMode = false;
  bool desktopLayout = false;
  juce::String versionText;
  juce::String shortVersionText;
  int shortVersionNo = 1;
  float windowScale = 1.15f;
  float fontScale = 1.0f;
  std::unique_ptr<VeskoLookAndFeel> lookAndFeel;
  float uiScale = 1.0f;
  static constexpr int kSegmentGap = 2;
  int headerHeight = 10, mainSectionHeight = 50, rowHeight = 50;
  std::map<juce::String, AutomatedKnob*> automatedKnobs;
  std::vector<VeskoXYControl*> xyControls;
  // Declared before the panels, so it outlives every widget subscribed to it.
  std::unique_ptr<ParameterMailbox> mailbox;
  // Holds the window's repaints back while painting would take the host's
  // thread; made first and removed first.
  std::unique_ptr<RepaintPacer> pacer;
  std::unique_ptr<HeaderComponent> header;
  std::unique_ptr<SettingsManager> settingsManager;
  bool backgroundAudioEnabled = true;
  bool fxPageInitialised = false;
  bool keyboardOctavePlaced = false;
  int animationLevel = 1;
  int automationBars = 1;
  int currentEngine = 0;
  PluginProcessor& processor;
  juce::AudioProcessorValueTreeState& valueTreeState;
  juce::Component::SafePointer<PluginEditor> safeThis;
  std::unique_ptr<SynthComponent> synthPanel;
  std::unique_ptr<FXComponent> fxPanel;
  std::unique_ptr<KeyboardComponent> keyboard;
  std::unique_ptr<PresetManager> presetManager;
  std::unique_ptr<PresetListComponent> presetList;
  std::unique_ptr<SettingsComponent> settingsPage;
  std::unique_ptr<AboutScreenComponent> aboutScreen;
  std::unique_ptr<juce::Viewport> viewport;
  std::unique_ptr<DragScrollableComponent> dragContent;
  std::unique_ptr<juce::FileChooser> documentChooser, userDataChooser;
  juce::Typeface::Ptr robotoRegular, robotoMedium, materialIcons, appleSymbols, iconRegular;
  // The one help box; it never outlives the editor.
  std::unique_ptr<ToolTipBox> helpBox;
  // Over everything but the help box: in help mode presses explain, and
  // change nothing.
  std::unique_ptr<HelpModeLayer> helpLayer;
  // The overlays hide what lies wholly behind them: its timers stop.
  std::vector<std::unique_ptr<ShownTimer::Cover>> covers;

  // Reads the favourites file into the preset store.
  static void readFavourites(PresetManager& presets, const juce::File& file);
  // Window size for a stored scale, as the constructor computes it.
  static juce::Point<int> initialSizeFor(float scale);

 private:
  void react(const juce::String& id, float value, bool fromLoad);
  void markPresetEdited();
  void rebindLfoAxis(int lfo, float value);
  void reactToEngine(int engine);
  void reactToEffectPage();
  void forwardPlayback(const juce::String& sourceID, float value);
  void setLpgKnobs(int engine);
  void hideOverlay(juce::Component* overlay, juce::Button* button);
  void stepPreset(int direction);
  void applyVelocityKnobs();
  float plainValue(const juce::String& id, float fallback = 0.0f) const;
  void pushAnimationLevel();
  void loadTypefaces();
  void dismissOwnMenus();
  void restoreLockedMpe();
  // Opens the address; when no browser takes it, says so in a box titled
  // `title`, if this window is still open by then.
  void openAddress(const juce::URL& url, const juce::String& title, const juce::String& ifNotOpened);

  std::atomic<bool> presetChangedPending{false};
  // Nothing tells a window it was minimised: the mailbox's tick looks now and then.
  int ticksSinceShowCheck = 0;
};
