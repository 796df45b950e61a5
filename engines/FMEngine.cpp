#include "FMEngine.h"

#include <algorithm>

#include "dsplib/Float4.h"

#include "FmTables.h"
#include "dsplib/Tables.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// Symmetric 8-tap decimation filter (sum 1), delay 3.5 oversampled steps.
constexpr float kTaps[8] = {0.0244241506f, 0.0929731503f, 0.167129382f, 0.215473324f,
                            0.215473324f,  0.167129382f,  0.0929731503f, 0.0244241506f};

// Phase word of a modulation in cycles, |x| < 32: ((x + 32) 2^26) << 6. The
// modulation comes already scaled by 2^26 (a product with a factor scaled by
// 2^26), which gives the same float: scaling by a power of two is exact and
// commutes with rounding, and a product too small to be a normal float
// leaves the sum at exactly 2^31 either way.
constexpr float kPhaseWordScale = 67108864.0f;
inline uint32_t ScaledPhaseWord(float scaled) {
  return static_cast<uint32_t>(scaled + 2147483648.0f) << 6;
}

// One output sample from four oversampled ones; the filter's other half goes
// into the carry for the next.
inline float Decimate(float& carry, const float* s) {
  const float y = carry + kTaps[4] * s[0] + kTaps[5] * s[1] + kTaps[6] * s[2] + kTaps[7] * s[3];
  carry = kTaps[0] * s[0] + kTaps[1] * s[1] + kTaps[2] * s[2] + kTaps[3] * s[3];
  return y;
}

inline float Sine(uint32_t phase) { return dsplib::SineLookupFixedPoint(phase); }

// Block controls ramped as dsplib::BlockRamp ramps them: carrier and
// modulator frequency, FM amount, feedback.
struct Ramps {
  float c_value[FMEngine::kMaxTogether], c_step[FMEngine::kMaxTogether];
  float m_value[FMEngine::kMaxTogether], m_step[FMEngine::kMaxTogether];
  float a_value[FMEngine::kMaxTogether], a_step[FMEngine::kMaxTogether];
  float b_value[FMEngine::kMaxTogether], b_step[FMEngine::kMaxTogether];
};

// One sample's controls of every engine, modulation depths pre-scaled for
// ScaledPhaseWord. Entries past the engine count stay 0.
struct SampleControls {
  static constexpr int kMax = FMEngine::kMaxTogether;
  alignas(16) float a_scaled[kMax] = {}, sub_scaled[kMax] = {}, frequency_feedback[kMax] = {},
                    phase_feedback_scaled[kMax] = {}, modulator_step[kMax] = {};
  alignas(16) uint32_t carrier_step[kMax] = {}, sub_step[kMax] = {};

  void Advance(Ramps& r, int n) {
    for (int e = 0; e < n; ++e) {
      const float c = r.c_value[e] += r.c_step[e];
      const float m = r.m_value[e] += r.m_step[e];
      const float a = r.a_value[e] += r.a_step[e];
      const float b = r.b_value[e] += r.b_step[e];
      a_scaled[e] = a * kPhaseWordScale;
      sub_scaled[e] = a * (0.25f * kPhaseWordScale);
      frequency_feedback[e] = b < 0.0f ? 0.5f * b * b : 0.0f;
      phase_feedback_scaled[e] = (b > 0.0f ? 0.25f * b * b : 0.0f) * kPhaseWordScale;
      carrier_step[e] = static_cast<uint32_t>(c * 4294967296.0f);
      sub_step[e] = carrier_step[e] >> 1;
      modulator_step[e] = m * 4294967296.0f;
    }
  }
};

#if defined(DSPLIB_FLOAT4_SSE2)
#define QUORVEX_FM_SSE2 1

// Four engines' oversampled steps side by side. Every lane does the scalar
// code's operations in its order, so each engine gets the same bits.
struct Lanes {
  __m128i carrier_phase, modulator_phase, sub_phase;
  __m128 y, out_carry, aux_carry;
};

// Aligned loads of four lanes.
inline __m128 Load(const float* p) { return _mm_load_ps(p); }
inline __m128i Load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

