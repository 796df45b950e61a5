#include "PluginProcessor.h"

// ---------------------------------------------------------------------------
// MIDI dispatch and voice allocation

void PluginProcessor::handleSingleMidiMessage(const juce::MidiMessage& message) {
  const auto* raw = message.getRawData();
  const int size = message.getRawDataSize();
  if (raw == nullptr || size < 1) return;
  const int status = raw[0];
  if (status >= 0xf0) return;
  const int type = status & 0xf0;
  const int channel = (status & 0x0f) + 1;
  const int data1 = size > 1 ? raw[1] : 0;
  const int data2 = size > 2 ? raw[2] : 0;

  if (type == 0x90 && data2 > 0) {
    const int note = data1;
    const int velocity = data2;
    if (note >= 0 && note < 128) {
      // The display's copy follows here, the only place the channel changes,
      // instead of all 128 every block.
      noteChannels[static_cast<size_t>(note)] = channel;
      keyboardDisplay.noteChannels[static_cast<size_t>(note)].store(channel, std::memory_order_relaxed);
    }

    if (noteHoldOn.load()) {
      if (transportStopped) updateHoldState(false);
      if (heldNotes.checkIfNoteIsContained(note)) {
        // Pressing a held note again lets it go.
        heldNotes.removeNote(note);
        releaseVoicesPlaying(note);
        releasedHeldNotes.removeNote(note);
        return;
      }
      heldNotes.addNote(note, velocity);
      releasedHeldNotes.removeNote(note);
    } else {
      heldNotes.addNote(note, velocity);
    }

    if (mpeKeysOn()) mpeManager.startMPENote(channel);

    // The arpeggiator owns the notes: it only needs to know when to start.
    if (arpOn.load()) {
      arpeggiator.armFirstStep(heldNotes);
      return;
    }
    if (polyMode.load())
      startPolyNote(note, velocity, channel);
    else
      monophonicNoteOn(note, velocity, channel);
    return;
  }

  if (type == 0x80 || type == 0x90) {
    const int note = data1;
    const int velocity = type == 0x80 ? data2 : 0;
    if (noteHoldOn.load()) {
      if (heldNotes.checkIfNoteIsContained(note))
        releasedHeldNotes.addNote(note, velocity);
      else
        releasedHeldNotes.removeNote(note);
      return;
    }
    heldNotes.removeNote(note);
    if (arpOn.load()) return;

    if (!polyMode.load()) {
      // Fall back to the last note still held, compared with the note of the
      // voice that actually plays in mono mode.
      const int last = heldNotes.getLastActiveNote();
      const int playing = activeVoices.size() > 0 ? activeVoices.last() : 0;
      if (last != -1 && playing >= 0 && playing < tevra::kNumVoices && last != voiceNote(playing))
        monophonicNoteOn(last, heldNotes.getNoteVelocity(last), channel);
    }
    releaseVoicesPlaying(note);
    return;
  }

  if (type == 0xe0) {
    const int value14 = data2 * 128 + data1;
    if (mpeKeysOn()) {
      mpeManager.setMPEPitchBend(channel, value14);
      return;
    }
    if (auto* bend = renderParams.pitchBend) {
      const float x = static_cast<float>(value14) / 16384.0f;
      bend->setValue(x);
      bend->sendValueChangedMessageToListeners(x);
    }
    return;
  }

  if (type == 0xd0) {
    if (mpeKeysOn()) mpeManager.setMPEPressure(channel, data1);
    return;
  }

  if (type == 0xb0) {
    if (data1 == 1) {
      updateModWheelParameter(data2);
    } else if (data1 == 74 && mpeKeysOn()) {
      mpeManager.setMPETimbre(channel, data2);
    }
    return;
  }

  if (type == 0xc0) {
    const int count = getNumPrograms();
    if (count > 0) messageHandOff.requestProgramChange(juce::jmin(count - 1, data1));
    return;
  }
}

void PluginProcessor::releaseVoicesPlaying(int note) {
  for (int v = 0; v < tevra::kNumVoices; ++v)
    if (voiceNote(v) == note) voiceNoteOff(v, true);
}

void PluginProcessor::startPolyNote(int note, int velocity, int channel) {
  int voice = -1;
  for (int v = 0; v < tevra::kNumVoices && voice < 0; ++v)
    if (voiceNote(v) == note) voice = v;
  for (int v = 0; v < tevra::kNumVoices && voice < 0; ++v)
    if (voiceIsIdle(v)) voice = v;
  if (voice < 0) voice = activeVoices.first();
  // Nothing idle and nothing listed cannot come from the flows above; voice 0
  // keeps the allocation from ever indexing with -1.
  if (voice < 0 || voice >= tevra::kNumVoices) voice = 0;

  activeVoices.remove(voice);
  activeVoices.append(voice);
  voiceChannels[static_cast<size_t>(voice)] = channel;
  modulationManager.retrigger(voice);
  voiceNoteOn(voice, note, velocity);
}

