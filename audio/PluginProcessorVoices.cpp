#include "processor/PluginProcessor.h"

// Every access of the render and MIDI code to the voices goes through these
// few functions.

#if QUORVEX_RENDER_HAS_VOICES

int PluginProcessor::voiceNote(int voice) const { return voices[voice].getNote(); }

bool PluginProcessor::voiceIsIdle(int voice) const { return voices[voice].isIdle(); }

void PluginProcessor::voiceNoteOn(int voice, int note, int velocity) {
  voices[voice].noteOn(note, velocity);
}

void PluginProcessor::voiceNoteOff(int voice, bool allowRelease) {
  voices[voice].noteOff(allowRelease);
}

void PluginProcessor::setVoicePitchBend(int voice, float semitones) {
  voices[voice].pitchBend = semitones;
}

void PluginProcessor::prepareVoices(double sampleRate, int samplesPerBlock) {
  const bool mpe = mpeKeysOn();
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    auto& voice = voices[v];
    voice.prepareToPlay(static_cast<float>(sampleRate), samplesPerBlock);
    voice.bindActiveVoiceList(&activeVoices, v);
    voice.setDisplayState(&voiceDisplayStates[static_cast<size_t>(v)]);
    if (mpe) voice.velocityVolumeAmount = 0.0f;
    voice.clearOutputBuffers();
  }
}

void PluginProcessor::renderVoiceBlock() {
  renderDriver.clearMix();
  const bool filterOn = plainValue(renderParams.filterOn, 1.0f) == 1.0f;
  juce::ignoreUnused(filterOn);  // the voice filters come with the effects
  tevra::VoiceModulation modulation;  // LFO and MPE values arrive with their parts
  for (int v = 0; v < tevra::kNumVoices; ++v) {
    auto& voice = voices[v];
    if (voice.isIdle()) continue;
    voice.renderBlock(modulation);
    const float* left = voice.getOutput(0);
    const float* right = voice.getOutput(1);
    for (int i = 0; i < tevra::RenderDriver::kBlockSize; ++i) {
      renderDriver.mixLeft[i] += left[i];
      renderDriver.mixRight[i] += right[i];
    }
  }
}

#else

// Until the voices are in, notes are tracked but nothing sounds.
int PluginProcessor::voiceNote(int) const { return -1; }
bool PluginProcessor::voiceIsIdle(int) const { return true; }
void PluginProcessor::voiceNoteOn(int, int, int) {}
void PluginProcessor::voiceNoteOff(int, bool) {}
void PluginProcessor::setVoicePitchBend(int, float) {}
void PluginProcessor::prepareVoices(double, int) {}
void PluginProcessor::renderVoiceBlock() { renderDriver.clearMix(); }

#endif