// The unsigned conversions the scalar code makes, for what they get here:
// any value in 0 .. 2^32 (truncated), and an integer near 2^31.
inline __m128i ToUnsigned(__m128 x) {
  const __m128 two31 = _mm_set1_ps(2147483648.0f);
  const __m128 big = _mm_cmpge_ps(x, two31);
  const __m128i i = _mm_cvttps_epi32(_mm_sub_ps(x, _mm_and_ps(big, two31)));
  return _mm_xor_si128(i, _mm_slli_epi32(_mm_castps_si128(big), 31));
}

inline __m128i ScaledPhaseWord4(__m128 scaled) {
  // (scaled + 2^31) is an integer within 2^30 of 2^31: less 2^31 it is exact,
  // and the bit the subtraction takes away is shifted out anyway.
  const __m128 two31 = _mm_set1_ps(2147483648.0f);
  return _mm_slli_epi32(_mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(scaled, two31), two31)), 6);
}

// dsplib::SineLookupFixedPoint: the table read lane by lane, the
// unsigned-to-float conversion in two exact halves and one rounding.
inline __m128 Sine4(__m128i phase) {
  alignas(16) int32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_srli_epi32(phase, 23));
  const __m128i word = _mm_slli_epi32(phase, 9);
  const __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(word, 16)), _mm_set1_ps(65536.0f));
  const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(word, _mm_set1_epi32(0xffff)));
  const __m128 fraction = _mm_mul_ps(_mm_add_ps(high, low), _mm_set1_ps(1.0f / 4294967296.0f));
  const float* t = lut_sine;
  const __m128 a = _mm_setr_ps(t[index[0]], t[index[1]], t[index[2]], t[index[3]]);
  const __m128 b = _mm_setr_ps(t[index[0] + 1], t[index[1] + 1], t[index[2] + 1], t[index[3] + 1]);
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction));
}

inline __m128 Decimate4(__m128& carry, const __m128* s) {
  auto tap = [](int k) { return _mm_set1_ps(kTaps[k]); };
  __m128 y = _mm_add_ps(carry, _mm_mul_ps(tap(4), s[0]));
  y = _mm_add_ps(y, _mm_mul_ps(tap(5), s[1]));
  y = _mm_add_ps(y, _mm_mul_ps(tap(6), s[2]));
  y = _mm_add_ps(y, _mm_mul_ps(tap(7), s[3]));
  __m128 c = _mm_add_ps(_mm_mul_ps(tap(0), s[0]), _mm_mul_ps(tap(1), s[1]));
  c = _mm_add_ps(c, _mm_mul_ps(tap(2), s[2]));
  carry = _mm_add_ps(c, _mm_mul_ps(tap(3), s[3]));
  return y;
}
#endif

}  // namespace

void FMEngine::Init(dsplib::BufferAllocator*) { Reset(); }

void FMEngine::Reset() {
  carrier_phase_ = 0;
  modulator_phase_ = 0;
  sub_phase_ = 0;
  carrier_frequency_ = dsplib::BaseCyclesPerSample(sample_rate);
  modulator_frequency_ = carrier_frequency_;
  amount_ = 0.0f;
  feedback_ = 0.0f;
  feedback_state_ = 0.0f;
}

void FMEngine::SetSampleRate(float rate) {
  sample_rate = rate;
  Reset();
}

void FMEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  FMEngine* self = this;
  const EngineParameters* parameters = &p;
  RenderTogether(&self, &parameters, &out, &aux, 1, size);
}

