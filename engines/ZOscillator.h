/*
 * Renders the formant oscillator in blocks. Each block first steps the carrier, discontinuity and
 * formant phases sample by sample into chunk arrays, noting every restart together with its two
 * step corrections. It then evaluates the waveform four samples at a time through FourZ and delays
 * the result by one sample, so a correction can land on both sides of a restart. The discontinuity
 * phase advances by twice the carrier's step, and the carrier resyncs when a restart ends its
 * period. Phases, ramp values and the held-back sample persist in members between calls.
 */
#pragma once

#include <algorithm>
#include <cstddef>

#include "SineLanes.h"
#include "dsplib/Float4.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

// A windowed sine formant restarted at twice the carrier frequency and shaped
// by the carrier. The restarts are band-limited steps, so the output runs one
// sample late.
class ZOscillator {
 public:
  // Assigning a default-constructed object puts every member back to its zero initializer, so the
  // next Render ramps frequencies, shape and mode up from 0.
  void Init() { *this = ZOscillator(); }

  // One sample at carrier phase c, discontinuity phase d and formant phase f.
  // The mode thresholds are 0.333 and 0.666, not thirds.
  static float Z(float c, float d, float f, float shape, float mode) {
    // The lookup is read at 0.25 when d is 0 and at 0.75 when d is 1, then rescaled from -1..1 to
    // 0..1; the restart code evaluates Z at exactly these two ends.
    float window = (dsplib::SineLookupWrapped(0.5f * d + 0.25f) + 1.0f) * 0.5f;
    float offset;
    float shift;
    // In the low band, shift climbs from 0.25 towards 0.75, so mode 0.2 gives 0.55 with offset 1.
    // Above it, shift falls from about 0.747 at 0.333 to 0.4975 at 0.666 and 0.247 at 1.
    if (mode < 0.333f) {
      offset = 1.0f;
      shift = 1.5f * mode + 0.25f;
    } else {
      shift = 0.7495f - 0.75f * (mode - 0.33f);
      offset = mode < 0.666f ? -dsplib::SineLookupWrapped(shift) : 0.001f;
    }
    float carrier;
    // At shape 0 the carrier is the constant 1, and the window on the carrier's second half is
    // scaled to nothing; at shape 0.5 both branches read the lookup at c+0.25, so the switch
    // between them is continuous.
    if (shape < 0.5f) {
      if (c >= 0.5f) window *= 2.0f * shape;
      carrier = 1.0f + (dsplib::SineLookupWrapped(c + 0.25f) - 1.0f) * 2.0f * shape;
    } else {
      carrier = dsplib::SineLookupWrapped(c + 0.5f * shape);
    }
    // With the window at 0 only -offset*carrier remains; with the window at 1 the offset cancels
    // and the formant lookup alone is shaped by the carrier.
    return (window * (offset + dsplib::SineLookupWrapped(f + shift)) - offset) * carrier;
  }

