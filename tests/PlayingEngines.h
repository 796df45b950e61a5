#pragma once

// User-facing engine numbers ("Osc Engine" choices) whose engines make
// sound: all of them. The conformance suite and the golden renders expect
// sound from each engine listed.
namespace quorvextest {

constexpr int kPlayingUserEngines[] = {
    0,   // Virtual Analog
    1,   // Waveshaping
    2,   // 2 OP FM
    3,   // Granular Formant
    4,   // Additive
    5,   // Wavetable
    6,   // Chords
    7,   // Speech
    8,   // Granular Cloud
    9,   // Filtered Noise
    10,  // Particle Noise
    11,  // String Model
    12,  // Modal Resonator
    13,  // Bass Drum
    14,  // Snare Drum
    15,  // Hi-Hat
    16,  // Virt. Analog VCF
    17,  // Phase Distortion
    18,  // 6 OP FM 1
    19,  // 6 OP FM 2
    20,  // 6 OP FM 3
    21,  // Wave Terrain
    22,  // String Machine
    23,  // Chiptune
};

constexpr bool isPlayingUserEngine(int engine) {
  for (int e : kPlayingUserEngines)
    if (e == engine) return true;
  return false;
}

}  // namespace quorvextest
