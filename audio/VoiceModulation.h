#pragma once

namespace tevra {

// Modulation a voice reads at the start of each block. The render fills it
// from the voice's LFOs and the MPE values of the voice's channel; the
// defaults mean no modulation.
struct VoiceModulation {
  enum LfoDestination { LfoFrequency = 0, LfoTimbre, LfoMorph, LfoHarmonics, LfoCutoff, LfoPan,
                        kNumLfoDestinations };

  struct Lfo {
    bool active = false;
    float value = 0.0f;
  };

  struct Mpe {
    float frequency = 0.0f;  // semitones
    float harmonics = 0.0f;
    float timbre = 0.0f;
    float morph = 0.0f;
    float filter = 0.0f;
    float lfo1Speed = 0.0f;
    float engine = 0.0f;
    float gain = 0.0f;
  };

  Lfo lfo[kNumLfoDestinations];
  Mpe mpe;
};

}  // namespace tevra
