#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "audio/RenderMembers.h"

class PluginProcessor : public juce::AudioProcessor {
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

  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return juce::String::fromUTF8("\xe2\x80\x94"); }
  void changeProgramName(int, const juce::String&) override {}

  void getStateInformation(juce::MemoryBlock& destData) override;
  void setStateInformation(const void* data, int sizeInBytes) override;

 // ==== render and MIDI: members and methods owned by the audio path (audio/) ====
  // Declared here, defined in audio/PluginProcessorRender.cpp and friends.
 public:
  // Note reset shared by preparation, the render and the parameter dispatch.
  void allNotesOff();
  // The one entry of every MIDI message into the sound (audio thread).
  void handleSingleMidiMessage(const juce::MidiMessage& message);
  void monophonicNoteOn(int note, int velocity, int channel);
  // Recomputes the voices' bend from pitchBendValue and the two ranges.
  void processPitchBend();
  void updateModWheelParameter(int value);
  void processHoldNoteValueChange(bool on);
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
  NoteMemory heldNotes;
  NoteMemory releasedHeldNotes;
  bool transportStopped = false;
  bool wasPlaying = true;
  int heldNoteCount = 0;

  // MIDI from the user interface; drained by the render.
  juce::MidiKeyboardState keyboardState;
  juce::MidiMessageCollector midiCollector;

  // 12-sample block driver: mixLeft, mixRight, mixReadPosition,
  // lastBlockSize, blockSizeChanged.
  tevra::RenderDriver renderDriver;
  std::array<tevra::VoiceDisplayState, tevra::kNumVoices> voiceDisplayStates{};
#if QUORVEX_RENDER_HAS_VOICES
  tevra::OscVoice voices[tevra::kNumVoices];
#endif
  // Per voice a left and a right block output (24 floats each, 12 used).
  float voiceOutputs[tevra::kNumVoices][2][2 * tevra::RenderDriver::kBlockSize] = {};

  // Automation playback: last value pushed per lane and last playhead phase.
  std::array<float, tevra::kNumAutomationLanes> lastPushedValues{};
  float lastPhase = 0.0f;

 private:
  template <int N>
  static std::array<int, N> makeFilled(int value) {
    std::array<int, N> a{};
    a.fill(value);
    return a;
  }

  void startPolyNote(int note, int velocity, int channel);
  void releaseVoicesPlaying(int note, bool offAudioThread = false);
  void renderVoiceBlock();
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

  // Parameters the render reads or sets, resolved once off the audio thread.
  struct RenderParameters {
    juce::RangedAudioParameter* mpeKeys = nullptr;
    juce::RangedAudioParameter* pitchBend = nullptr;
    juce::RangedAudioParameter* modWheel = nullptr;
    juce::RangedAudioParameter* standaloneBpm = nullptr;
    juce::RangedAudioParameter* arpeggiator = nullptr;
    juce::RangedAudioParameter* filterOn = nullptr;
    juce::RangedAudioParameter* phaseFeedback = nullptr;
    std::array<juce::RangedAudioParameter*, tevra::kNumAutomationLanes> twins{};
    bool resolved = false;
  } renderParams;

  // MIDI scratch buffers, sized in prepareToPlay so the render never grows them.
  juce::MidiBuffer mergedMidi;
  juce::MidiBuffer collectorMidi;
  float lastTempo = -1.0f;
  tevra::MessageThreadHandOff messageHandOff{[this](int index) { setCurrentProgram(index); }};

 public:
  // ==== end render and MIDI ====

 private:
  JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginProcessor)
};
