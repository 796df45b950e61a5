#pragma once

// Parameter IDs of the four LFOs and the six modulation destinations, addressable
// by index. LFO index 0..3 is "LFO 1".."LFO 4"; destination index 0..5 is
// Freq, Timbre, Morph, Harmonics, Cutoff, Pan in every list.

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

class LFOConfig {
 public:
  static constexpr int kNumLfos = 4;
  static constexpr int kNumDestinations = 6;

  struct ModulationParameter {
    juce::String targetParameterId;
    juce::String label;
    juce::String amountParameterId;
    bool isEngineTarget;
  };

  static const std::array<juce::String, kNumLfos>& getLFOShapeNames();
  static const std::array<juce::String, kNumLfos>& getLFOFreqNames();
  static const std::array<juce::String, kNumLfos>& getLFOEnabledNames();
  static const std::array<juce::String, kNumLfos>& getLFOSyncFracNames();
  static const std::array<juce::String, kNumLfos>& getLFOSyncEnableNames();
  static const std::vector<juce::String>& getLFOSyncNames();
  static const std::vector<juce::String>& getLFOFadeNames();
  static const std::vector<juce::String>& getLFOPhaseNames();
  static const std::vector<juce::String>& getLFORetrigNames();

  static const std::vector<juce::String>& getXParamNames();
  static const std::vector<juce::String>& getYParamNames();
  static const std::array<juce::String, kNumDestinations>& getModulatedParams();
  static const std::vector<ModulationParameter>& getParams();

  LFOConfig() = delete;
};
