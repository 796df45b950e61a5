#include "processor/PluginProcessor.h"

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
  renderDriver.clearMix();
  const bool filtering = voiceFiltersOn.load(std::memory_order_relaxed);
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    tevra::VoiceModulation modulation;
    voiceModulation(v, modulation);
    float* left = voiceOutputs[static_cast<size_t>(v)][0];
    float* right = voiceOutputs[static_cast<size_t>(v)][1];
    auto& filter = voiceFilters[v];
    if (!voices[v].renderBlock(modulation, left, right)) {
      // An idle voice's filter only glides on.
      filter.skip(tevra::RenderDriver::kBlockSize);
      continue;
    }
    if (filtering) {
      float* channels[2] = {left, right};
      juce::dsp::AudioBlock<float> block(channels, 2, static_cast<size_t>(tevra::RenderDriver::kBlockSize));
      filter.setModulation(voiceFilterModulation(v));
      // While the gate is up the position jumps instead of gliding.
      filter.process(block, voices[v].isGateHigh());
    }
    juce::FloatVectorOperations::add(renderDriver.mixLeft, left, tevra::RenderDriver::kBlockSize);
    juce::FloatVectorOperations::add(renderDriver.mixRight, right, tevra::RenderDriver::kBlockSize);
  }
}