void FMEngine::RenderTogether(FMEngine* const* engines, const EngineParameters* const* parameters,
                              float* const* outs, float* const* auxs, int count, size_t size) {
  for (int first = 0; first < count; first += kMaxTogether) {
    const int n = std::min(count - first, kMaxTogether);
    // Block controls, ramped as dsplib::BlockRamp ramps them.
    Ramps r;
    for (int e = 0; e < n; ++e) {
      FMEngine& f = *engines[first + e];
      const EngineParameters& p = *parameters[first + e];
      const float ratio = FmQuantizedRatio(p.harmonics);
      const float modulator_note = p.pitch - 24.0f + ratio;
      // Frequencies per oversampled step: two octaves down, four steps a sample.
      const float modulator_target = std::min(
          std::max(dsplib::NoteToCyclesPerSample(modulator_note, f.sample_rate), 0.0f), 0.5f);
      const float carrier_target = dsplib::NoteToCyclesPerSample(p.pitch - 24.0f, f.sample_rate);
      // High modulators would alias: the depth fades out over 40 semitones.
      const float depth = std::min(std::max(1.0f - 0.025f * (modulator_note - 72.0f), 0.0f), 1.0f);
      const float amount_target = 2.0f * p.timbre * p.timbre * depth * depth;
      const float feedback_target = 2.0f * p.morph - 1.0f;
      const auto ramp = [size](float state, float target, float& value, float& step) {
        value = state;
        step = size == 0 ? 0.0f : (target - state) / static_cast<float>(size);
      };
      ramp(f.carrier_frequency_, carrier_target, r.c_value[e], r.c_step[e]);
      ramp(f.modulator_frequency_, modulator_target, r.m_value[e], r.m_step[e]);
      ramp(f.amount_, amount_target, r.a_value[e], r.a_step[e]);
      ramp(f.feedback_, feedback_target, r.b_value[e], r.b_step[e]);
    }

    // The engines' states live in locals for the block: nothing written to an
    // output can alias them. Entries past n stay 0: the vector path runs
    // them as silent lanes.
    alignas(16) uint32_t carrier_phase[kMaxTogether] = {}, modulator_phase[kMaxTogether] = {},
                         sub_phase[kMaxTogether] = {};
    alignas(16) float y[kMaxTogether] = {}, out_carry[kMaxTogether] = {}, aux_carry[kMaxTogether] = {};
    for (int e = 0; e < n; ++e) {
      const FMEngine& f = *engines[first + e];
      carrier_phase[e] = f.carrier_phase_;
      modulator_phase[e] = f.modulator_phase_;
      sub_phase[e] = f.sub_phase_;
      y[e] = f.feedback_state_;
      out_carry[e] = f.out_carry_;
      aux_carry[e] = f.aux_carry_;
    }

    // One sample's controls at a time, in arrays either path reads.
    SampleControls controls;
    const float* const a_scaled = controls.a_scaled;
    const float* const sub_scaled = controls.sub_scaled;
    const float* const frequency_feedback = controls.frequency_feedback;
    const float* const phase_feedback_scaled = controls.phase_feedback_scaled;
    const float* const modulator_step = controls.modulator_step;
    const uint32_t* const carrier_step = controls.carrier_step;
    const uint32_t* const sub_step = controls.sub_step;
#if defined(QUORVEX_FM_SSE2)
    // A vector of one or two live lanes costs more than the scalar steps.
    if (n >= 3) {
      // Groups of four lanes; lanes past n run on zeros and are dropped.
      constexpr int kGroups = kMaxTogether / 4;
      const int groups = (n + 3) / 4;
      Lanes lanes[kGroups];
      for (int g = 0; g < groups; ++g) {
        const int o = 4 * g;
        lanes[g] = {Load(carrier_phase + o), Load(modulator_phase + o), Load(sub_phase + o),
                    Load(y + o),             Load(out_carry + o),       Load(aux_carry + o)};
      }
      for (size_t i = 0; i < size; ++i) {
        controls.Advance(r, n);
        __m128 carrier[kGroups][kOversampling], sub[kGroups][kOversampling];
        __m128i carrier_at[kGroups], sub_at[kGroups];
        for (int g = 0; g < groups; ++g) {
          carrier_at[g] = lanes[g].carrier_phase;
          sub_at[g] = lanes[g].sub_phase;
        }
        for (int k = 0; k < kOversampling; ++k) {
          for (int g = 0; g < groups; ++g) {
            Lanes& l = lanes[g];
            const int o = 4 * g;
            const __m128 y4 = l.y;
            // With one feedback on, the other's term drops out exactly (y is
            // always finite): both are taken, as the scalar code takes one.
            const __m128 factor = _mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(Load(frequency_feedback + o), y4));
            l.modulator_phase =
                _mm_add_epi32(l.modulator_phase, ToUnsigned(_mm_mul_ps(Load(modulator_step + o), factor)));
            const __m128i modulation = ScaledPhaseWord4(_mm_mul_ps(Load(phase_feedback_scaled + o), y4));
            const __m128 mk = Sine4(_mm_add_epi32(l.modulator_phase, modulation));
            carrier_at[g] = _mm_add_epi32(carrier_at[g], Load(carrier_step + o));
            sub_at[g] = _mm_add_epi32(sub_at[g], Load(sub_step + o));
            const __m128 ck =
                Sine4(_mm_add_epi32(carrier_at[g], ScaledPhaseWord4(_mm_mul_ps(mk, Load(a_scaled + o)))));
            sub[g][k] = Sine4(_mm_add_epi32(sub_at[g], ScaledPhaseWord4(_mm_mul_ps(ck, Load(sub_scaled + o)))));
            carrier[g][k] = ck;
            l.y = _mm_add_ps(y4, _mm_mul_ps(_mm_set1_ps(0.05f), _mm_sub_ps(ck, y4)));
          }
        }
        for (int g = 0; g < groups; ++g) {
          Lanes& l = lanes[g];
          l.carrier_phase = carrier_at[g];
          l.sub_phase = sub_at[g];
          alignas(16) float o[4], x[4];
          _mm_store_ps(o, Decimate4(l.out_carry, carrier[g]));
          _mm_store_ps(x, Decimate4(l.aux_carry, sub[g]));
          for (int t = 0; t < 4 && 4 * g + t < n; ++t) {
            outs[first + 4 * g + t][i] = o[t];
            auxs[first + 4 * g + t][i] = x[t];
          }
        }
      }
      for (int g = 0; g < groups; ++g) {
        auto word = [g](uint32_t* x, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(x + 4 * g), v); };
        word(carrier_phase, lanes[g].carrier_phase);
        word(modulator_phase, lanes[g].modulator_phase);
        word(sub_phase, lanes[g].sub_phase);
        _mm_store_ps(y + 4 * g, lanes[g].y);
        _mm_store_ps(out_carry + 4 * g, lanes[g].out_carry);
        _mm_store_ps(aux_carry + 4 * g, lanes[g].aux_carry);
      }
    } else
