#include "PluginProcessor.h"

#include <cstring>

#include "OscVoice.h"

namespace tevra {

// Made and freed with the processor, from its constructor and destructor.
template <typename Voice>
VoiceArray<Voice>::VoiceArray() : block(new Voice[kNumVoices]) {}
template <typename Voice>
VoiceArray<Voice>::~VoiceArray() {
  delete[] block;
}
template class VoiceArray<OscVoice>;

}  // namespace tevra

// Every access of the render and MIDI code to the voices goes through these
// few functions.


int PluginProcessor::voiceNote(int voice) const { return voices[voice].getNote(); }

bool PluginProcessor::voiceIsIdle(int voice) const { return voices[voice].isIdle(); }

void PluginProcessor::voiceNoteOn(int voice, int note, int velocity) {
  voices[voice].noteOn(note, velocity);
}

void PluginProcessor::voiceNoteOff(int voice, bool allowRelease) {
  voices[voice].noteOff(allowRelease);
}

// Off the audio thread a release is handed to the voice, which applies it
// before its next block or note.
void PluginProcessor::voiceRequestNoteOff(int voice, bool allowRelease) {
  voices[voice].requestNoteOff(allowRelease);
}

void PluginProcessor::setVoicePitchBend(int voice, float semitones) {
  voices[voice].setPitchBend(semitones);
}

void PluginProcessor::prepareVoices(double sampleRate, int samplesPerBlock) {
  const bool mpe = mpeKeysOn();
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    auto& voice = voices[v];
    voice.prepareToPlay(static_cast<float>(sampleRate), samplesPerBlock);
    voice.bindActiveVoiceList(&activeVoices, v);
    voice.setDisplayState(&voiceDisplayStates[static_cast<size_t>(v)]);
    if (mpe) voice.setVelocityVolumeAmount(0.0f);
  }
}

// The voice's LFO cutoff value plus its channel's MPE filter value, as its
// last block took them.
float PluginProcessor::voiceFilterModulation(int voice) const noexcept { return voices[voice].getFilterModulation(); }

void PluginProcessor::renderVoiceBlock() {
  const bool filtering = voiceFiltersOn.load(std::memory_order_relaxed);
  // Every voice up to its engine; the engines (those that can, together);
  // every voice up to its gate filter; the gate filters of all voices side by
  // side; the rest of every voice.
  bool active[tevra::kNumVoices];
  tevra::ChannelPostProcessor::GateLane gates[2 * tevra::kNumVoices];
  int gateCount = 0;
  bool together[tevra::kNumVoices] = {};
  tevra::TogetherRender enginesTogether;
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    tevra::VoiceModulation modulation;
    voiceModulation(v, modulation);
    active[v] = voices[v].startBlock(modulation);
    together[v] = active[v] && voices[v].joinTogether(enginesTogether);
  }
  enginesTogether.render();
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    if (!active[v]) continue;
    if (!together[v]) voices[v].renderEngine();
    gateCount += voices[v].afterEngine(gates + gateCount);
  }
  tevra::ChannelPostProcessor::ProcessGates(gates, gateCount, static_cast<size_t>(tevra::RenderDriver::kBlockSize));
  // Every playing voice finished, then the voice filters of all of them side
  // by side, then the mix in voice order.
  JuceDJFilter* filters[tevra::kNumVoices];
  float* filterLeft[tevra::kNumVoices];
  float* filterRight[tevra::kNumVoices];
  int filterCount = 0;
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    float* left = voiceOutputs[static_cast<size_t>(v)][0];
    float* right = voiceOutputs[static_cast<size_t>(v)][1];
    auto& filter = voiceFilters[v];
    if (!active[v]) {
      // An idle voice's filter only glides on.
      filter.skip(tevra::RenderDriver::kBlockSize);
      continue;
    }
    voices[v].finishBlock(left, right);
    if (filtering) {
      filter.setModulation(voiceFilterModulation(v));
      // While the gate is up the position jumps instead of gliding.
      filter.startBlock(voices[v].isGateHigh());
      filters[filterCount] = &filter;
      filterLeft[filterCount] = left;
      filterRight[filterCount] = right;
      ++filterCount;
    }
  }
  constexpr auto kBlock = static_cast<size_t>(tevra::RenderDriver::kBlockSize);
  JuceDJFilter::ProcessTogether(filters, filterLeft, filterRight, filterCount, kBlock);
  for (int k = 0; k < filterCount; ++k) filters[k]->endBlock(kBlock);
  // Inline rather than a library call per voice and channel: twelve samples
  // are too few to pay for the call. The sums start from +0, as the cleared
  // mix did; the mix's second half is never written, so it stays clear.
  float mixLeft[kBlock] = {}, mixRight[kBlock] = {};
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    if (!active[v]) continue;
    const float* const left = voiceOutputs[static_cast<size_t>(v)][0];
    const float* const right = voiceOutputs[static_cast<size_t>(v)][1];
    for (size_t i = 0; i < kBlock; ++i) {
      mixLeft[i] += left[i];
      mixRight[i] += right[i];
    }
  }
  std::memcpy(renderDriver.mixLeft, mixLeft, sizeof(mixLeft));
  std::memcpy(renderDriver.mixRight, mixRight, sizeof(mixRight));
}
