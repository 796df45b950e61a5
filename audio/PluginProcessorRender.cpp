#include "PluginProcessor.h"

#include "AutomationPlayback.h"

#include <cstring>
#include <utility>

namespace {

void setAndNotify(juce::RangedAudioParameter& parameter, float plain) {
  const float x = juce::jlimit(0.0f, 1.0f, parameter.convertTo0to1(plain));
  parameter.setValue(x);
  parameter.sendValueChangedMessageToListeners(x);
}

// Steps 1 to 4 and 6 of the automation stage on the processor's store. The
// store's lane lock is only tried: while the message thread rewrites lanes
// the render leaves them alone for one block instead of waiting. The loop
// length and position belong to the lock as well, so the transport sync and
// the playhead phase wait with the lanes; a transport change is then seen one
// block later. Returns false when the lanes were busy (phase not updated).
template <class Twins>
bool runAutomation(PluginProcessor& p, int numSamples, bool playing, double timeInSamples, const Twins& twins,
                   std::array<float, tevra::kNumAutomationLanes>& lastPushed, float& phase) {
  auto& m = p.automationManager;
  constexpr int numLanes = tevra::kNumAutomationLanes;
  juce::SpinLock::ScopedTryLockType laneGuard(m.laneLock);
  if (!laneGuard.isLocked()) return false;
  m.applyPendingLengthLocked();
  tevra::automation::processLanes(m, numLanes, numSamples);
  for (int k = 0; k < numLanes; ++k) {
    auto& lane = m.lanes[static_cast<size_t>(k)];
    // The value first: an unchanged one skips the read of the ID's text.
    if (lane.outputValue == lastPushed[static_cast<size_t>(k)] || lane.parameterID.isEmpty()) continue;
    if (auto* twin = twins[static_cast<size_t>(k)]) setAndNotify(*twin, lane.outputValue);
    // Lane k belongs to the parameter at index k, so the dispatch takes the
    // index. A lane on "Global Automation Len" lands here too: the length
    // change is left pending (the lock is ours) and applied next block.
    p.dispatchParameter(k, quorvex::params::clampToRow(k, lane.outputValue));
    lastPushed[static_cast<size_t>(k)] = lane.outputValue;
  }
  tevra::automation::syncTransport(m, playing, timeInSamples);
  phase = tevra::automation::loopPhase(m.currentStep, m.lengthInBars);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Preparation

void PluginProcessor::resolveRenderParameters() {
  namespace params = quorvex::params;
  const auto& all = getParameters();
  auto at = [&all](int index) -> juce::RangedAudioParameter* {
    return index >= 0 && index < all.size() ? dynamic_cast<juce::RangedAudioParameter*>(all[index]) : nullptr;
  };
  renderParams.mpeKeys = at(params::row::MpeKeys);
  renderParams.pitchBend = at(params::row::KeybPitchBend);
  renderParams.modWheel = at(params::row::KeybModWheel);
  renderParams.standaloneBpm = at(params::row::GlobalStandaloneBpm);
  renderParams.phaseFeedback = at(params::row::AutomationPhaseFeedback);
  // Lane k belongs to the parameter at index k; only the fixed ones have twins.
  for (int k = 0; k < tevra::kNumAutomationLanes; ++k)
    renderParams.twins[static_cast<size_t>(k)] =
        k < params::kNumFixedParameters ? at(params::kTwinIndex[static_cast<size_t>(k)]) : nullptr;
  renderParams.resolved = true;
}

float PluginProcessor::plainValue(const juce::RangedAudioParameter* parameter, float fallback) const {
  return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : fallback;
}

bool PluginProcessor::mpeKeysOn() const { return plainValue(renderParams.mpeKeys, 0.0f) > 0.5f; }

void PluginProcessor::prepareToPlay(double sampleRate, int samplesPerBlock) {
  midiCollector.reset(sampleRate);
  renderDriver.prepare();
  resolveRenderParameters();

  // Room for dense host MIDI without growing on the audio thread.
  const int midiBytes = juce::jmax(16384, samplesPerBlock * 32);
  mergedMidi.ensureSize(static_cast<size_t>(midiBytes));
  collectorMidi.ensureSize(static_cast<size_t>(midiBytes));

  prepareVoices(sampleRate, samplesPerBlock);
  arpeggiator.setSampleRate(static_cast<float>(sampleRate));
  modulationManager.prepare(sampleRate);

  // Every effect, the limiter and the output gain (which restarts at 1).
  effects.prepare(sampleRate, samplesPerBlock);

  tevra::automation::setSampleRate(automationManager, static_cast<float>(sampleRate));
  mpeManager.prepare(sampleRate);
  syncGainModDepthsFromApvts();

  allNotesOff();
  applyNoteMemoryRequests();  // no render runs now
  renderDriver.clearMix();
  std::memset(voiceOutputs, 0, sizeof(voiceOutputs));
  const juce::dsp::ProcessSpec voiceSetup{sampleRate, static_cast<juce::uint32>(juce::jmax(1, samplesPerBlock)), 2};
  for (auto& filter : voiceFilters) filter.prepare(voiceSetup);
  messageHandOff.start();
}

void PluginProcessor::allNotesOff() {
  keyboardState.reset();
  // May run on a parameter thread: the voices take the release before their
  // next block, and the render empties the note memories before its next.
  for (int v = 0; v < tevra::kNumVoices; ++v) voiceRequestNoteOff(v, true);
  noteMemoryClearRequest.store(true);
  arpeggiator.resetSkipCounter();
}

// ---------------------------------------------------------------------------
// Render

void PluginProcessor::updateTempo(float bpm) {
  if (bpm == lastTempo) return;
  lastTempo = bpm;
  arpeggiator.setTempo(bpm);
  modulationManager.setTempo(bpm);
  tevra::automation::setTempo(automationManager, bpm);
  effects.delay.setTempo(bpm);
}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) {
  juce::ScopedNoDenormals noDenormals;
  // User data swaps in here, at a block boundary, never under a running render;
  // so do the note-memory changes other threads asked for.
  handUserDataToVoices();
  applyNoteMemoryRequests();
  mpeManager.takeReset();
  const int n = juce::jmax(0, buffer.getNumSamples());
  const int channels = buffer.getNumChannels();

  mixLfoDepths();

  juce::Optional<juce::AudioPlayHead::PositionInfo> position;
  if (auto* head = getPlayHead()) position = head->getPosition();
  if (position.hasValue()) {
    const bool playing = position->getIsPlaying();
    if (playing != wasPlaying) {
      wasPlaying = playing;
      if (!playing != transportStopped) updateHoldState(!playing);
    }
  }

  buffer.clear();

  // One time-ordered list: host events first, then the collector's, then the
  // on-screen keyboard's at equal positions.
  mergedMidi.clear();
  // Every host event, whatever its position. Not addEvents with an open
  // range: JUCE adds start and length before it tests the length's sign.
  for (const auto event : midiMessages) mergedMidi.addEvent(event.data, event.numBytes, event.samplePosition);
  if (n > 0) {
    collectorMidi.clear();
    midiCollector.removeNextBlockOfMessages(collectorMidi, n);
    mergedMidi.addEvents(collectorMidi, 0, n, 0);
  }
  keyboardState.processNextMidiBuffer(mergedMidi, 0, juce::jmax(1, n), true);

  heldNoteCount = heldNotes.countActiveNotes();

  // Automation: lanes, push, playhead phase, transport sync. Where no host
  // transport is there to follow, the loop runs on our own clock.
  {
    const bool hostTransport = position.hasValue() && tevra::automation::hasTransport(*position);
    const bool playing = hostTransport ? position->getIsPlaying() : true;
    double time = 0.0;
    if (hostTransport)
      if (auto t = position->getTimeInSamples()) time = static_cast<double>(*t);
    float phase = lastPhase;
    runAutomation(*this, n, playing, time, renderParams.twins, lastPushedValues, phase);
    applyNoteMemoryRequests();  // a lane on "Keyb Note Hold" applies before the notes of this block
    if (phase != lastPhase) {
      if (renderParams.phaseFeedback != nullptr) setAndNotify(*renderParams.phaseFeedback, phase);
      lastPhase = phase;
    }
  }

  // A host tempo that is missing or not a positive number falls back to the
  // standalone tempo.
  float bpm = plainValue(renderParams.standaloneBpm, 120.0f);
  if (position.hasValue())
    if (auto hostBpm = position->getBpm())
      if (*hostBpm > 0.0 && std::isfinite(*hostBpm)) bpm = static_cast<float>(*hostBpm);
  updateTempo(bpm);

  // The arpeggiator follows the host's grid while its transport plays.
  arpTiming = {};
  if (position.hasValue() && position->getIsPlaying())
    if (auto ppq = position->getPpqPosition())
      if (auto hostBpm = position->getBpm())
        if (*hostBpm > 0.0 && std::isfinite(*hostBpm) && std::isfinite(*ppq)) arpTiming = {true, *ppq, *hostBpm};

  const bool buffered = renderDriver.chooseBufferedMode(n);
  float* const* out = buffer.getArrayOfWritePointers();

  auto handle = [this](const juce::MidiMessageMetadata& event) {
    // System messages (sysex above all) change nothing; skipping them here
    // avoids building a message object that would allocate.
    if (event.numBytes <= 0 || event.data[0] >= 0xf0) return;
    handleSingleMidiMessage(event.getMessage());
  };
  auto renderBlock = [this] {
    runArpeggiatorStep();
    mpeManager.process();
    advanceModulation();
    renderVoiceBlock();
  };
  auto cursor = renderDriver.run(out, channels, n, buffered, mergedMidi, handle, renderBlock);

  for (const auto end = mergedMidi.cend(); cursor != end; ++cursor) handle(*cursor);

  // All keys went up during the block: the arpeggio stops and starts over.
  if (arpOn.load() && heldNoteCount > 0 && heldNotes.noActiveNotes()) {
    allNotesOff();
    arpeggiator.rewind();
  }

  publishKeyboardDisplay();

  // A mono output skips the effects but still gets the output gain and the
  // limiter: "Global Gain" works and the peaks stay inside full scale there too.
  effects.process(buffer, effectControls());
}

void PluginProcessor::publishKeyboardDisplay() noexcept {
  auto& d = keyboardDisplay;
  constexpr auto relaxed = std::memory_order_relaxed;
  for (int slot = 0; slot < NoteMemory::kNumSlots; ++slot)
    d.heldNotes[static_cast<size_t>(slot)].store(heldNotes.noteAt(slot), relaxed);
  for (int c = 1; c <= tevra::KeyboardDisplayState::kNumChannels; ++c) {
    const auto i = static_cast<size_t>(c - 1);
    d.pitchBend[i].store(mpeManager.sourceValue(c, tevra::mpe::PitchBend), relaxed);
    d.pressure[i].store(mpeManager.sourceValue(c, tevra::mpe::Pressure), relaxed);
    d.timbre[i].store(mpeManager.sourceValue(c, tevra::mpe::Timbre), relaxed);
  }
}

EffectsChain::Controls PluginProcessor::effectControls() const noexcept {
  EffectsChain::Controls c;
  c.distortionMix = effects.distortion.getMix();
  c.modulationSelect = modulationSelect.load(std::memory_order_relaxed);
  c.modulationMix = effects.chorus.getMix();  // the phaser is given the same mix
  c.delayMix = effects.delay.getMix();
  c.reverbMix = effects.reverb.getMix();
  c.outputGain = outputGainTarget.load(std::memory_order_relaxed);
  c.limiterOn = limiterSwitch.load(std::memory_order_relaxed);
  return c;
}
