/*
 * Generates a formant whose phase is set back to zero each time a carrier phase wraps, multiplied
 * by a window drawn from the carrier phase, with a bleed mixing the formant lookup toward the bare
 * window. Render runs one oscillator; RenderPair runs two that share one carrier, working out its
 * phase and window once. Each block first steps the phases sample by sample, recording for every
 * carrier wrap the band-limited correction of the jump, then evaluates the grainlets four samples
 * at a time, and then writes them one sample late with the corrections added. The ramp start
 * values and the pending late sample carry over from block to block.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "SineLanes.h"
#include "dsplib/Float4.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

// A sine formant whose phase restarts at every carrier period, windowed by a
// shaped pulse at the carrier frequency. The restart is a jump in the output,
// smoothed with the band-limited step, so the output runs one sample late.
class GrainletOscillator {
 public:
  // Sets every phase, ramp start value and the pending late sample back to zero.
  void Init() { *this = GrainletOscillator(); }

  // Carrier window, 0..0.5. The shape picks one of three families (narrow
  // raised-cosine pulse, movable bump, half-cosine decay) and moves within it.
  static float Window(float carrier_phase, float shape) {
    // x splits the shape into a family (its integer part) and u, which runs from 1 down to 0
    // across the family. Shape 1 gives family 3, which takes the last branch with u = 1, the same
    // window as x = 2.
    const float x = 3.0f * shape;
    const int family = static_cast<int>(x);
    const float u = 1.0f - (x - static_cast<float>(family));
    float q;
    if (family == 0) {
      const float u3 = u * u * u;
      // q climbs from 0.75 to 1.75 and then holds, so the pulse fills only the first 1/(1 + 15u³)
      // of the period: at shape 0, u = 1 and the pulse is over by phase 1/16; as u nears 0 it
      // spans the whole period.
      q = std::min(carrier_phase * (1.0f + 15.0f * u3), 1.0f) + 0.75f;
    } else if (family == 1) {
      // p is where the bump peaks (q = 1.25): q rises 0.75 to 1.25 over [0, p) and 1.25 to 1.75
      // over the rest. For shape 0.5, x = 1.5, u = 0.5 and p = 0.499·0.125 + 0.001 ≈ 0.0634. p
      // stays within (0.001, 0.5], so neither division is by zero.
      const float p = 0.499f * u * u * u + 0.001f;
      q = carrier_phase < p ? 0.5f * carrier_phase / p + 0.75f
                            : 0.5f + 0.5f * (carrier_phase - p) / (1.0f - p) + 0.75f;
    } else {
      // q starts at 0.25 and is held at 0.75 from phase 0.5/stretch on, where stretch is 0.5 +
      // 14.5v³. At v = 0 (x exactly 2 or 3) it reaches 0.75 only at phase 1; near the family's top
      // it is over by phase 1/30.
      const float v = 1.0f - u;
      q = std::min(carrier_phase * (0.5f + 14.5f * v * v * v) + 0.25f, 0.75f);
    }
    // The lookup is offset by 1 and scaled by a quarter, so a lookup of -1 gives 0 and one of 1
    // gives 0.5.
    return (dsplib::SineLookupWrapped(q) + 1.0f) * 0.25f;
  }

  // The bleed lets the formant through outside the window.
  static float Grainlet(float carrier_phase, float formant_phase, float shape, float bleed) {
    // With bleed 0 this is the window times the formant lookup. As the bleed grows, the formant's
    // share drops to 1/(bleed + 1) and the rest is the bare window: bleed 1 gives window·(1 +
    // lookup)/2.
    return Window(carrier_phase, shape) * (bleed + dsplib::SineLookupWrapped(formant_phase)) /
           (bleed + 1.0f);
  }

  // Grainlet on four sets of arguments, lane by lane with the scalar's
  // operations. The lanes share a window family when they can (always but
  // where a block crosses a family's edge); otherwise each is done alone.
  static void FourGrainlets(const float* carrier_phase, const float* formant_phase,
                            const float* shape, const float* bleed, float* out) {
    // The vector branch never reads second_formant_phase when second_out is null.
    FourGrainletPairs(carrier_phase, formant_phase, nullptr, shape, bleed, out, nullptr);
  }

  // The same for two formants under one carrier window (second_formant may
  // be null): the window is worked out once for both.
  static void FourGrainletPairs(const float* carrier_phase, const float* formant_phase,
                                const float* second_formant_phase, const float* shape,
                                const float* bleed, float* out, float* second_out) {
#if defined(DSPLIB_FLOAT4_SSE2)
    __m128 window;
    // The vector path runs only when FourWindows finds all four shapes in one family. Otherwise
    // the loop below evaluates each lane with the scalar Grainlet, which works out the window
    // again for the second formant.
    if (FourWindows(carrier_phase, shape, &window)) {
      const __m128 one = _mm_set1_ps(1.0f);
      const __m128 b = _mm_loadu_ps(bleed);
      const __m128 divisor = _mm_add_ps(b, one);
      // This is Grainlet's expression, window·(bleed + lookup)/(bleed + 1), with FourSineLookups
      // taking the four formant phases at once.
      const __m128 formant = _mm_add_ps(b, FourSineLookups(_mm_loadu_ps(formant_phase)));
      _mm_storeu_ps(out, _mm_div_ps(_mm_mul_ps(window, formant), divisor));
      if (second_out != nullptr) {
        // The second formant reuses the window and the divisor; only its lookup is new.
        const __m128 second = _mm_add_ps(b, FourSineLookups(_mm_loadu_ps(second_formant_phase)));
        _mm_storeu_ps(second_out, _mm_div_ps(_mm_mul_ps(window, second), divisor));
      }
      return;
    }
#endif
    for (int k = 0; k < 4; ++k) {
      out[k] = Grainlet(carrier_phase[k], formant_phase[k], shape[k], bleed[k]);
      if (second_out != nullptr)
        second_out[k] = Grainlet(carrier_phase[k], second_formant_phase[k], shape[k], bleed[k]);
    }
  }

  // Whether two grainlets' carriers (phase and ramped controls) hold the same
  // bits: then RenderPair renders both.
  static bool SameCarrier(const GrainletOscillator& a, const GrainletOscillator& b) {
    // Packing the four fields and comparing their bytes tests bit equality, not float equality:
    // 0.0 and -0.0 differ, while two NaNs with the same bits match.
    const float left[] = {a.carrier_phase_, a.carrier_frequency_, a.carrier_shape_,
                          a.carrier_bleed_};
    const float right[] = {b.carrier_phase_, b.carrier_frequency_, b.carrier_shape_,
                           b.carrier_bleed_};
    return std::memcmp(left, right, sizeof(left)) == 0;
  }

  // Two Renders with the same carrier and two formants, needing
  // SameCarrier(a, b): the carrier's phase, restarts and window are worked
  // out once for both, each output gets the bits of its own Render.
  static void RenderPair(GrainletOscillator& a, GrainletOscillator& b, float carrier_frequency,
                         float formant_frequency, float second_formant_frequency,
                         float carrier_shape, float carrier_bleed, float* out, float* second_out,
                         size_t size) {
    // An empty block returns before any ramp is built, leaving both oscillators as they were.
    if (size == 0) return;
    // The carrier, shape and bleed ramps start from a's fields only. The carrier target is capped
    // at 0.125 and each formant target at 0.25 cycles per sample.
    dsplib::BlockRamp carrier_ramp(&a.carrier_frequency_, std::min(carrier_frequency, 0.125f),
                                   size);
    dsplib::BlockRamp formant_ramp(&a.formant_frequency_, std::min(formant_frequency, 0.25f),
                                   size);
    dsplib::BlockRamp second_formant_ramp(&b.formant_frequency_,
                                          std::min(second_formant_frequency, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&a.carrier_shape_, carrier_shape, size);
    dsplib::BlockRamp bleed_ramp(&a.carrier_bleed_, carrier_bleed, size);
    const float shape_step = shape_ramp.step();
    const float bleed_step = bleed_ramp.step();

    constexpr size_t kChunk = 16;
    float cp[kChunk], fp[kChunk], fp2[kChunk], shape[kChunk], bleed[kChunk];
    float grainlet[kChunk], grainlet2[kChunk];
    float restart_current[kChunk], restart_next[kChunk];
    float restart_current2[kChunk], restart_next2[kChunk];
    bool restart[kChunk];
    // These are working copies: one carrier phase for both oscillators, plus a formant phase and a
    // pending late sample for each.
    float carrier_phase = a.carrier_phase_;
    float formant_phase = a.formant_phase_;
    float formant_phase2 = b.formant_phase_;
    float next_sample = a.next_sample_;
    float next_sample2 = b.next_sample_;
    for (size_t start = 0; start < size; start += kChunk) {
      const size_t n = std::min(kChunk, size - start);
      for (size_t i = 0; i < n; ++i) {
        const float cf = carrier_ramp.Next();
        const float ff = formant_ramp.Next();
        const float ff2 = second_formant_ramp.Next();
        carrier_phase += cf;
        // The phase was below 1 before this step, so a wrap here implies cf > 0 and the division
        // below is defined. t is the fraction of the sample since the wrap: 0.98 + 0.05 = 1.03
        // wraps to 0.03, giving t = 0.6.
        restart[i] = carrier_phase >= 1.0f;
        if (restart[i]) {
          const float s = shape_ramp.value();
          const float bl = bleed_ramp.value();
          carrier_phase -= 1.0f;
          const float t = carrier_phase / cf;
          // Just before the wrap the window sits at carrier phase 1. The formants and controls are
          // moved on by the 1 - t of a sample that passed before it, and both formants share that
          // window's controls.
          const float before_shape = s + (1.0f - t) * shape_step;
          const float before_bleed = bl + (1.0f - t) * bleed_step;
          const float before = Grainlet(1.0f, formant_phase + (1.0f - t) * ff, before_shape,
                                        before_bleed);
          const float before2 = Grainlet(1.0f, formant_phase2 + (1.0f - t) * ff2, before_shape,
                                         before_bleed);
          // Just after the wrap, carrier and formant phases are 0 and the controls take this
          // sample's ramp values. With formant phase 0, "after" is the same for both formants.
          const float after = Grainlet(0.0f, 0.0f, s + shape_step, bl + bleed_step);
          const float d = after - before;
          const float d2 = after - before2;
          // The jump d is spread over this sample and the next by the step-correction pair for
          // offset t.
          const float current = dsplib::StepCorrectionCurrent(t);
          const float following = dsplib::StepCorrectionFollowing(t);
          restart_current[i] = d * current;
          restart_next[i] = d * following;
          restart_current2[i] = d2 * current;
          restart_next2[i] = d2 * following;
          // The formants restart at zero at the wrap and have since advanced t of a sample: with t
          // = 0.6 and ff = 0.1, the phase is 0.06.
          formant_phase = ff * t;
          formant_phase2 = ff2 * t;
        } else {
          // Without a wrap each formant phase advances and folds back once, which brings it below
          // 1 as long as ff is below 1.
          formant_phase += ff;
          formant_phase = formant_phase >= 1.0f ? formant_phase - 1.0f : formant_phase;
          formant_phase2 += ff2;
          formant_phase2 = formant_phase2 >= 1.0f ? formant_phase2 - 1.0f : formant_phase2;
        }
        cp[i] = carrier_phase;
        fp[i] = formant_phase;
        fp2[i] = formant_phase2;
        // The grainlet is evaluated with this sample's ramp values; the wrap above used value(),
        // read before this step.
        shape[i] = shape_ramp.Next();
        bleed[i] = bleed_ramp.Next();
      }
      // The chunk is padded to a multiple of four with copies of the last sample, so the four-lane
      // calls read set values. The padded lanes' grainlets are computed but never written. kChunk
      // is a multiple of four, so i stays inside the arrays.
      for (size_t i = n; i % 4 != 0; ++i) {
        cp[i] = cp[n - 1];
        fp[i] = fp[n - 1];
        fp2[i] = fp2[n - 1];
        shape[i] = shape[n - 1];
        bleed[i] = bleed[n - 1];
      }
      for (size_t i = 0; i < n; i += 4)
        FourGrainletPairs(cp + i, fp + i, fp2 + i, shape + i, bleed + i, grainlet + i,
                          grainlet2 + i);
      for (size_t group = 0; group < n; group += 4) {
        // A full group without a wrap has no corrections to add, so it goes through OneLate
        // instead of the per-sample loop. Partial groups and groups holding a wrap use the loop.
        if (n - group >= 4 && !AnyOfFour(restart + group)) {
          next_sample = OneLate(next_sample, grainlet + group, out + start + group);
          next_sample2 = OneLate(next_sample2, grainlet2 + group, second_out + start + group);
          continue;
        }
        // Each output is the previous grainlet plus this sample's correction. The following
        // correction plus this grainlet become the pending value, which is why output is one
        // sample late. RenderPair writes second_out without a null check, so it must hold size
        // floats.
        for (size_t i = group; i < std::min(group + 4, n); ++i) {
          float this_sample = next_sample;
          float this_sample2 = next_sample2;
          next_sample = 0.0f;
          next_sample2 = 0.0f;
          if (restart[i]) {
            this_sample += restart_current[i];
            next_sample = restart_next[i];
            this_sample2 += restart_current2[i];
            next_sample2 = restart_next2[i];
          }
          out[start + i] = this_sample;
          second_out[start + i] = this_sample2;
          next_sample += grainlet[i];
          next_sample2 += grainlet2[i];
        }
      }
    }
    // Both oscillators end on the same carrier phase. b's carrier frequency, shape and bleed are
    // copied from the end values of the ramps built on a's fields, since those ramps never touched
    // b.
    a.carrier_phase_ = carrier_phase;
    b.carrier_phase_ = carrier_phase;
    a.formant_phase_ = formant_phase;
    b.formant_phase_ = formant_phase2;
    a.next_sample_ = next_sample;
    b.next_sample_ = next_sample2;
    b.carrier_frequency_ = carrier_ramp.value();
    b.carrier_shape_ = shape_ramp.value();
    b.carrier_bleed_ = bleed_ramp.value();
  }

  // The carrier phases of a block run first, restarts included; then the
  // grainlets of four samples at a time; then the step corrections.
  void Render(float carrier_frequency, float formant_frequency, float carrier_shape,
              float carrier_bleed, float* out, size_t size) {
    // Same caps as RenderPair. shape_step and bleed_step let a wrap move the controls to its exact
    // moment.
    if (size == 0) return;
    dsplib::BlockRamp carrier_ramp(&carrier_frequency_, std::min(carrier_frequency, 0.125f), size);
    dsplib::BlockRamp formant_ramp(&formant_frequency_, std::min(formant_frequency, 0.25f), size);
    dsplib::BlockRamp shape_ramp(&carrier_shape_, carrier_shape, size);
    dsplib::BlockRamp bleed_ramp(&carrier_bleed_, carrier_bleed, size);
    const float shape_step = shape_ramp.step();
    const float bleed_step = bleed_ramp.step();

    constexpr size_t kChunk = 16;
    float cp[kChunk], fp[kChunk], shape[kChunk], bleed[kChunk], grainlet[kChunk];
    float restart_current[kChunk], restart_next[kChunk];
    bool restart[kChunk];
    float next_sample = next_sample_;
    for (size_t start = 0; start < size; start += kChunk) {
      const size_t n = std::min(kChunk, size - start);
      for (size_t i = 0; i < n; ++i) {
        const float cf = carrier_ramp.Next();
        const float ff = formant_ramp.Next();
        carrier_phase_ += cf;
        restart[i] = carrier_phase_ >= 1.0f;
        if (restart[i]) {
          const float s = shape_ramp.value();
          const float b = bleed_ramp.value();
          carrier_phase_ -= 1.0f;
          // This is the wrap handling of RenderPair for a single formant: "before" at carrier
          // phase 1 with formant and controls moved to the wrap, "after" the restarted grainlet,
          // and d the jump between them.
          const float t = carrier_phase_ / cf;
          const float before = Grainlet(1.0f, formant_phase_ + (1.0f - t) * ff,
                                        s + (1.0f - t) * shape_step, b + (1.0f - t) * bleed_step);
          const float after = Grainlet(0.0f, 0.0f, s + shape_step, b + bleed_step);
          const float d = after - before;
          restart_current[i] = d * dsplib::StepCorrectionCurrent(t);
          restart_next[i] = d * dsplib::StepCorrectionFollowing(t);
          formant_phase_ = ff * t;
        } else {
          formant_phase_ += ff;
          formant_phase_ = formant_phase_ >= 1.0f ? formant_phase_ - 1.0f : formant_phase_;
        }
        cp[i] = carrier_phase_;
        fp[i] = formant_phase_;
        shape[i] = shape_ramp.Next();
        bleed[i] = bleed_ramp.Next();
      }
      // The last group is filled up with copies of the last sample.
      for (size_t i = n; i % 4 != 0; ++i) {
        cp[i] = cp[n - 1];
        fp[i] = fp[n - 1];
        shape[i] = shape[n - 1];
        bleed[i] = bleed[n - 1];
      }
      for (size_t i = 0; i < n; i += 4)
        FourGrainlets(cp + i, fp + i, shape + i, bleed + i, grainlet + i);
      for (size_t group = 0; group < n; group += 4) {
        if (n - group >= 4 && !AnyOfFour(restart + group)) {
          next_sample = OneLate(next_sample, grainlet + group, out + start + group);
          continue;
        }
        for (size_t i = group; i < std::min(group + 4, n); ++i) {
          float this_sample = next_sample;
          next_sample = 0.0f;
          if (restart[i]) {
            this_sample += restart_current[i];
            next_sample = restart_next[i];
          }
          out[start + i] = this_sample;
          next_sample += grainlet[i];
        }
      }
    }
    // The pending sample carries into the next block, so each block's first output is the previous
    // block's last grainlet plus any correction owed to it.
    next_sample_ = next_sample;
  }

  float carrier_phase() const { return carrier_phase_; }
  float formant_phase() const { return formant_phase_; }
  float carrier_frequency() const { return carrier_frequency_; }
  float formant_frequency() const { return formant_frequency_; }

 private:
#if defined(DSPLIB_FLOAT4_SSE2)
  // Window on four lanes, when they share a window family.
  static bool FourWindows(const float* carrier_phase, const float* shape, __m128* window) {
    // The family of each lane is tested by integer comparison; a mask of 15 means all four lanes.
    // Any split inside family 0 or 1 returns false. Lanes in neither family all take the last
    // branch, as the scalar else does.
    const __m128 s = _mm_loadu_ps(shape);
    const __m128 x = _mm_mul_ps(_mm_set1_ps(3.0f), s);
    const __m128i family = _mm_cvttps_epi32(x);
    const auto lanes_in = [family](int f) {
      return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(family, _mm_set1_epi32(f))));
    };
    const int first = lanes_in(0);
    const int second = lanes_in(1);
    if ((first != 0 && first != 15) || (second != 0 && second != 15)) return false;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 cp = _mm_loadu_ps(carrier_phase);
    const __m128 u = _mm_sub_ps(one, _mm_sub_ps(x, _mm_cvtepi32_ps(family)));
    __m128 q;
    if (first == 15) {
      const __m128 u3 = _mm_mul_ps(_mm_mul_ps(u, u), u);
      const __m128 stretch = _mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(15.0f), u3));
      q = _mm_add_ps(_mm_min_ps(one, _mm_mul_ps(cp, stretch)), _mm_set1_ps(0.75f));
    } else if (second == 15) {
      const __m128 half = _mm_set1_ps(0.5f);
      const __m128 p = _mm_add_ps(
          _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.499f), u), u), u), _mm_set1_ps(0.001f));
      const __m128 rise = _mm_add_ps(_mm_div_ps(_mm_mul_ps(half, cp), p), _mm_set1_ps(0.75f));
      const __m128 fall = _mm_add_ps(
          _mm_add_ps(half, _mm_div_ps(_mm_mul_ps(half, _mm_sub_ps(cp, p)), _mm_sub_ps(one, p))),
          _mm_set1_ps(0.75f));
      // Both sides of the bump are computed for every lane, and the comparison mask picks rise
      // where phase < p and fall elsewhere, in place of the scalar branch.
      const __m128 before = _mm_cmplt_ps(cp, p);
      q = _mm_or_ps(_mm_and_ps(before, rise), _mm_andnot_ps(before, fall));
    } else {
      const __m128 v = _mm_sub_ps(one, u);
      const __m128 stretch = _mm_add_ps(
          _mm_set1_ps(0.5f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(14.5f), v), v), v));
      q = _mm_min_ps(_mm_set1_ps(0.75f), _mm_add_ps(_mm_mul_ps(cp, stretch), _mm_set1_ps(0.25f)));
    }
    *window = _mm_mul_ps(_mm_add_ps(FourSineLookups(q), one), _mm_set1_ps(0.25f));
    return true;
  }
#endif

  // Held in [0, 1) between samples; each wrap also restarts the formant.
  float carrier_phase_ = 0.0f;
  float formant_phase_ = 0.0f;
  // The value owed to the next output sample: the last grainlet plus any pending correction.
  float next_sample_ = 0.0f;
  // These four fields are where the next block's ramps of carrier frequency, formant frequency,
  // shape and bleed begin.
  float carrier_frequency_ = 0.0f;
  float formant_frequency_ = 0.0f;
  float carrier_shape_ = 0.0f;
  float carrier_bleed_ = 0.0f;
};

}  // namespace osc
