#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstdint>

// First effect of the chain: five shaping models blended with the dry signal.
// A model change fades the whole output out with the old model and back in
// with the new one, so a switch never clicks.
class DistortionEffect {
 public:
  enum Model : int32_t { Tanh = 0, Pow = 1, Asymmetric = 2, Downsample = 3, Quantise = 4 };
  enum FadeState : int32_t { FadingIn = 0, FadingOut = 1, Steady = 2 };

  // Setters may run on any thread, the audio thread included.
  void setInputGain(float gain) noexcept { inputGain.store(gain, std::memory_order_relaxed); }
  void setMix(float newMix) noexcept { mix.store(newMix, std::memory_order_relaxed); }
  void setStrength(float k) noexcept { strength.store(k, std::memory_order_relaxed); }
  // Out-of-range models keep to the nearest one.
  void setModel(int model) noexcept {
    targetModel.store(model < 0 ? 0 : (model > 4 ? 4 : model), std::memory_order_relaxed);
  }

  // Only the fade length follows the rate; a fade in progress carries on.
  void prepare(double sampleRate) noexcept;

  // The whole buffer in place, including the model crossfade.
  void process(juce::AudioBuffer<float>& buffer) noexcept;

  // The active model over [startSample, startSample + numSamples) in place.
  void processAlgorithm(juce::AudioBuffer<float>& buffer, int numSamples, int startSample) noexcept;

  float getMix() const noexcept { return mix.load(std::memory_order_relaxed); }
  int getFadeLength() const noexcept { return fadeLength; }
  int getActiveModel() const noexcept { return activeModel; }
  FadeState getFadeState() const noexcept { return static_cast<FadeState>(fadeState); }

  // Samples each downsampler value is held for at a strength.
  static int holdLength(float strength) noexcept;

 private:
  void fadeOutAndIn(juce::AudioBuffer<float>& buffer, int numSamples, int32_t target) noexcept;
  void fadeIn(juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
  void downsample(juce::AudioBuffer<float>& buffer, int numSamples, int startSample, float g, float m,
                  float k) noexcept;

  std::atomic<float> inputGain{1.0f};
  std::atomic<float> mix{1.0f};
  std::atomic<float> strength{1.0f};
  std::atomic<int32_t> targetModel{1};

  // Audio thread only.
  int32_t activeModel = 0;
  int32_t fadeLength = 220;
  int32_t fadePosition = 220;
  int32_t blockOffset = 0;
  float fadeTime = 0.005f;
  int32_t fadeState = Steady;
  float asymmetryOffset = static_cast<float>((1.0 - std::tanh(3.0)) / 4.0);
  float heldLeft = 0.0f;
  float heldRight = 0.0f;
  int32_t holdCounter = 0;
};
