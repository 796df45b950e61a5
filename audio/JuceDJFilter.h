#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>

#include "EffectMath.h"
#include "StateVariableSection.h"

// A voice's one-knob DJ filter: positions 0..0.5 sweep a resonant low-pass
// from 20 Hz to 20 kHz, 0.5..1 a resonant high-pass from 20 Hz to 20 kHz,
// with a short crossfade from one to the other just below the centre. The
// position (the knob plus the voice's modulation) glides over 0.1 s except
// while the voice's gate is set, when it jumps.
class JuceDJFilter {
 public:
  JuceDJFilter();

  // Setters for the parameter callback; any thread, the audio thread included.
  void setCutoff(float newPosition) noexcept {
    basePosition.store(effectmath::clampUnit(newPosition), std::memory_order_relaxed);
  }
  void setResonance(float q) noexcept {
    resonance.store(q < 0.1f ? 0.1f : (q > 5.0f ? 5.0f : q), std::memory_order_relaxed);
  }
  // The voice's LFO cutoff plus MPE filter value, before each process().
  void setModulation(float amount) noexcept {
    modulation = !(amount >= -1.0f) ? -1.0f : (amount > 1.0f ? 1.0f : amount);
  }

  // Clears both sections and snaps the position to its target.
  void prepare(const juce::dsp::ProcessSpec& setup);
  // A voice block (2 channels x 12 samples) in place; gate is the voice's.
  void process(juce::dsp::AudioBlock<float>& voiceBlock, bool gate) noexcept;
  // process() in three steps, for the filters of several voices at once:
  // startBlock on each, ProcessTogether on all, endBlock on each.
  void startBlock(bool gate) noexcept;
  // Each voice's two channels of numSamples in place.
  static void ProcessTogether(JuceDJFilter* const* filters, float* const* left, float* const* right, int count,
                              size_t numSamples) noexcept;
  void endBlock(size_t numSamples) noexcept { position.skip(static_cast<int>(numSamples) - 1); }
  // An idle voice's block: the glide goes on, nothing is filtered.
  void skip(int numSamples) noexcept { position.skip(numSamples); }

  // Position 0..1 to Hz, exponential from 20 Hz to 20 kHz.
  static float cutoffForPosition(float u) noexcept {
    return std::exp(kLogMinimum + (kLogMaximum - kLogMinimum) * u);
  }

  float getPosition() const noexcept { return position.getCurrentValue(); }
  float getCrossfade() const noexcept { return crossfade; }
  float getLowPassCutoff() const noexcept { return lowPass.getCutoffFrequency(); }
  float getHighPassCutoff() const noexcept { return highPass.getCutoffFrequency(); }

 private:
  static constexpr float kLogMinimum = 2.9957323f;  // ln 20
  static constexpr float kLogMaximum = 9.9034872f;  // ln 20000
  void setSectionCutoff(tevra::StateVariableSection& section, float hz) noexcept;

  tevra::StateVariableSection lowPass, highPass;
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> position;
  std::atomic<float> basePosition{0.0f};
  float modulation = 0.0f;
  std::atomic<float> resonance{3.0f};
  float crossfade = 0.5f;
  float lowGain = 1.0f, highGain = 0.0f;  // this block's mix of the sections
  float lastPosition = 0.0f;  // the position the cutoffs and the mix were set for
  bool positionValid = false;
  double sampleRate = 44100.0;
  size_t channels = 2;  // the sections' state per channel
};
