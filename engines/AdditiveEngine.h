#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "dsplib/Float4.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

// Buffer slot of main harmonic k + 1.
extern const int32_t integer_harmonics[24];

// Fractional part of a non-negative harmonic phase.
inline float HarmonicPhase(float x) { return x - static_cast<float>(static_cast<int>(x)); }

// A bank of consecutive sine harmonics summed by the Chebyshev recurrence, so
// each sample costs one sine lookup for the whole bank (plus two seeds when
// the bank does not start at the fundamental).
template <int num_harmonics>
class HarmonicOscillator {
 public:
  void Init() {
    phase_ = 0.0f;
    frequency_ = 0.0f;
    for (float& a : amplitude_) a = 0.0f;
  }

  // Harmonics first..first + num_harmonics - 1 of the frequency. The bank
  // starting at the fundamental overwrites the output, higher banks add to it.
  template <int first_harmonic>
  void Render(float frequency, const float* amplitudes, float* out, size_t size);

  float phase() const { return phase_; }
  const float* amplitudes() const { return amplitude_; }

 private:
  // Runs the bank over up to 4 * groups samples.
  template <int groups>
  void SumHarmonics(const float* step, const float* two_s, const float* previous,
                    const float* current, float* sum, size_t n);

  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitude_[num_harmonics] = {};
};

template <int num_harmonics>
template <int first_harmonic>
void HarmonicOscillator<num_harmonics>::Render(float frequency, const float* amplitudes,
                                               float* out, size_t size) {
  // Seeds T(first - 1) and T(first) below are cos and sin of the harmonic
  // phase, which holds for first = 1, 5, 9, 13, ...
  static_assert(first_harmonic % 4 == 1, "bank must start at 4n + 1");
  constexpr size_t kChunk = 12;

  const float f = std::min(frequency, 0.5f);
  float step[num_harmonics];
  for (int k = 0; k < num_harmonics; ++k) {
    const float harmonic = static_cast<float>(first_harmonic + k);
    const float target = harmonic * f < 0.5f ? amplitudes[k] * (1.0f - 2.0f * harmonic * f)
                                             : 0.0f;
    step[k] = size == 0 ? 0.0f : (target - amplitude_[k]) / static_cast<float>(size);
  }
  dsplib::BlockRamp frequency_ramp(&frequency_, f, size);

  // Harmonic by harmonic over a run of samples: the recurrence is serial in
  // k but independent across samples, which keeps the pipeline full; four
  // samples share a vector. The arithmetic per sample is the same as sample
  // by sample (lanes past the run compute on zeros and are dropped).
  for (size_t start = 0; start < size; start += kChunk) {
    const size_t n = std::min(kChunk, size - start);
    alignas(16) float two_s[kChunk] = {}, previous[kChunk] = {}, current[kChunk] = {};
    for (size_t i = 0; i < n; ++i) {
      phase_ += frequency_ramp.Next();
      if (phase_ >= 1.0f) phase_ -= 1.0f;
      const float s = dsplib::SineLookup(phase_);
      two_s[i] = 2.0f * s;
      if (first_harmonic == 1) {
        previous[i] = 1.0f;
        current[i] = s;
      } else {
        previous[i] = dsplib::CosineLookup(
            HarmonicPhase(static_cast<float>(first_harmonic - 1) * phase_));
        current[i] = dsplib::SineLookupWrapped(
            HarmonicPhase(static_cast<float>(first_harmonic) * phase_));
      }
    }
    alignas(16) float sum[kChunk];
    if (n > 8)
      SumHarmonics<3>(step, two_s, previous, current, sum, n);
    else if (n > 4)
      SumHarmonics<2>(step, two_s, previous, current, sum, n);
    else
      SumHarmonics<1>(step, two_s, previous, current, sum, n);
    float* o = out + start;
    for (size_t i = 0; i < n; ++i) {
      if (first_harmonic == 1) {
        o[i] = sum[i];
      } else {
        o[i] += sum[i];
      }
    }
  }
}

template <int num_harmonics>
template <int groups>
void HarmonicOscillator<num_harmonics>::SumHarmonics(const float* step, const float* two_s,
                                                     const float* previous_in,
                                                     const float* current_in, float* sum_out,
                                                     size_t n) {
  using dsplib::Float4;
  Float4 two_s4[groups], previous[groups], current[groups], sum[groups];
  for (int g = 0; g < groups; ++g) {
    two_s4[g] = Float4::Load(two_s + 4 * g);
    previous[g] = Float4::Load(previous_in + 4 * g);
    current[g] = Float4::Load(current_in + 4 * g);
    sum[g] = Float4::Fill(0.0f);
  }
  // All ramps first: a vector read right after the scalar writes that fill
  // it would wait for them.
  alignas(16) float ramped[num_harmonics][4 * groups];
  for (int k = 0; k < num_harmonics; ++k) {
    float amplitude = amplitude_[k];
    for (size_t i = 0; i < n; ++i) {
      amplitude += step[k];
      ramped[k][i] = amplitude;
    }
    for (size_t i = n; i < 4 * groups; ++i) ramped[k][i] = 0.0f;
    amplitude_[k] = amplitude;
  }
  for (int k = 0; k < num_harmonics; ++k) {
    for (int g = 0; g < groups; ++g) {
      sum[g] = sum[g] + Float4::Load(ramped[k] + 4 * g) * current[g];
      const Float4 next = two_s4[g] * current[g] - previous[g];
      previous[g] = current[g];
      current[g] = next;
    }
  }
  for (int g = 0; g < groups; ++g) sum[g].Store(sum_out + 4 * g);
}

// Sums sine harmonics under a movable spectral window: 24 on the main output,
// eight drawbar-like harmonics (1, 2, 3, 4, 6, 8, 10, 12) on the auxiliary one.
class AdditiveEngine : public Engine {
 public:
  static constexpr int kNumAmplitudes = 36;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux,
              size_t size, bool* already_enveloped) override;

  // Smoothed, normalised amplitudes: 0..23 main harmonics 1..24, 24..35
  // organ harmonics 1..12. Null when the arena had no room.
  const float* amplitude_buffer() const { return amplitudes_; }

 private:
  HarmonicOscillator<12> low_bank_;
  HarmonicOscillator<12> high_bank_;
  HarmonicOscillator<12> organ_bank_;
  float* amplitudes_ = nullptr;
  // The window's targets depend on the controls alone: kept while they hold.
  bool targets_valid_ = false;
  float targets_timbre_ = 0.0f, targets_morph_ = 0.0f, targets_harmonics_ = 0.0f;
  float main_targets_[24] = {};
  float organ_targets_[8] = {};
};

}  // namespace osc