void PluginProcessor::monophonicNoteOn(int note, int velocity, int channel) {
  int voice = activeVoices.size() > 0 ? activeVoices.last() : -1;
  if (voice < 0 || voice >= tevra::kNumVoices) {
    voice = 0;
    activeVoices.append(voice);
  }
  modulationManager.retrigger(voice);
  voiceChannels[static_cast<size_t>(voice)] = channel;
  voiceNoteOn(voice, note, velocity);
}

void PluginProcessor::processPitchBend() {
  const float bend = pitchBendValue.load();
  const float range = static_cast<float>(bend >= 0.0f ? pitchBendRangeUp.load() : pitchBendRangeDown.load());
  const float semitones = bend * (1.0f / 8192.0f) * range;
  for (int v = 0; v < tevra::kNumVoices; ++v) setVoicePitchBend(v, semitones);
}

void PluginProcessor::updateModWheelParameter(int value) {
  if (auto* wheel = renderParams.modWheel) {
    const float x = static_cast<float>(value) / 127.0f;
    wheel->setValue(x);
    wheel->sendValueChangedMessageToListeners(x);
  }
}

// ---------------------------------------------------------------------------
// Note hold

void PluginProcessor::requestHoldNoteChange(bool on) noexcept {
  // One word, so a request is never seen half written. The count of "on"
  // requests lets a burst that turned hold on and off again within one block
  // still release what it should.
  constexpr uint32_t kMaxOns = 0x3fffffffu;
  uint32_t previous = holdRequests.load();
  uint32_t next = 0;
  do {
    uint32_t ons = previous >> 2;
    if (on && ons < kMaxOns) ++ons;
    next = 1u | (on ? 2u : 0u) | (ons << 2);
  } while (!holdRequests.compare_exchange_weak(previous, next));
}

void PluginProcessor::applyNoteMemoryRequests() noexcept {
  if (noteMemoryClearRequest.exchange(false)) {
    heldNotes.clear();
    releasedHeldNotes.clear();
  }
  const uint32_t requests = holdRequests.exchange(0);
  if ((requests & 1u) == 0) return;
  const bool last = (requests & 2u) != 0;
  // No MIDI arrives between requests of one block, so a run of them acts as
  // an "on" (if any but the last asked for it) followed by the last one.
  if ((requests >> 2) > (last ? 1u : 0u)) processHoldNoteValueChange(true);
  processHoldNoteValueChange(last);
}

// Audio thread. Switching hold off releases the notes whose keys went up
// while it was on; keys still down keep sounding.
void PluginProcessor::processHoldNoteValueChange(bool on) {
  if (!noteHoldOn.load()) {
    noteHoldOn = on;
    return;
  }
  const bool arp = arpOn.load();
  const int released = releasedHeldNotes.countActiveNotes();
  for (int i = 0; i < released; ++i) {
    const int note = releasedHeldNotes.getLastActiveNote();
    heldNotes.removeNote(note);
    releasedHeldNotes.removeNote(note);
    // The arpeggiator releases every voice below and goes on with what is held.
    if (!arp) releaseVoicesPlaying(note);
  }
  if (arp)
    for (int v = 0; v < tevra::kNumVoices; ++v) voiceNoteOff(v, true);
  noteHoldOn = on;
}

void PluginProcessor::updateHoldState(bool stopped) {
  if (stopped == transportStopped) return;
  transportStopped = stopped;

  if (stopped) {
    if (!noteHoldOn.load()) return;
    if (arpOn.load()) arpOn.exchange(false);
    for (int v = 0; v < tevra::kNumVoices; ++v) voiceNoteOff(v, true);
    return;
  }

  // As the dispatch last set it: a lane playing "Arpeggiator" holds too.
  arpOn.exchange(dispatchArpFlag.load());
  if (arpOn.load() || !noteHoldOn.load() || heldNotes.noActiveNotes()) return;
  for (int slot = 0; slot < NoteMemory::kNumSlots; ++slot) {
    const int note = heldNotes.noteAt(slot);
    if (note == -1) continue;
    const int velocity = heldNotes.velocityAt(slot);
    const int channel = note >= 0 && note < 128 ? noteChannels[static_cast<size_t>(note)] : -1;
    if (polyMode.load())
      startPolyNote(note, velocity, channel);
    else
      monophonicNoteOn(note, velocity, channel);
  }
}
