#pragma once

// A bare processor around a parameter tree of the plug-in's state type:
// enough for the managers that need a tree (lanes, user data), without the
// whole plug-in. The processor tests give it a few of the product's IDs; the
// user-data fuzzer gives it none.

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

class StandInProcessor : public juce::AudioProcessor {
 public:
  explicit StandInProcessor(juce::AudioProcessorValueTreeState::ParameterLayout layout = {})
      : tree(*this, nullptr, "QuorvexParameters", std::move(layout)) {}

  const juce::String getName() const override { return "Stand-in"; }
  void prepareToPlay(double, int) override {}
  void releaseResources() override {}
  void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
  using AudioProcessor::processBlock;
  double getTailLengthSeconds() const override { return 0.0; }
  bool acceptsMidi() const override { return false; }
  bool producesMidi() const override { return false; }
  juce::AudioProcessorEditor* createEditor() override { return nullptr; }
  bool hasEditor() const override { return false; }
  int getNumPrograms() override { return 1; }
  int getCurrentProgram() override { return 0; }
  void setCurrentProgram(int) override {}
  const juce::String getProgramName(int) override { return {}; }
  void changeProgramName(int, const juce::String&) override {}
  void getStateInformation(juce::MemoryBlock&) override {}
  void setStateInformation(const void*, int) override {}

  juce::AudioProcessorValueTreeState tree;
};
