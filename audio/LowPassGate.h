#pragma once

namespace tevra {

// Vactrol-like control of a voice's low-pass gate: each note start pings the
// level up at a rate that follows the pitch, then it falls back with a decay
// set by the gate's decay and colour. It only shapes the tone (the filter
// frequency and how much of the unfiltered signal bleeds through); the level
// contour comes from the amplitude envelope.
struct LowPassGate {
  float vactrolLevel = 0.0f;
  float filterFrequency = 0.5f;
  float hfBleed = 0.0f;
  bool rampUp = false;

  // The two pitch ratios, taken again only when what they follow moves.
  bool tailValid = false;
  float tailDecay = 0.0f, tailColor = 0.0f, tailRate = 0.0f, tailRatio = 0.0f;
  bool pingValid = false;
  float pingNote = 0.0f, pingRate = 0.0f, pingFrequency = 0.0f;

  // Self-enveloped engines bypass the gate.
  void bypass();

  void advance(float shortDecay, float lpgDecay, float lpgColor, float note,
               float velocityFactor, float voiceSampleRate, float engineSampleRate);
};

// 2^(s/12) from the pitch-ratio tables, in steps of 1/256 semitone; s is
// clamped into the tables first.
float PitchRatio(float semitones);

}  // namespace tevra
