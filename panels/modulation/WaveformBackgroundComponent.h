#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ShownTimer.h"

#include <array>
#include <atomic>

class PluginProcessor;

// The shape of one LFO as a single line, behind an LFO corner of the
// modulation pad and behind each LFO pad. A type change morphs from the line
// shown to the new shape; the line follows the fade-in of the newest voice's
// LFO, and a darker band travels with its phase while the LFO is enabled.
class WaveformBackgroundComponent : public juce::Component,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public ShownTimer {
 public:
  enum WaveformType { Sine = 0, Triangle, RampUp, RampDown, Pulse, SampleAndHold };
  static constexpr int kPoints = 31;

  struct Parameter {
    juce::String typeID;
    juce::String automationTypeID;
    std::atomic<int> type{0};
    juce::String enabledID;
    std::atomic<bool> enabled{false};
  };

  WaveformBackgroundComponent(PluginProcessor& processor, int lfoIndex);
  ~WaveformBackgroundComponent() override;

  void paint(juce::Graphics&) override;
  // Any thread, the audio thread included: stores the type or the enabled
  // state and nothing else.
  void parameterChanged(const juce::String& parameterID, float newValue) override;
  void timerCallback() override;

  // The line drawn now: its 31 vertical displacements, in units of the amplitude.
  std::array<float, kPoints> shownLine();

  juce::AudioProcessorValueTreeState& tree;
  PluginProcessor& processor;
  Parameter parameter;
  const int lfoIndex;
  const float timerRate = 30.0f;
  const juce::Colour bandColour{0xFFB1B2B3};
  const juce::Colour lineColour{0xFFD6D9D9};
  bool morphing = false;
  // The line as it was shown when the current morph began.
  std::array<float, kPoints> sourceLine{};
  int shownType = 0;
  float morphProgress = 1.0f;
  float lastPhase = -1.0f, lastFadeGain = -1.0f;
  float previousSampleValue = 0.0f, currentSampleValue = 0.0f;
  // How many shape values have been computed; lets tests bound a paint's work.
  juce::uint64 evaluations = 0;

  static float ease(float t);

 private:
  struct LfoView {
    float phase, fadeGain, held, next;
  };
  LfoView readLfo() const;
  void setWaveformType(int newType);
  float getWaveformValue(float phase, int type);
  static float pointPhase(int i) { return static_cast<float>(i) / 30.0f; }
};
