#include "processor/PluginProcessor.h"

void PluginProcessor::prepareToPlay(double, int) {}

void PluginProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) {
  juce::ScopedNoDenormals noDenormals;
  buffer.clear();
}