  // Z on four sets of arguments, lane by lane with the scalar's operations.
  // Lanes share the mode's and the shape's branches when they can (always
  // but where a block crosses a threshold); otherwise each is done alone.
  static void FourZ(const float* c, const float* d, const float* f, const float* shape,
                    const float* mode, float* out) {
#if defined(DSPLIB_FLOAT4_SSE2)
    const __m128 m = _mm_loadu_ps(mode);
    const __m128 s = _mm_loadu_ps(shape);
    const int low_mode = _mm_movemask_ps(_mm_cmplt_ps(m, _mm_set1_ps(0.333f)));
    const int middle_mode = _mm_movemask_ps(_mm_cmplt_ps(m, _mm_set1_ps(0.666f)));
    const int narrow = _mm_movemask_ps(_mm_cmplt_ps(s, _mm_set1_ps(0.5f)));
    const auto mixed = [](int lanes) { return lanes != 0 && lanes != 15; };
    if (mixed(low_mode) || mixed(middle_mode) || mixed(narrow)) {
      for (int k = 0; k < 4; ++k) out[k] = Z(c[k], d[k], f[k], shape[k], mode[k]);
      return;
    }
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 vc = _mm_loadu_ps(c);
    __m128 window = _mm_mul_ps(
        _mm_add_ps(FourSineLookups(_mm_add_ps(_mm_mul_ps(half, _mm_loadu_ps(d)),
                                              _mm_set1_ps(0.25f))),
                   one),
        half);
    __m128 offset, shift;
    if (low_mode == 15) {
      offset = one;
      shift = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.5f), m), _mm_set1_ps(0.25f));
    } else {
      shift = _mm_sub_ps(_mm_set1_ps(0.7495f),
                         _mm_mul_ps(_mm_set1_ps(0.75f), _mm_sub_ps(m, _mm_set1_ps(0.33f))));
      offset = middle_mode == 15 ? _mm_xor_ps(FourSineLookups(shift), _mm_set1_ps(-0.0f))
                                 : _mm_set1_ps(0.001f);
    }
    __m128 carrier;
    if (narrow == 15) {
      const __m128 twice = _mm_mul_ps(_mm_set1_ps(2.0f), s);
      const __m128 late = _mm_cmpge_ps(vc, half);
      window = _mm_or_ps(_mm_and_ps(late, _mm_mul_ps(window, twice)), _mm_andnot_ps(late, window));
      const __m128 sine = FourSineLookups(_mm_add_ps(vc, _mm_set1_ps(0.25f)));
      carrier =
          _mm_add_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(sine, one), _mm_set1_ps(2.0f)), s));
    } else {
      carrier = FourSineLookups(_mm_add_ps(vc, _mm_mul_ps(half, s)));
    }
    const __m128 formant = FourSineLookups(_mm_add_ps(_mm_loadu_ps(f), shift));
    _mm_storeu_ps(out, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(window, _mm_add_ps(offset, formant)),
                                             offset),
                                  carrier));
#else
    for (int k = 0; k < 4; ++k) out[k] = Z(c[k], d[k], f[k], shape[k], mode[k]);
