/*
 * Gives tests and benchmarks references to the processor's private render state, plus forwarders
 * to its private MIDI and hold-note handlers. Construction binds each reference to the matching
 * member of the given processor, so every read or write acts on that processor directly. The
 * object must not outlive it.
 */
#pragma once

// The tests' and benchmarks' one way into the processor's render state, which
// is private to it: the members the checks read or set, under their own names.
// Cheap to make wherever needed: internals(p).voices[0].

#include "audio/OscVoice.h"
#include "processor/PluginProcessor.h"

struct ProcessorInternals {
  // Only binds references and copies nothing, so making one for each use, as internals() does,
  // costs next to nothing.
  explicit ProcessorInternals(PluginProcessor& p) noexcept
      : processor(p),
        polyMode(p.polyMode),
        arpOn(p.arpOn),
        noteHoldOn(p.noteHoldOn),
        pitchBendValue(p.pitchBendValue),
        pitchBendRangeUp(p.pitchBendRangeUp),
        pitchBendRangeDown(p.pitchBendRangeDown),
        noteChannels(p.noteChannels),
        voiceChannels(p.voiceChannels),
        activeVoices(p.activeVoices),
        heldNotes(p.heldNotes),
        releasedHeldNotes(p.releasedHeldNotes),
        modulationManager(p.modulationManager),
        arpeggiator(p.arpeggiator),
        midiCollector(p.midiCollector),
        keyboardDisplay(p.keyboardDisplay),
        renderDriver(p.renderDriver),
        voices(p.voices),
        effects(p.effects) {}

  // Each of these calls straight into the processor's private handler with the same arguments.
  void handleSingleMidiMessage(const juce::MidiMessage& message) { processor.handleSingleMidiMessage(message); }
  void processPitchBend() { processor.processPitchBend(); }
  void processHoldNoteValueChange(bool on) { processor.processHoldNoteValueChange(on); }
  void requestHoldNoteChange(bool on) noexcept { processor.requestHoldNoteChange(on); }

  PluginProcessor& processor;
  // The atomics are exposed as the atomics themselves, so tests go through load and store just as
  // the processor does.
  std::atomic<bool>& polyMode;
  std::atomic<bool>& arpOn;
  std::atomic<bool>& noteHoldOn;
  std::atomic<float>& pitchBendValue;
  std::atomic<int>& pitchBendRangeUp;
  std::atomic<int>& pitchBendRangeDown;
  std::array<int, 128>& noteChannels;
  std::array<int, tevra::kNumVoices>& voiceChannels;
  tevra::ActiveVoiceList& activeVoices;
  NoteMemory& heldNotes;
  NoteMemory& releasedHeldNotes;
  tevra::modulation::ModulationManager& modulationManager;
  Arpeggiator& arpeggiator;
  juce::MidiMessageCollector& midiCollector;
  tevra::KeyboardDisplayState& keyboardDisplay;
  tevra::RenderDriver& renderDriver;
  tevra::VoiceArray<tevra::OscVoice>& voices;
  EffectsChain& effects;
};

// Returns by value. The result still holds references into p, so it is valid only while p lives.
inline ProcessorInternals internals(PluginProcessor& p) noexcept { return ProcessorInternals(p); }
