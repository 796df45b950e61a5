#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "DistortionEffect.h"
#include "JuceChorus.h"
#include "JucePhaser.h"
#include "PingPongDelay.h"
#include "PlateReverb.h"
#include "StereoLimiter.h"

// The output stage of a host block: distortion, chorus or phaser, ping-pong
// delay and reverb, each only while its mix is above zero, then the smoothed
// output gain and the limiter. An effect whose mix is zero is not called at
// all, so its state (echoes, tail, fade) waits for it unchanged.
class EffectsChain {
 public:
  // The values that decide, per block, what runs; read from the parameters
  // at the start of the block.
  struct Controls {
    float distortionMix = 0.0f;     // "Dist Mix"
    float modulationSelect = 0.0f;  // "FX Modulation Select": 0 chorus, 1 phaser
    float modulationMix = 0.0f;     // "FX Modulation Mix"
    float delayMix = 0.0f;          // "Delay Mix"
    float reverbMix = 0.0f;         // "Reverb Mix"
    float outputGain = 1.0f;        // linear target, see gainForDecibels
    float limiterOn = 0.0f;         // "Limiter On"
  };

  // "Global Gain" in dB to the linear target; -100 dB or less is silence.
  static float gainForDecibels(float db) noexcept {
    return db > -100.0f ? std::pow(10.0f, 0.05f * db) : 0.0f;
  }

  EffectsChain();
  EffectsChain(const EffectsChain&) = delete;
  EffectsChain& operator=(const EffectsChain&) = delete;

  // Prepares every stage (allocates the delay rings and the chorus and
  // phaser buffers); never while process() runs. The output gain restarts
  // at 1 and ramps over 20 ms to whatever the next block asks.
  void prepare(double sampleRate, int maximumBlockSize);

  // In place, on the audio thread. With one channel the effects are left
  // out, but the output gain and the limiter still apply.
  void process(juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept;

  float getOutputGain() const noexcept { return outputGain.getCurrentValue(); }

  DistortionEffect distortion;
  JuceChorus chorus;
  JucePhaser phaser;
  PingPongDelay delay;
  PlateReverb reverb;
  StereoLimiter limiter;

 private:
  void applyOutputGain(juce::AudioBuffer<float>& buffer, float target) noexcept;

  std::array<uint16_t, PlateReverb::kMemoryWords> reverbMemory{};
  juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain{0.0f};
};