#endif
    {
      for (size_t i = 0; i < size; ++i) {
        controls.Advance(r, n);
        uint32_t modulator_increment[kMaxTogether];
        for (int e = 0; e < n; ++e) modulator_increment[e] = static_cast<uint32_t>(modulator_step[e]);
        float carrier[kMaxTogether][kOversampling];
        float sub[kMaxTogether][kOversampling];
        for (int k = 0; k < kOversampling; ++k) {
          const uint32_t steps = static_cast<uint32_t>(k + 1);
          for (int e = 0; e < n; ++e) {
            // At most one feedback is on; with the other at 0 its term drops
            // out exactly (y is always finite), so it is not computed.
            float mk;
            if (frequency_feedback[e] != 0.0f) {
              modulator_phase[e] +=
                  static_cast<uint32_t>(modulator_step[e] * (1.0f + frequency_feedback[e] * y[e]));
              mk = Sine(modulator_phase[e]);
            } else {
              modulator_phase[e] += modulator_increment[e];
              mk = Sine(modulator_phase[e] + ScaledPhaseWord(phase_feedback_scaled[e] * y[e]));
            }
            const float ck = Sine(carrier_phase[e] + steps * carrier_step[e] + ScaledPhaseWord(mk * a_scaled[e]));
            sub[e][k] = Sine(sub_phase[e] + steps * sub_step[e] + ScaledPhaseWord(ck * sub_scaled[e]));
            carrier[e][k] = ck;
            y[e] += 0.05f * (ck - y[e]);
          }
        }
        for (int e = 0; e < n; ++e) {
          carrier_phase[e] += 4u * carrier_step[e];
          sub_phase[e] += 4u * sub_step[e];
          outs[first + e][i] = Decimate(out_carry[e], carrier[e]);
          auxs[first + e][i] = Decimate(aux_carry[e], sub[e]);
        }
      }
    }

    for (int e = 0; e < n; ++e) {
      FMEngine& f = *engines[first + e];
      f.carrier_phase_ = carrier_phase[e];
      f.modulator_phase_ = modulator_phase[e];
      f.sub_phase_ = sub_phase[e];
      f.feedback_state_ = y[e];
      f.out_carry_ = out_carry[e];
      f.aux_carry_ = aux_carry[e];
    }
    for (int e = 0; e < n; ++e) {
      FMEngine& f = *engines[first + e];
      f.carrier_frequency_ = r.c_value[e];
      f.modulator_frequency_ = r.m_value[e];
      f.amount_ = r.a_value[e];
      f.feedback_ = r.b_value[e];
    }
  }
}

}  // namespace osc
