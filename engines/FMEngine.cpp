#include "FMEngine.h"

#include <algorithm>

#include "FmTables.h"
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
    float c_value[kMaxTogether], c_step[kMaxTogether], m_value[kMaxTogether], m_step[kMaxTogether],
        a_value[kMaxTogether], a_step[kMaxTogether], b_value[kMaxTogether], b_step[kMaxTogether];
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
      ramp(f.carrier_frequency_, carrier_target, c_value[e], c_step[e]);
      ramp(f.modulator_frequency_, modulator_target, m_value[e], m_step[e]);
      ramp(f.amount_, amount_target, a_value[e], a_step[e]);
      ramp(f.feedback_, feedback_target, b_value[e], b_step[e]);
    }

    // The engines' states live in locals for the block: nothing written to an
    // output can alias them.
    uint32_t carrier_phase[kMaxTogether], modulator_phase[kMaxTogether], sub_phase[kMaxTogether];
    float y[kMaxTogether], out_carry[kMaxTogether], aux_carry[kMaxTogether];
    for (int e = 0; e < n; ++e) {
      const FMEngine& f = *engines[first + e];
      carrier_phase[e] = f.carrier_phase_;
      modulator_phase[e] = f.modulator_phase_;
      sub_phase[e] = f.sub_phase_;
      y[e] = f.feedback_state_;
      out_carry[e] = f.out_carry_;
      aux_carry[e] = f.aux_carry_;
    }

    for (size_t i = 0; i < size; ++i) {
      // Modulation depths pre-scaled for ScaledPhaseWord.
      float a_scaled[kMaxTogether], sub_scaled[kMaxTogether], frequency_feedback[kMaxTogether],
          phase_feedback_scaled[kMaxTogether], modulator_step[kMaxTogether];
      uint32_t carrier_step[kMaxTogether], sub_step[kMaxTogether], modulator_increment[kMaxTogether];
      float carrier[kMaxTogether][kOversampling];
      float sub[kMaxTogether][kOversampling];
      for (int e = 0; e < n; ++e) {
        const float c = c_value[e] += c_step[e];
        const float m = m_value[e] += m_step[e];
        const float a = a_value[e] += a_step[e];
        const float b = b_value[e] += b_step[e];
        a_scaled[e] = a * kPhaseWordScale;
        sub_scaled[e] = a * (0.25f * kPhaseWordScale);
        frequency_feedback[e] = b < 0.0f ? 0.5f * b * b : 0.0f;
        phase_feedback_scaled[e] = (b > 0.0f ? 0.25f * b * b : 0.0f) * kPhaseWordScale;
        carrier_step[e] = static_cast<uint32_t>(c * 4294967296.0f);
        sub_step[e] = carrier_step[e] >> 1;
        modulator_step[e] = m * 4294967296.0f;
        modulator_increment[e] = static_cast<uint32_t>(modulator_step[e]);
      }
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
      f.carrier_frequency_ = c_value[e];
      f.modulator_frequency_ = m_value[e];
      f.amount_ = a_value[e];
      f.feedback_ = b_value[e];
    }
  }
}

}  // namespace osc