#endif
  }

  void Render(float carrier_frequency, float formant_frequency, float carrier_shape, float mode,
              float* out, size_t size) {
    Render(carrier_frequency, formant_frequency, carrier_shape, mode, size,
           [out](size_t first, const float* samples, size_t count) {
             for (size_t k = 0; k < count; ++k) out[first + k] = samples[k];
           });
  }

  // The phases of a block run first, restarts included; then Z four samples
  // at a time, each group's samples handed to emit(first, samples, count)
  // (samples 16-byte aligned, count 4 but in a block's last group), so that
  // a caller's own recurrence on them overlaps the next group's work.
  template <typename EmitGroup>
  void Render(float carrier_frequency, float formant_frequency, float carrier_shape, float mode,
              size_t size, EmitGroup&& emit) {
    if (size == 0) return;
    // Capping the carrier at 0.125 keeps the discontinuity step 2*cf at most 0.25, so a sample
    // holds at most one restart, and one subtraction of 1 brings the phase back below 1.
    dsplib::BlockRamp carrier_ramp(&carrier_frequency_, std::min(carrier_frequency, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency_, std::min(formant_frequency, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape_, carrier_shape, size);
    dsplib::BlockRamp mode_ramp(&mode_, mode, size);
    const float shape_step = shape_ramp.step();
    const float mode_step = mode_ramp.step();

    constexpr size_t kChunk = 16;
    float cp[kChunk], dp[kChunk], fp[kChunk], shape[kChunk], modes[kChunk];
    alignas(16) float z[4];
    alignas(16) float samples[4];
    float restart_current[kChunk], restart_next[kChunk];
    bool restart[kChunk];
    float next_sample = next_sample_;
    for (size_t start = 0; start < size; start += kChunk) {
      const size_t n = std::min(kChunk, size - start);
      for (size_t i = 0; i < n; ++i) {
        const float cf = carrier_ramp.Next();
        const float ff = formant_ramp.Next();
        discontinuity_phase_ += 2.0f * cf;
        carrier_phase_ += cf;
        restart[i] = !(discontinuity_phase_ < 1.0f);
        if (!restart[i]) {
          formant_phase_ += ff;
          if (formant_phase_ >= 1.0f) formant_phase_ -= 1.0f;
          if (carrier_phase_ >= 1.0f) carrier_phase_ -= 1.0f;
        } else {
          discontinuity_phase_ -= 1.0f;
          // t is the share of this sample's step that lies past the restart. With cf 0.1 and the
          // phase reaching 1.05, t = 0.05/0.2 = 0.25, so the restart fell three quarters of the
          // way through the sample.
          const float t = discontinuity_phase_ / (2.0f * cf);
          const bool carrier_wrapped = carrier_phase_ >= 1.0f;
          const float s = shape_ramp.value();
          const float current_mode = mode_ramp.value();
          // The value just before the restart: the formant, shape and mode are advanced by the 1-t
          // share of the sample, since formant_phase_ has not moved this sample and the ramps'
          // Next comes at the end of the step. The carrier reads 0.5 on both sides, or 1 then 0
          // when it also wrapped.
          const float before =
              Z(carrier_wrapped ? 1.0f : 0.5f, 1.0f, formant_phase_ + (1.0f - t) * ff,
                s + (1.0f - t) * shape_step, current_mode + (1.0f - t) * mode_step);
          const float after = Z(carrier_wrapped ? 0.0f : 0.5f, 0.0f, 0.0f, s + shape_step,
                                current_mode + mode_step);
          const float jump = after - before;
          restart_current[i] = jump * dsplib::StepCorrectionCurrent(t);
          restart_next[i] = jump * dsplib::StepCorrectionFollowing(t);
          formant_phase_ = ff * t;
          // The carrier resyncs to the restart that ends its period.
          if (carrier_phase_ > 1.0f) carrier_phase_ = discontinuity_phase_ * 0.5f;
          // Only an exact 1.0 reaches this: a resynced phase is half an overshoot below 0.25, so
          // it stays under 0.125.
          if (carrier_phase_ >= 1.0f) carrier_phase_ -= 1.0f;
        }
        cp[i] = carrier_phase_;
        dp[i] = discontinuity_phase_;
        fp[i] = formant_phase_;
        shape[i] = shape_ramp.Next();
        modes[i] = mode_ramp.Next();
      }
      // The last group is filled up with copies of the last sample.
      for (size_t i = n; i % 4 != 0; ++i) {
        cp[i] = cp[n - 1];
        dp[i] = dp[n - 1];
        fp[i] = fp[n - 1];
        shape[i] = shape[n - 1];
        modes[i] = modes[n - 1];
      }
      for (size_t group = 0; group < n; group += 4) {
        FourZ(cp + group, dp + group, fp + group, shape + group, modes + group, z);
        const size_t count = std::min<size_t>(4, n - group);
        // Only a full group whose restart flags AnyOfFour reports clear takes OneLate. The loop
        // below spells out the delay: each output is the carried value, and z[k] is carried on to
        // the next sample.
        if (count == 4 && !AnyOfFour(restart + group)) {
          next_sample = OneLate(next_sample, z, samples);
        } else {
          for (size_t k = 0; k < count; ++k) {
            float this_sample = next_sample;
            next_sample = 0.0f;
            // For a restart at k=2 with jump J, samples[2] = z[1] + J*current(t), and the carry
            // becomes J*following(t) + z[2].
            if (restart[group + k]) {
              this_sample += restart_current[group + k];
              next_sample = restart_next[group + k];
            }
            samples[k] = this_sample;
            next_sample += z[k];
          }
        }
        emit(start + group, static_cast<const float*>(samples), count);
      }
    }
    // The last carried sample waits in next_sample_ for the next call, which is why the output
    // lags by one sample.
    next_sample_ = next_sample;
  }

  float carrier_phase() const { return carrier_phase_; }
  float discontinuity_phase() const { return discontinuity_phase_; }
  float carrier_frequency() const { return carrier_frequency_; }
  float formant_frequency() const { return formant_frequency_; }

 private:
  float carrier_phase_ = 0.0f;
  float discontinuity_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  float next_sample_ = 0.0f;
  // Ramp states, handed to BlockRamp with each block's target.
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float carrier_shape_ = 0.0f;
  float mode_ = 0.0f;
};

}  // namespace osc
