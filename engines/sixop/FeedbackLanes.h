#pragma once

#include <cstddef>

#include "sixop/FmOperator.h"

namespace osc {
namespace fm {

// Runs the feedback chains of several voices (all of length n, already
// through Begin) over size samples, each lane one chain: a chain's samples
// wait on each other through the loop, the chains of different voices do
// not. Every lane makes its chain's Step operations in their order, so each
// chain gets the bits Run gives it. Writes the chains' outputs (plain, not
// added) to out[k] and leaves every chain ready for End.
#if defined(SIXOP_SSE2)
namespace detail {

// PhaseOffsetBounded of four values v = (m + 32) 2^26 with |m| <= 4, as a
// chain's signals are (amplitudes at most 4, feedback gain at most 1/4): v
// lies within 2^28 of 2^31, so v - 2^31 is exact and an integer that fits
// the 32-bit conversion, and 2^31 shifted by 6 vanishes modulo 2^32.
inline __m128i PhaseOffsetNear2Pow31(__m128 v) {
  return _mm_slli_epi32(_mm_cvttps_epi32(_mm_sub_ps(v, _mm_set1_ps(kTwoPow31))), 6);
}

}  // namespace detail
#endif

template <int n>
void RunFeedbackChains(FeedbackChain<n>* const* chains, float* const* out, int count,
                       size_t size) {
#if defined(SIXOP_SSE2)
  constexpr int kGroups = 2;  // two independent groups of four interleave
  constexpr int kLanes = 4 * kGroups;
  constexpr size_t kMaxSize = 32;
  for (int first = 0; first < count; first += kLanes) {
    const int lanes = count - first < kLanes ? count - first : kLanes;
    FeedbackChain<n>* const* c = chains + first;
    for (size_t from = 0; from < size; from += kMaxSize) {
      const size_t length = size - from < kMaxSize ? size - from : kMaxSize;
      alignas(16) uint32_t increment[n][kLanes] = {}, phase[n][kLanes] = {};
      alignas(16) float amplitude[n][kLanes] = {}, step[n][kLanes] = {};
      alignas(16) float y1s[kLanes] = {}, y2s[kLanes] = {}, fb[kLanes] = {},
                        fb_step[kLanes] = {};
      for (int k = 0; k < lanes; ++k) {
        for (int i = 0; i < n; ++i) {
          increment[i][k] = c[k]->increment[i];
          phase[i][k] = c[k]->phase[i];
          amplitude[i][k] = c[k]->amplitude[i];
          step[i][k] = c[k]->amplitude_step[i];
        }
        y1s[k] = c[k]->y1s;
        y2s[k] = c[k]->y2s;
        fb[k] = c[k]->fb_amplitude;
        fb_step[k] = c[k]->fb_step;
      }
      const auto load = [](const float* p) { return _mm_load_ps(p); };
      const auto load_i = [](const uint32_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
      };
      const int groups = lanes > 4 ? 2 : 1;
      __m128i v_increment[kGroups][n], v_phase[kGroups][n];
      __m128 v_amplitude[kGroups][n], v_step[kGroups][n];
      __m128 v_y1s[kGroups], v_y2s[kGroups], v_fb[kGroups], v_fb_step[kGroups];
      for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < n; ++i) {
          v_increment[g][i] = load_i(increment[i] + 4 * g);
          v_phase[g][i] = load_i(phase[i] + 4 * g);
          v_amplitude[g][i] = load(amplitude[i] + 4 * g);
          v_step[g][i] = load(step[i] + 4 * g);
        }
        v_y1s[g] = load(y1s + 4 * g);
        v_y2s[g] = load(y2s + 4 * g);
        v_fb[g] = load(fb + 4 * g);
        v_fb_step[g] = load(fb_step + 4 * g);
      }
      alignas(16) float x[kMaxSize][kLanes];
      const __m128 two31 = _mm_set1_ps(detail::kTwoPow31);
      const auto step_group = [&](int g, size_t s) {
        __m128 v = _mm_add_ps(_mm_add_ps(v_y1s[g], v_y2s[g]), two31);
        for (int i = 0; i < n; ++i) {
          v_phase[g][i] = _mm_add_epi32(v_phase[g][i], v_increment[g][i]);
          const __m128 sine =
              detail::Sine4(_mm_add_epi32(v_phase[g][i], detail::PhaseOffsetNear2Pow31(v)));
          if (i + 1 < n) {
            v = _mm_add_ps(_mm_mul_ps(sine, v_amplitude[g][i]), two31);
          } else {
            _mm_store_ps(x[s] + 4 * g, _mm_mul_ps(sine, v_amplitude[g][i]));
            v_y2s[g] = v_y1s[g];
            v_y1s[g] = _mm_mul_ps(sine, v_fb[g]);
            v_fb[g] = _mm_add_ps(v_fb[g], v_fb_step[g]);
          }
          v_amplitude[g][i] = _mm_add_ps(v_amplitude[g][i], v_step[g][i]);
        }
      };
      if (groups == 2) {
        for (size_t s = 0; s < length; ++s) {
          step_group(0, s);
          step_group(1, s);
        }
      } else {
        for (size_t s = 0; s < length; ++s) step_group(0, s);
      }
      for (int g = 0; g < kGroups; ++g) {
        for (int i = 0; i < n; ++i) {
          _mm_store_si128(reinterpret_cast<__m128i*>(phase[i] + 4 * g), v_phase[g][i]);
          _mm_store_ps(amplitude[i] + 4 * g, v_amplitude[g][i]);
        }
        _mm_store_ps(y1s + 4 * g, v_y1s[g]);
        _mm_store_ps(y2s + 4 * g, v_y2s[g]);
        _mm_store_ps(fb + 4 * g, v_fb[g]);
      }
      for (int k = 0; k < lanes; ++k) {
        FeedbackChain<n>& chain = *c[k];
        for (int i = 0; i < n; ++i) {
          chain.phase[i] = phase[i][k];
          chain.amplitude[i] = amplitude[i][k];
        }
        chain.y1s = y1s[k];
        chain.y2s = y2s[k];
        chain.fb_amplitude = fb[k];
        float* o = out[first + k] + from;
        for (size_t s = 0; s < length; ++s) o[s] = x[s][k];
        // The plain history: the last two outputs.
        chain.y2 = length >= 2 ? x[length - 2][k] : chain.y1;
        chain.y1 = x[length - 1][k];
      }
    }
  }
#else
  for (int k = 0; k < count; ++k) chains[k]->template Run<false>(out[k], 0, size);
#endif
}

}  // namespace fm
}  // namespace osc
