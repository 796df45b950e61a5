/*
 * Provides a test engine behind osc::Engine for voice tests. ProbeEngine logs the name of each
 * call it gets, in order. It keeps the last render parameters, the trigger flags of every
 * non-empty render, and the user data pointer. Each render fills out with a sine at the given
 * pitch, a constant, or pseudo-random noise, and writes the negated value to aux. Tests read its
 * public fields directly after driving the voice.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engines/Engine.h"
#include "engines/EngineSlots.h"
#include "engines/dsplib/Pitch.h"

namespace voicetest {

// Test-only engine: logs the calls it gets and renders a sine at the pitch it
// is given (or a constant, or loud noise), so the voice around it can be
// checked without the real engines.
class ProbeEngine : public osc::Engine {
 public:
  enum class Signal { Sine, Constant, Noise };

  explicit ProbeEngine(Signal s = Signal::Sine, float level = 1.0f) : signal(s), amplitude(level) {}

  // Copies the gains and the envelope flag from the slot's entry in kEngineSlots; slot must be a
  // valid index into that table.
  void UseSlotSettings(int slot) {
    main_output_gain = osc::kEngineSlots[slot].main_gain;
    aux_output_gain = osc::kEngineSlots[slot].aux_gain;
    output_is_enveloped = osc::kEngineSlots[slot].enveloped;
  }

  void Init(dsplib::BufferAllocator*) override { log.push_back("Init"); }
  void Reset() override {
    log.push_back("Reset");
    phase = 0.0;
  }
  void LoadUserData(const uint8_t* data) override {
    log.push_back("LoadUserData");
    userData = data;
    // firstByte is -1 for null data, and it stays at its initial -2 if LoadUserData was never
    // called.
    firstByte = data != nullptr ? data[0] : -1;
  }
  void SetSampleRate(float rate) override {
    log.push_back("SetSampleRate");
    sample_rate = rate;
  }
  void Render(const osc::EngineParameters& p, float* out, float* aux, size_t size,
              bool*) override {
    // A zero-size render is logged as "Render0" and adds no entry to triggers, so triggers counts
    // only renders that produced samples.
    log.push_back(size == 0 ? "Render0" : "Render");
    last = p;
    if (size > 0) triggers.push_back(p.trigger_flags);
    const double increment = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
    for (size_t i = 0; i < size; ++i) {
      float v = amplitude;
      if (signal == Signal::Sine) {
        v = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * phase));
        phase += increment;
        // Subtracting one keeps phase in [0, 1) as long as the increment per sample is below one
        // cycle.
        if (phase >= 1.0) phase -= 1.0;
      } else if (signal == Signal::Noise) {
        // This is a linear congruential step; the uint32_t arithmetic wraps modulo 2^32.
        noise = noise * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 span [0, 2), so after subtracting 1 the noise lies in
        // [-1, 1) times amplitude.
        v = amplitude * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
      }
      out[i] = v;
      aux[i] = -v;
    }
  }

  Signal signal;
  float amplitude;
  double phase = 0.0;
  uint32_t noise = 12345u;
  std::vector<std::string> log;
  std::vector<int> triggers;
  osc::EngineParameters last;
  const uint8_t* userData = nullptr;
  int firstByte = -2;
};

}  // namespace voicetest
