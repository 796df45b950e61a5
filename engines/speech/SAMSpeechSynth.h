#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {

// Three sine formants restarted at every glottal pulse and faded by its
// phase, in the manner of the classic software speech synthesisers: nine
// vowels scanned by the vowel control, eight consonants on a note start.
class SAMSpeechSynth {
 public:
  static constexpr int kNumFormants = 3;
  static constexpr int kNumVowels = 9;

  void Init();
  void SetSampleRate(float rate) { sample_rate_ = rate; }

  // consonant starts a 50 ms consonant chosen by the controls.
  void Render(bool consonant, float frequency, float vowel, float formant_shift,
              float* excitation, float* output, size_t size);

  uint64_t consonant_samples() const { return consonant_samples_; }
  float consonant_index() const { return consonant_index_; }

  // F1, A1, F2, A2, F3, A3: frequency in 8 Hz units, amplitude index.
  static const uint8_t phonemes_[18][6];
  static const float formant_amplitude_lut[16];

 private:
  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float pulse_next_sample_ = 0.0f;
  float pulse_lp_ = 0.0f;
  float sample_rate_ = 48000.0f;
  uint32_t formant_phase_[kNumFormants] = {};
  uint64_t consonant_samples_ = 0;
  float consonant_index_ = 0.0f;
};

}  // namespace osc
