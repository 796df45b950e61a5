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

  // Harmonics first..first + num_harmonics - 1 of the frequency, written to
  // out (first = 1) or added to it (first = 5, 9, 13, ...).
  struct Job {
    HarmonicOscillator* bank;
    int first;
    const float* amplitudes;
    float* out;
  };

  // Renders banks side by side (their recurrences interleave); the jobs go
  // in order, so a bank adding to another's output comes after it.
  template <int count>
  static void RenderBanks(const Job (&jobs)[count], float frequency, size_t size);

  float phase() const { return phase_; }
  const float* amplitudes() const { return amplitude_; }

 private:
  static constexpr size_t kChunk = 12;

  // Phase and recurrence seeds of n samples; lanes n..kChunk - 1 get zeros.
  void Seed(int first, float& frequency, float frequency_step, float* two_s, float* previous,
            float* current, size_t n);

  float phase_ = 0.0f;
  float frequency_ = 0.0f;
  float amplitude_[num_harmonics] = {};
};

#if defined(DSPLIB_FLOAT4_SSE2)
// The seeds' table reads four samples at a time: dsplib's lookups in lanes.
namespace additive_seeds {

inline __m128 SineLookup4(__m128 phase) { return dsplib::SineLookup(dsplib::Float4{phase}).v; }

inline __m128 SineLookupWrapped4(__m128 phase) {
  return dsplib::SineLookupWrapped(dsplib::Float4{phase}).v;
}

inline __m128 HarmonicPhase4(__m128 x) { return _mm_sub_ps(x, _mm_cvtepi32_ps(_mm_cvttps_epi32(x))); }

}  // namespace additive_seeds
#endif

template <int num_harmonics>
void HarmonicOscillator<num_harmonics>::Seed(int first, float& frequency, float frequency_step,
                                             float* two_s, float* previous, float* current,
                                             size_t n) {
  // Seeds T(first - 1) and T(first) below are cos and sin of the harmonic
  // phase, which holds for first = 1, 5, 9, 13, ...
#if defined(DSPLIB_FLOAT4_SSE2)
  // The phase is serial; the reads are not.
  alignas(16) float phases[kChunk] = {};
  for (size_t i = 0; i < n; ++i) {
    frequency += frequency_step;
    phase_ += frequency;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    phases[i] = phase_;
  }
  using namespace additive_seeds;
  for (size_t i = 0; i < kChunk; i += 4) {
    const __m128 phase = _mm_load_ps(phases + i);
    const __m128 s = SineLookup4(phase);
    _mm_storeu_ps(two_s + i, _mm_mul_ps(_mm_set1_ps(2.0f), s));
    if (first == 1) {
      _mm_storeu_ps(previous + i, _mm_set1_ps(1.0f));
      _mm_storeu_ps(current + i, s);
    } else {
      const __m128 below = HarmonicPhase4(_mm_mul_ps(_mm_set1_ps(static_cast<float>(first - 1)), phase));
      const __m128 at = HarmonicPhase4(_mm_mul_ps(_mm_set1_ps(static_cast<float>(first)), phase));
      _mm_storeu_ps(previous + i, SineLookupWrapped4(_mm_add_ps(below, _mm_set1_ps(0.25f))));
      _mm_storeu_ps(current + i, SineLookupWrapped4(at));
    }
  }
#else
  for (size_t i = 0; i < n; ++i) {
    frequency += frequency_step;
    phase_ += frequency;
    if (phase_ >= 1.0f) phase_ -= 1.0f;
    const float s = dsplib::SineLookup(phase_);
    two_s[i] = 2.0f * s;
    if (first == 1) {
      previous[i] = 1.0f;
      current[i] = s;
    } else {
      previous[i] = dsplib::CosineLookup(HarmonicPhase(static_cast<float>(first - 1) * phase_));
      current[i] = dsplib::SineLookupWrapped(HarmonicPhase(static_cast<float>(first) * phase_));
    }
  }
#endif
  for (size_t i = n; i < kChunk; ++i) two_s[i] = previous[i] = current[i] = 0.0f;
}

