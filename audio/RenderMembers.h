#pragma once

// Types of the render and MIDI members that PluginProcessor holds.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "ActiveVoiceList.h"
#include "Arpeggiator.h"
#include "EffectsChain.h"
#include "JuceDJFilter.h"
#include "MPEManager.h"
#include "ModulationManager.h"
#include "NoteMemory.h"
#include "RenderDriver.h"
#include "VoiceDisplayState.h"

namespace tevra {

constexpr int kNumVoices = 8;
static_assert(modulation::kNumVoices == kNumVoices, "every voice has its LFOs");
constexpr int kNumAutomationLanes = 155;

class OscVoice;

// The eight voices, in one heap block made and freed with the processor
// (never on the audio thread), so that the processor's header, and with it
// the editor, needs no engine header. A template only so that indexing and
// iterating compile where the voice is complete; PluginProcessorVoices.cpp
// makes the block.
template <typename Voice>
class VoiceArray {
 public:
  VoiceArray();
  ~VoiceArray();
  VoiceArray(const VoiceArray&) = delete;
  VoiceArray& operator=(const VoiceArray&) = delete;

  template <typename Index>
  Voice& operator[](Index v) noexcept {
    return block[v];
  }
  template <typename Index>
  const Voice& operator[](Index v) const noexcept {
    return block[v];
  }
  Voice* begin() noexcept { return block; }
  Voice* end() noexcept { return block + kNumVoices; }
  const Voice* begin() const noexcept { return block; }
  const Voice* end() const noexcept { return block + kNumVoices; }

 private:
  Voice* const block;
};

// Hands work from the audio thread to the message thread without allocating
// or locking there: the render stores a request in an atomic and a slow
// message-thread timer picks it up.
class MessageThreadHandOff : private juce::Timer {
 public:
  explicit MessageThreadHandOff(std::function<void(int)> onProgramChange)
      : programChange(std::move(onProgramChange)) {}
  ~MessageThreadHandOff() override { stopTimer(); }

  void start() {
    if (!isTimerRunning()) startTimer(50);
  }
  void requestProgramChange(int index) { pendingProgram.store(index); }
  int takePendingProgram() { return pendingProgram.exchange(-1); }

 private:
  void timerCallback() override {
    const int index = takePendingProgram();
    if (index >= 0 && programChange) programChange(index);
  }

  std::function<void(int)> programChange;
  std::atomic<int> pendingProgram{-1};
};

}  // namespace tevra
