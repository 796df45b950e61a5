/*
 * Renders the formant voice a block at a time. A band-limited sawtooth is differentiated into an
 * impulse train, smoothed, coloured by an 800 Hz band-pass and written to aux. aux then drives
 * five band-pass formants, each tuned and scaled by a bilinear blend of the phoneme table, and
 * their sum goes to out. Oscillator, filter and click state carry over between calls, and the
 * formant coefficients are recomputed every block.
 */
#include "speech/NaiveSpeechSynth.h"

#include <algorithm>

#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

// Interpolates along the register fraction fb first, then along the vowel fraction fa. The byte
// differences promote to int, so a falling pair such as 90 then 60 gives -30 rather than a wrapped
// value.
inline float Bilinear(uint8_t a00, uint8_t a01, uint8_t a10, uint8_t a11, float fa, float fb) {
  const float v0 = static_cast<float>(a00) + static_cast<float>(a01 - a00) * fb;
  const float v1 = static_cast<float>(a10) + static_cast<float>(a11 - a10) * fb;
  return v0 + (v1 - v0) * fa;
}

constexpr float kClickSeconds = 0.05f;
constexpr float kColorationHz = 800.0f;
constexpr float kColorationDamping = 2.0f;
constexpr float kFormantDamping = 0.05f;

}  // namespace

void NaiveSpeechSynth::Init() {
  pulse_.Init();
  click_samples_ = 0;
  for (auto& f : formant_filter_) f.Init();
  pulse_coloration_.Init();
  // The coloration coefficients are set after the filters' Init, from the stored rate, so a
  // re-Init keeps the current rate.
  SetSampleRate(sample_rate_);
}

void NaiveSpeechSynth::SetSampleRate(float rate) {
  sample_rate_ = rate;
  // The filter keeps its state across a rate change.
  pulse_coloration_.Set(dsplib::FastTanPiCoarse(kColorationHz / rate), kColorationDamping);
}

void NaiveSpeechSynth::Render(bool click, float frequency, float vowel, float formant_shift,
                              float* out, float* aux, size_t size) {
  uint64_t c = click_samples_;
  // A new click restarts the countdown at 0.05 s of samples, which is 2400 at 48 kHz. The stored
  // remainder loses this block's length and stops at zero, and the click effects apply only while
  // more than one block's worth remains.
  if (click) c = static_cast<uint64_t>(sample_rate_ * kClickSeconds);
  click_samples_ = c > size ? c - size : 0;
  const bool click_active = c > size;

  // Impulse train: the derivative of a band-limited saw, smoothed.
  {
    // The lower bound keeps the increment positive, which the division by increment at a wrap
    // needs.
    const float target = std::clamp(click_active ? frequency * 0.5f : frequency, 0.000001f, 0.25f);
    dsplib::BlockRamp f(&pulse_.frequency, target, size);
    float phase = pulse_.phase;
    float next_sample = pulse_.next_sample;
    float lp = pulse_.lp_state;
    float previous = pulse_.previous_sample;
    for (size_t i = 0; i < size; ++i) {
      const float increment = f.Next();
      phase += increment;
      float this_sample = next_sample;
      float next = 0.0f;
      if (phase >= 1.0f) {
        phase -= 1.0f;
        // t is the part of this sample that falls after the wrap. For increment 0.01 and phase
        // 0.004, t = 0.4: this sample loses 0.08 and the next gains 0.18, which spreads the step
        // over two samples.
        const float t = phase / increment;
        this_sample -= 0.5f * t * t;
        next = 0.5f * (1.0f - t) * (1.0f - t);
      }
      // previous minus this_sample is the saw's negative slope: a small constant between wraps and
      // a jump of about +1 at each wrap. lp therefore follows an impulse train through a one-pole
      // smoother.
      lp += 0.25f * (previous - this_sample - lp);
      previous = this_sample;
      next_sample = phase + next;
      aux[i] = 4.0f * pulse_coloration_.Process(4.0f * lp).bp;
    }
    pulse_.phase = phase;
    pulse_.next_sample = next_sample;
    pulse_.lp_state = lp;
    pulse_.previous_sample = previous;
  }

  // Vowel 0.6 gives a = 2.3994, row 2 and fa 0.3994. The 3.999 scale keeps the row at 3 or below,
  // so row + 1 stays inside the five-row table.
  const float a = std::clamp(vowel, 0.0f, 1.0f) * 3.999f;
  const int vi = static_cast<int>(a);
  const float fa = a - static_cast<float>(vi);
  const float b = std::clamp(formant_shift, 0.0f, 1.0f) * 3.999f;
  const int rj = static_cast<int>(b);
  const float fb = b - static_cast<float>(rj);
  const float base = dsplib::BaseCyclesPerSample(sample_rate_);

  std::fill(out, out + size, 0.0f);
  for (int n = 0; n < kNumFormants; ++n) {
    const auto& p00 = phonemes_[vi][rj][n];
    const auto& p01 = phonemes_[vi][rj + 1][n];
    const auto& p10 = phonemes_[vi + 1][rj][n];
    const auto& p11 = phonemes_[vi + 1][rj + 1][n];
    const float note = Bilinear(p00[0], p01[0], p10[0], p11[0], fa, fb);
    const float amplitude = Bilinear(p00[1], p01[1], p10[1], p11[1], fa, fb) / 256.0f;
    float f = dsplib::PitchRatioFromSemitones(std::min(note, 160.0f) - 33.0f) * base;
    if (n == 0 && click_active) f *= 0.5f;
    auto& filter = formant_filter_[n];
    filter.Set(dsplib::FastTanPiCoarse(f), kFormantDamping);
    for (size_t i = 0; i < size; ++i) out[i] += amplitude * filter.Process(aux[i]).bp;
  }
}

}  // namespace osc
