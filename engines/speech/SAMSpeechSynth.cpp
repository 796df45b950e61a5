/*
 * Each sample is the sum of three sine formants, whose phases restart at every glottal pulse and
 * whose sum fades with the pulse phase; a high-passed sawtooth goes to excitation. Formant
 * frequencies and amplitudes are interpolated between two adjacent phoneme rows once per block.
 * Pulse and formant phases persist across blocks, and Init resets everything except the sample
 * rate.
 */
#include "speech/SAMSpeechSynth.h"

#include <algorithm>

#include "dsplib/Ramp.h"
#include "dsplib/Tables.h"

namespace osc {

namespace {

constexpr float kConsonantSeconds = 0.05f;
constexpr int kFirstConsonantRow = 9;
constexpr float kFormantUnitHz = 8.0f;
// The largest float below 2^32: formant increments convert to uint32.
constexpr float kMaxIncrement = 4294967040.0f;

}  // namespace

void SAMSpeechSynth::Init() {
  // Rebuilds the object from its defaults and keeps only the rate, which is set by SetSampleRate
  // alone.
  const float rate = sample_rate_;
  *this = SAMSpeechSynth();
  sample_rate_ = rate;
}

void SAMSpeechSynth::Render(bool consonant, float frequency, float vowel, float formant_shift,
                            float* excitation, float* output, size_t size) {
  vowel = std::clamp(vowel, 0.0f, 1.0f);
  formant_shift = std::clamp(formant_shift, 0.0f, 1.0f);
  const float fc = std::min(frequency, 0.0625f);

  uint64_t c = consonant_samples_;
  if (consonant) {
    c = static_cast<uint64_t>(sample_rate_ * kConsonantSeconds);
    // The controls pick one of eight consonants. Formant_shift 0.5, frequency 0.01 and vowel 0.25
    // give 3.78 x 8 = 30, and 30 % 8 = 6, so row 15 plays.
    const int n = static_cast<int>((7.0f * formant_shift + 3.0f * fc + vowel) * 8.0f);
    consonant_index_ = static_cast<float>(n % 8);
  }
  consonant_samples_ = c > size ? c - size : 0;

  const float position = c > size ? consonant_index_ + static_cast<float>(kFirstConsonantRow)
                                  : vowel * 7.9999f;
  const int row = static_cast<int>(position);
  const float fraction = position - static_cast<float>(row);

  // This is the phase step per table unit. With formant_shift 0 at 48 kHz, a table value of 100
  // (800 Hz) advances the 32-bit phase by about 71.6 million per sample.
  const float scale = (2.5f * formant_shift + 1.0f) * kFormantUnitHz * 4294967296.0f / sample_rate_;
  uint32_t increment[kNumFormants];
  float amplitude[kNumFormants];
  for (int k = 0; k < kNumFormants; ++k) {
    const float f0 = phonemes_[row][2 * k];
    const float f1 = phonemes_[row + 1][2 * k];
    increment[k] = static_cast<uint32_t>(std::min(scale * (f0 + (f1 - f0) * fraction), kMaxIncrement));
    const float a0 = formant_amplitude_lut[phonemes_[row][2 * k + 1]];
    const float a1 = formant_amplitude_lut[phonemes_[row + 1][2 * k + 1]];
    amplitude[k] = a0 + (a1 - a0) * fraction;
  }

  dsplib::BlockRamp f(&frequency_, fc, size);
  for (size_t i = 0; i < size; ++i) {
    const float increment_now = f.Next();
    phase_ += increment_now;
    float d = 0.0f;
    if (phase_ >= 1.0f) {
      phase_ -= 1.0f;
      const float t = phase_ / increment_now;
      // Every pulse restarts the formants where it began.
      for (int k = 0; k < kNumFormants; ++k)
        formant_phase_[k] = static_cast<uint32_t>(t * static_cast<float>(increment[k]));
      pulse_next_sample_ -= 0.5f * t * t;
      d = 0.5f * (1.0f - t) * (1.0f - t);
    } else {
      for (int k = 0; k < kNumFormants; ++k) formant_phase_[k] += increment[k];
    }
    const float e = pulse_next_sample_ - 0.5f - pulse_lp_;
    pulse_lp_ += std::min(16.0f * increment_now, 1.0f) * e;
    excitation[i] = e;
    pulse_next_sample_ = phase_ + d;

    float sum = 0.0f;
    for (int k = 0; k < kNumFormants; ++k)
      sum += amplitude[k] * lut_sine[formant_phase_[k] >> 23];
    // The top nine bits of each formant phase index the sine table. Multiplying by 1 - phase fades
    // the sum towards zero as the next pulse approaches.
    output[i] = (1.0f - phase_) * sum;
  }
}

}  // namespace osc
