/*
 * Steps a voice's low-pass gate once per 12-sample block. advance caches two pitch ratios, raises
 * the level during a ping, then pulls the level toward its target with an attack or a decay
 * coefficient, and derives the filter frequency and the high-frequency bleed from it. bypass parks
 * the state at fixed values.
 */
#include "LowPassGate.h"

#include "dsplib/BaseRate.h"
#include "dsplib/Pitch.h"

namespace tevra {

float PitchRatio(float s) {
  // The negated test also catches NaN, which becomes -128.
  if (!(s >= -128.0f)) s = -128.0f;
  if (s > 127.0f) s = 127.0f;
  return dsplib::PitchRatioFromSemitones(s);
}

void LowPassGate::bypass() {
  vactrolLevel = 0.0f;
  filterFrequency = 0.5f;
  hfBleed = 0.0f;
  rampUp = false;
}

void LowPassGate::advance(float shortDecay, float lpgDecay, float lpgColor, float note,
                          float velocityFactor, float voiceSampleRate, float engineSampleRate) {
  if (!tailValid || !(lpgDecay == tailDecay) || !(lpgColor == tailColor) || !(voiceSampleRate == tailRate)) {
    tailDecay = lpgDecay;
    tailColor = lpgColor;
    tailRate = voiceSampleRate;
    // This ratio is recomputed only when the decay, the colour or the voice rate moves. The same
    // holds for pingFrequency with the note and the engine rate.
    tailRatio = (240.0f / voiceSampleRate) * PitchRatio(-72.0f * lpgDecay + 12.0f * lpgColor);
    tailValid = true;
  }
  const float decayTail = tailRatio - shortDecay;
  if (!pingValid || !(note == pingNote) || !(engineSampleRate == pingRate)) {
    pingNote = note;
    pingRate = engineSampleRate;
    pingFrequency = (dsplib::kBaseSampleRate / engineSampleRate) * dsplib::kBaseCyclesPerSample * 0.25f *
                    PitchRatio(note - 9.0f);
    pingValid = true;
  }
  const float f0 = pingFrequency;

  float level = 0.0f;
  if (rampUp) {
    // One block of 12 samples, counted twice like the envelopes.
    vactrolLevel += 24.0f * f0;
    // Once the level reaches 1 the ramp ends and the target drops to 0, so the decay starts from
    // the top.
    if (vactrolLevel >= 1.0f) {
      vactrolLevel = 1.0f;
      rampUp = false;
      level = 0.0f;
    } else {
      level = vactrolLevel;
    }
  }

  const float x = vactrolLevel;
  const float error = level - x;
  const float x2 = x * x;
  const float x4 = x2 * x2;
  const float tail = 1.0f - x;
  // A rise uses a fixed 0.6. A fall is slowest near the top: at x = 1, x4 = 1 and only shortDecay
  // applies. As x falls, more of decayTail is added.
  const float coefficient = error > 0.0f ? 0.6f : shortDecay + (1.0f - x4) * decayTail;
  vactrolLevel = x + coefficient * error;

  filterFrequency = 0.003f + 0.3f * x4 * velocityFactor + 0.04f * lpgColor;
  const float tail2 = tail * tail;
  hfBleed = lpgColor * lpgColor * (tail2 + (1.0f - tail2) * lpgColor);
}

}  // namespace tevra