template <int num_harmonics>
template <int count>
void HarmonicOscillator<num_harmonics>::RenderBanks(const Job (&jobs)[count], float frequency,
                                                    size_t size) {
  using dsplib::Float4;
  static_assert(num_harmonics % 4 == 0 && kChunk % 4 == 0, "ramps go four by four");
  constexpr int kGroups = static_cast<int>(kChunk) / 4;
  const float f = std::min(frequency, 0.5f);
  // Amplitude and frequency ramps as dsplib::BlockRamp ramps them.
  float step[count][num_harmonics];
  float frequency_value[count], frequency_step[count];
  for (int b = 0; b < count; ++b) {
    const HarmonicOscillator& bank = *jobs[b].bank;
    for (int k = 0; k < num_harmonics; ++k) {
      const float harmonic = static_cast<float>(jobs[b].first + k);
      const float target = harmonic * f < 0.5f
                               ? jobs[b].amplitudes[k] * (1.0f - 2.0f * harmonic * f)
                               : 0.0f;
      step[b][k] = size == 0 ? 0.0f : (target - bank.amplitude_[k]) / static_cast<float>(size);
    }
    frequency_value[b] = bank.frequency_;
    frequency_step[b] = size == 0 ? 0.0f : (f - bank.frequency_) / static_cast<float>(size);
  }

  // Harmonic by harmonic over a run of samples: the recurrence is serial in
  // k but independent across samples and banks, which keeps the pipeline
  // full; four samples share a vector. The arithmetic per sample is the same
  // as sample by sample (lanes past the run compute on zeros and are dropped).
  for (size_t start = 0; start < size; start += kChunk) {
    const size_t n = std::min(kChunk, size - start);
    alignas(16) float two_s[count][kChunk], previous[count][kChunk], current[count][kChunk];
    // All ramps first: a vector read right after the scalar writes that
    // fill it would wait for them.
    alignas(16) float ramped[count][num_harmonics][kChunk];
    for (int b = 0; b < count; ++b) {
      HarmonicOscillator& bank = *jobs[b].bank;
      bank.Seed(jobs[b].first, frequency_value[b], frequency_step[b], two_s[b], previous[b],
                current[b], n);
      // Four harmonics' ramps side by side, turned into rows of samples
      // four by four.
      for (int k = 0; k < num_harmonics; k += 4) {
        Float4 amplitude = Float4::Load(bank.amplitude_ + k);
        const Float4 step4 = Float4::Load(step[b] + k);
        for (size_t i = 0; i < kChunk; i += 4) {
          Float4 row[4];
          for (size_t t = 0; t < 4; ++t) {
            if (i + t < n) amplitude = amplitude + step4;
            row[t] = i + t < n ? amplitude : Float4::Fill(0.0f);
          }
          Float4::Transpose(row[0], row[1], row[2], row[3]);
          for (int t = 0; t < 4; ++t) row[t].Store(ramped[b][k + t] + i);
        }
        amplitude.Store(bank.amplitude_ + k);
      }
    }

    Float4 two_s4[count][kGroups], previous4[count][kGroups], current4[count][kGroups],
        sum4[count][kGroups];
    for (int b = 0; b < count; ++b)
      for (int g = 0; g < kGroups; ++g) {
        two_s4[b][g] = Float4::Load(two_s[b] + 4 * g);
        previous4[b][g] = Float4::Load(previous[b] + 4 * g);
        current4[b][g] = Float4::Load(current[b] + 4 * g);
        sum4[b][g] = Float4::Fill(0.0f);
      }
    for (int k = 0; k < num_harmonics; ++k)
      for (int b = 0; b < count; ++b)
        for (int g = 0; g < kGroups; ++g) {
          sum4[b][g] = sum4[b][g] + Float4::Load(ramped[b][k] + 4 * g) * current4[b][g];
          const Float4 next = two_s4[b][g] * current4[b][g] - previous4[b][g];
          previous4[b][g] = current4[b][g];
          current4[b][g] = next;
        }

    for (int b = 0; b < count; ++b) {
      alignas(16) float sum[kChunk];
      for (int g = 0; g < kGroups; ++g) sum4[b][g].Store(sum + 4 * g);
      float* o = jobs[b].out + start;
      if (jobs[b].first == 1) {
        for (size_t i = 0; i < n; ++i) o[i] = sum[i];
      } else {
        for (size_t i = 0; i < n; ++i) o[i] += sum[i];
      }
    }
  }
  for (int b = 0; b < count; ++b) jobs[b].bank->frequency_ = frequency_value[b];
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
