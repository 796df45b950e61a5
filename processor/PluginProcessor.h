#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "AutomationManager.h"
#include "DelaySyncStateMigration.h"
#include "KeyboardDisplayState.h"
#include "LFOConfig.h"
#include "NameTables.h"
#include "ParameterLookup.h"
#include "ParameterTable.h"
#include "RenderMembers.h"
#include "UserDataHandOver.h"
#include "UserDataManager.h"

class EditorHooks;

class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener {
 public:
  PluginProcessor();
  ~PluginProcessor() override;

  void prepareToPlay(double sampleRate, int samplesPerBlock) override;
  void releaseResources() override;
  bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
  void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
  using AudioProcessor::processBlock;

  juce::AudioProcessorEditor* createEditor() override;
  bool hasEditor() const override { return true; }

  const juce::String getName() const override { return "Quorvex"; }
  bool acceptsMidi() const override { return true; }
  bool producesMidi() const override { return false; }
  bool isMidiEffect() const override { return false; }
  double getTailLengthSeconds() const override { return 7.0; }

  int getNumPrograms() override;
  int getCurrentProgram() override;
  void setCurrentProgram(int index) override;
  const juce::String getProgramName(int index) override;
  void changeProgramName(int, const juce::String&) override {}

  void getStateInformation(juce::MemoryBlock& destData) override;
  void setStateInformation(const void* data, int sizeInBytes) override;

  // ---- parameter layout ----
  static juce::AudioProcessorValueTreeState::ParameterLayout createParameters();
  static std::vector<juce::String> getParameterNamesAndAutomationNames();
  static const std::vector<juce::String> excludedParametersFromAutomations;
  struct LfoShapeConfig {
    static const juce::NormalisableRange<float> lfoParamRange;
  };
  static const juce::AudioParameterFloatAttributes lfo_type_attributes;

  // ---- parameter dispatch ----
  // The tree's listener: maps the ID to its index once and dispatches that.
  void parameterChanged(const juce::String& parameterID, float newValue) override;
  // The dispatch proper, by host index (a row of the parameter table, or a
  // twin, which changes nothing). The render's automation playback calls it
  // directly with a lane's index.
  void dispatchParameter(int index, float newValue);
  void syncGainModDepthsFromApvts();
  void reloadOscUserData(int engine);
  // Drops the user data from the state and hands the built-in data to the
  // voices, as loading a state without user data does.
  void clearUserData();
  // Whatever replaced the tree (a load, Compare), the voices take the user
  // data it holds, or the built-in data where it holds none.
  void playUserDataOfState();

  // ---- hand-over from the editor ----
  void setUserPresetNames(const std::vector<juce::String>& names);
  void updateOscUserData(std::array<uint8_t, 4096> block);

  // ---- state document ----
  // The state as a document; preset files are this without "currentPresetName".
  std::unique_ptr<juce::XmlElement> createStateDocument();
  // Applies a host state or a preset document (restore steps from the root
  // check on). presetFileName is empty for a host state, which then names the
  // preset from its "currentPresetName". Returns false when the document is
  // not one of ours and nothing changed.
  bool applyStateDocument(juce::XmlElement& document, const juce::String& presetFileName = {});
  // The document of a host state block (the envelope checked, the text
  // parsed), or null when setStateInformation would ignore the block.
  static std::unique_ptr<juce::XmlElement> readStateBlock(const void* data, int sizeInBytes);
  // Whether the root is ours (any case): applyStateDocument refuses the rest.
  bool isStateDocument(const juce::XmlElement& document) const;
  // Keeps only a plain file name: no folders, no way out of the preset folder.
  static juce::String sanitisePresetName(const juce::String& name);
  // The processor's side of a preset load, as the preset browser, host
  // programs and the factory-preset checks apply a preset: a working copy
  // through the text form, then the restore above under the preset's file
  // name. False when the document is not one of ours; nothing changed then.
  bool applyPresetDocument(const juce::XmlElement& document, const juce::String& presetFileName);

  // ---- host programs ----
  // Rereads the user presets from the preset folder into the program list.
  void refreshUserPresetNames();
  // Loads the user preset of a program number, clamped to the list (message
  // thread). With an editor open the editor's browser does it, so it shows
  // the preset; without one the processor does it alone.
  void loadUserPresetProgram(int programIndex);

  // Taken by the render at a block boundary: new user data for the voices, or
  // null when nothing changed since the last call. Audio thread only.
  const UserDataHandOver::Block* takeUserDataForVoices() noexcept;
  // The same, handed straight to the eight voices; the render calls this at
  // the start of every block.
  void handUserDataToVoices() noexcept;

  // The editor's timer calls this on the message thread to load the user
  // preset that a program change asked for.
  void handlePendingEditorWork();

  juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return parameters; }

  // ---- members, in construction order ----
  juce::AudioProcessorValueTreeState parameters;

  // The tree's live plain value of every fixed parameter, by table row.
  std::array<std::atomic<float>*, quorvex::params::kNumFixedParameters> liveValues{};
  float currentValue(int row) const noexcept {
    const auto* value = liveValues[static_cast<size_t>(row)];
    return value != nullptr ? value->load() : 0.0f;
  }

  // The open editor, or null; set and cleared by the editor on the message thread.
  std::atomic<EditorHooks*> activeEditor{nullptr};
  // Above zero while a state or preset is being applied, on whatever thread:
  // the editor's mailbox marks the changes it sees meanwhile as a load's.
  std::atomic<int> loadsInProgress{0};
  // The MPE values of the moment before a state restore made off the message
  // thread; the editor's MPE lock takes them over on the message thread.
  // A copy, taken under its lock.
  std::map<juce::String, float> getRestoreMpeSnapshot() const;

 private:
  mutable juce::CriticalSection restoreSnapshotLock;
  std::map<juce::String, float> restoreMpeSnapshot;

 public:
  // The preset the user works on: its name without extension ("_Init",
  // "Random" or a preset's name) and, when it came from a file, that file's
  // name, so that two files of one name stay apart. Hosts save and restore
  // the state on their own threads while the editor loads on the message
  // thread, so both are only reached through these, under one lock.
  juce::String getCurrentPresetName() const;
  juce::String getCurrentPresetFile() const;
  // Keeps the file only while the name is still its name.
  void setCurrentPresetName(const juce::String& name);
  // The file is dropped when it is no plain file name or not of that name.
  void setCurrentPreset(const juce::String& name, const juce::String& fileName);
  std::atomic<int32_t> currentProgramIndex{0};
  std::atomic<int32_t> userPresetCount{1};

 private:
  mutable juce::CriticalSection currentPresetLock;
  juce::String currentPresetName{"_Init"};
  juce::String currentPresetFile;
  juce::CriticalSection presetNamesLock;
  std::vector<juce::String> userPresetNames;

 public:

  AutomationManager automationManager;
  UserDataManager userDataManager;
  UserDataHandOver userDataHandOver;
  juce::CriticalSection userDataWriteLock;  // serialises writers, never taken by the render
  std::atomic<int> voiceUserDataRequest{-1};  // engine whose data the voices should load
  const UserDataHandOver::Snapshot* renderUserData = nullptr;  // render thread only
  int renderUserDataEngine = -1;                                // render thread only

 // ==== render and MIDI: members and methods owned by the audio path (audio/) ====
  // Declared here, defined in audio/PluginProcessorRender.cpp and friends.
 public:
  // What the editor reaches of the render.
  juce::MidiKeyboardState& getKeyboardState() noexcept { return keyboardState; }
  // MIDI from the on-screen keyboard, drained by the render.
  void queueKeyboardMidi(const juce::MidiMessage& message) { midiCollector.addMessageToQueue(message); }
  const tevra::KeyboardDisplayState& getKeyboardDisplay() const noexcept { return keyboardDisplay; }
  // The voice that started last, or -1 before any has.
  int newestVoice() const noexcept { return activeVoices.last(); }
  const tevra::modulation::LfoDisplayState& getLfoDisplay(int voice, int lfo) const noexcept {
    return modulationManager.display(voice, lfo);
  }

 private:
  // Tests reach the render's state through this one door (tests/ProcessorInternals.h).
  friend struct ProcessorInternals;

  // Note reset shared by preparation, the render and the parameter dispatch.
  void allNotesOff();
  // The one entry of every MIDI message into the sound (audio thread).
  void handleSingleMidiMessage(const juce::MidiMessage& message);
  void monophonicNoteOn(int note, int velocity, int channel);
  // Recomputes the voices' bend from pitchBendValue and the two ranges.
  void processPitchBend();
  void updateModWheelParameter(int value);
  // Audio thread: the note-hold rule for a change of "Keyb Note Hold".
  void processHoldNoteValueChange(bool on);
  // Any thread: asks the render to apply a change of "Keyb Note Hold" to the
  // note memories at the start of its next block.
  void requestHoldNoteChange(bool on) noexcept;
  // Audio thread (or while no render runs): applies what other threads asked
  // of the note memories, in the order clear, then hold.
  void applyNoteMemoryRequests() noexcept;
  void updateHoldState(bool stopped);

  // Written by the parameter dispatch on any thread, read by the render.
  std::atomic<bool> polyMode{true};
  std::atomic<bool> arpOn{false};
  std::atomic<bool> noteHoldOn{false};
  std::atomic<float> pitchBendValue{0.0f};  // -8192 .. 8192
  std::atomic<int> pitchBendRangeUp{2};
  std::atomic<int> pitchBendRangeDown{2};

  // Note and voice bookkeeping.
  std::array<int, 128> noteChannels = makeFilled<128>(-1);
  std::array<int, tevra::kNumVoices> voiceChannels{};
  tevra::ActiveVoiceList activeVoices;
  // Written only by the audio thread; other threads post requests below.
  NoteMemory heldNotes;
  NoteMemory releasedHeldNotes;
  bool transportStopped = false;
  bool wasPlaying = true;
  int heldNoteCount = 0;

  // Expression, LFOs and the arpeggiator. The arpeggiator's random mode has
  // its own generator, seeded from the clock at construction.
  tevra::mpe::MPEManager mpeManager;
  tevra::modulation::ModulationManager modulationManager;
  Arpeggiator arpeggiator;

  // MIDI from the user interface; drained by the render.
  juce::MidiKeyboardState keyboardState;
  juce::MidiMessageCollector midiCollector;
  // Written once per block for the on-screen keyboard.
  tevra::KeyboardDisplayState keyboardDisplay;
  void publishKeyboardDisplay() noexcept;

  // 12-sample block driver: mixLeft, mixRight, mixReadPosition,
  // lastBlockSize, blockSizeChanged.
  tevra::RenderDriver renderDriver;
  std::array<tevra::VoiceDisplayState, tevra::kNumVoices> voiceDisplayStates{};
  tevra::VoiceArray<tevra::OscVoice> voices;
  // Per voice a left and a right block output (24 floats each, 12 used).
  float voiceOutputs[tevra::kNumVoices][2][2 * tevra::RenderDriver::kBlockSize] = {};
  // Filter v belongs to voice v.
  JuceDJFilter voiceFilters[tevra::kNumVoices];
  // Distortion, chorus or phaser, delay and reverb, the output gain and the limiter.
  EffectsChain effects;

  // Switches of the output stage and the voice filters, as the dispatch last
  // applied them: from the parameter, or from its lane while one plays back.
  std::atomic<float> outputGainTarget{1.0f};  // linear
  std::atomic<float> modulationSelect{0.0f};  // "FX Modulation Select"
  std::atomic<float> limiterSwitch{1.0f};     // "Limiter On"
  std::atomic<bool> voiceFiltersOn{true};     // "Filter On" is 1
  // The six delay settings in DelaySetting order; the delay takes them together.
  std::array<std::atomic<float>, quorvex::params::DelaySetting::kCount> delaySettings{};

  // Automation playback: last value pushed per lane and last playhead phase.
  std::array<float, tevra::kNumAutomationLanes> lastPushedValues{};
  float lastPhase = 0.0f;

 private:
  template <size_t N>
  static std::array<int, N> makeFilled(int value) {
    std::array<int, N> a{};
    a.fill(value);
    return a;
  }

  void startPolyNote(int note, int velocity, int channel);
  void releaseVoicesPlaying(int note);
  void renderVoiceBlock();
  // Modulation stages of the render (audio/PluginProcessorModulation.cpp).
  void mixLfoDepths();
  void runArpeggiatorStep();
  void advanceModulation();
  void voiceModulation(int voice, tevra::VoiceModulation& out) const;
  void runAutomationStage(int numSamples, bool hasPosition, bool playing, double timeInSamples);
  void updateTempo(float bpm);
  void resolveRenderParameters();
  float plainValue(const juce::RangedAudioParameter* parameter, float fallback) const;
  bool mpeKeysOn() const;

  // Voice access kept in one place (audio/PluginProcessorVoices.cpp).
  int voiceNote(int voice) const;
  bool voiceIsIdle(int voice) const;
  void voiceNoteOn(int voice, int note, int velocity);
  void voiceNoteOff(int voice, bool allowRelease);
  void voiceRequestNoteOff(int voice, bool allowRelease);
  void setVoicePitchBend(int voice, float semitones);
  void prepareVoices(double sampleRate, int samplesPerBlock);
  // The voice's LFO cutoff plus MPE filter value for its filter; the LFO and
  // MPE work supplies it. Until then nothing modulates the filters.
  float voiceFilterModulation(int voice) const noexcept;
  // What of the output stage runs in this block, from the dispatched values.
  EffectsChain::Controls effectControls() const noexcept;

  // Parameters the render reads or sets, resolved once off the audio thread.
  struct RenderParameters {
    juce::RangedAudioParameter* mpeKeys = nullptr;
    juce::RangedAudioParameter* pitchBend = nullptr;
    juce::RangedAudioParameter* modWheel = nullptr;
    juce::RangedAudioParameter* standaloneBpm = nullptr;
    juce::RangedAudioParameter* phaseFeedback = nullptr;
    std::array<juce::RangedAudioParameter*, tevra::kNumAutomationLanes> twins{};
    bool resolved = false;
  } renderParams;

  // MIDI scratch buffers, sized in prepareToPlay so the render never grows them.
  juce::MidiBuffer mergedMidi;
  juce::MidiBuffer collectorMidi;
  float lastTempo = -1.0f;
  Arpeggiator::HostTiming arpTiming;  // this host block's transport
  tevra::MessageThreadHandOff messageHandOff{[this](int index) { setCurrentProgram(index); }};

  // What other threads ask of the note memories, taken at the next block.
  // holdRequests packs: bit 0 a request is pending, bit 1 the last value
  // asked for, bits 2 and up how many requests asked for "on".
  std::atomic<bool> noteMemoryClearRequest{false};
  std::atomic<uint32_t> holdRequests{0};

 public:
  // ==== end render and MIDI ====

  juce::StringArray lfoLayoutParameterIds;
  // The six XY destination amounts in destination order, from the table.
  juce::StringArray lfoAmountParameterIds;

 private:
  ParameterLookup parameterLookup;

  // Dispatch helpers.
  void dispatchModeChecks(int index, float value);
  void dispatchMpeKeys(float value);
  void dispatchEngine(float value);
  bool loadUserPresetOnEditor(int programIndex);
  void finishRestoreOnEditor();
  void callEditorBeforeLoadPreset();
  void callEditorOnPresetChanged();
  void publishUserData();
  void nameBanksFromFields();
  void restoreFactoryPatchNames(int bank = -1);

  // Writers into the audio path.
  void applyToVoices(tevra::VoiceParamId id, float value);
  void setVoicesVelocityVolume(float amount);
  void setVoicesVelocityLpg(float amount);
  void requestVoicesMpeGainReset();
  void releaseVoicesExceptNewest();
  void releaseChordVoices();
  void runAllNotesOff();
  void setRenderPolyMode(bool poly);
  void setRenderArpOn(bool on);
  void setArpMode(int mode);
  void setArpRateFactor(float factor);
  void setArpOctaves(int octaves);
  void setArpSkip(uint8_t skip);
  void setPitchBendValue(float value);
  void setPitchBendRanges(int up, int down);
  void runProcessPitchBend();
  void runHoldNoteChange(bool on);
  void setOutputGainTarget(float gain);
  void setLimiterSwitch(float value);
  void setMpeRoutingDepth(int source, int destination, float depth);
  void requestMpeReset();
  void setLfoFrequency(int lfo, float hz);
  void setLfoShape(int lfo, int shapeCode);
  void setLfoRetrigger(int lfo, int mode);
  void setLfoSync(int lfo, bool on);
  void setLfoSyncFraction(int lfo, int index);
  void setLfoPhase(int lfo, float phase);
  void setLfoFadeIn(int lfo, float seconds);
  void setLfoDestinationAmount(int destination, float amount);
  void setVoiceFiltersOn(bool on);
  void setFilterCutoff(float cutoff);
  void setFilterResonance(float resonance);
  void setDistortion(int field, float value);
  void setDistortionModel(int model);
  void setModulationSelect(float select);
  void setModulationMix(float mix);
  void setChorus(int field, float value);
  void setPhaser(int field, float value);
  void setDelay(int setting, float value);
  void setReverbTime(float time);
  void setReverbDamping(float damping);
  void setReverbMix(float mix);
  void setReverbDiffusion(float diffusion);

  // The dispatch's own memory between calls (it may run on two threads).
  // "Global Polyphony", "Arpeggiator" and "Arp Mode" as last handed in.
  static constexpr float defaultOf(int row) { return quorvex::params::kFixedParameters[row].defaultValue; }
  std::atomic<float> dispatchedPolyphony{defaultOf(quorvex::params::row::GlobalPolyphony)};
  std::atomic<float> dispatchedArpeggiator{defaultOf(quorvex::params::row::Arpeggiator)};
  std::atomic<float> dispatchedArpMode{defaultOf(quorvex::params::row::ArpMode)};
  std::atomic<bool> dispatchPolyFlag{true};
  std::atomic<bool> dispatchArpFlag{false};
  std::atomic<int> lastArpMode{0};

  std::atomic<bool> pendingRestoreHooks{false};  // a restore off the message thread wants the editor's hooks

  void takeRestoreMpeSnapshot();
  void postToMessageThread();

  JUCE_DECLARE_WEAK_REFERENCEABLE(PluginProcessor)

  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
