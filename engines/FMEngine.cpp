#include "FMEngine.h"

#include <algorithm>

#include "FmTables.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// Symmetric 8-tap decimation filter (sum 1), delay 3.5 oversampled steps.
constexpr float kTaps[8] = {0.0244241506f, 0.0929731503f, 0.167129382f, 0.215473324f,
                            0.215473324f,  0.167129382f,  0.0929731503f, 0.0244241506f};

// Phase word of a modulation in cycles, |x| < 32.
inline uint32_t PhaseWord(float x) {
  return static_cast<uint32_t>((x + 32.0f) * 67108864.0f) << 6;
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
  const float ratio = FmQuantizedRatio(p.harmonics);
  const float modulator_note = p.pitch - 24.0f + ratio;
  // Frequencies per oversampled step: two octaves down, four steps a sample.
  const float modulator_target =
      std::min(std::max(dsplib::NoteToCyclesPerSample(modulator_note, sample_rate), 0.0f), 0.5f);
  const float carrier_target = dsplib::NoteToCyclesPerSample(p.pitch - 24.0f, sample_rate);
  // High modulators would alias: the depth fades out over 40 semitones.
  const float depth = std::min(std::max(1.0f - 0.025f * (modulator_note - 72.0f), 0.0f), 1.0f);
  const float amount_target = 2.0f * p.timbre * p.timbre * depth * depth;
  const float feedback_target = 2.0f * p.morph - 1.0f;

  dsplib::BlockRamp carrier_frequency(&carrier_frequency_, carrier_target, size);
  dsplib::BlockRamp modulator_frequency(&modulator_frequency_, modulator_target, size);
  dsplib::BlockRamp amount(&amount_, amount_target, size);
  dsplib::BlockRamp feedback(&feedback_, feedback_target, size);

  for (size_t i = 0; i < size; ++i) {
    const float c = carrier_frequency.Next();
    const float m = modulator_frequency.Next();
    const float a = amount.Next();
    const float b = feedback.Next();

    const float frequency_feedback = b < 0.0f ? 0.5f * b * b : 0.0f;
    const float phase_feedback = b > 0.0f ? 0.25f * b * b : 0.0f;
    const uint32_t carrier_step = static_cast<uint32_t>(c * 4294967296.0f);
    const uint32_t sub_step = carrier_step >> 1;
    const float modulator_step = m * 4294967296.0f;

    float y = feedback_state_;
    float carrier[kOversampling];
    float sub[kOversampling];
    for (int k = 0; k < kOversampling; ++k) {
      const uint32_t n = static_cast<uint32_t>(k + 1);
      modulator_phase_ +=
          static_cast<uint32_t>(modulator_step * (1.0f + frequency_feedback * y));
      const float mk = Sine(modulator_phase_ + PhaseWord(phase_feedback * y));
      const float ck = Sine(carrier_phase_ + n * carrier_step + PhaseWord(mk * a));
      sub[k] = Sine(sub_phase_ + n * sub_step + PhaseWord(ck * a * 0.25f));
      carrier[k] = ck;
      y += 0.05f * (ck - y);
    }
    carrier_phase_ += 4u * carrier_step;
    sub_phase_ += 4u * sub_step;
    feedback_state_ = y;

    out[i] = out_carry_ + kTaps[4] * carrier[0] + kTaps[5] * carrier[1] +
             kTaps[6] * carrier[2] + kTaps[7] * carrier[3];
    out_carry_ = kTaps[0] * carrier[0] + kTaps[1] * carrier[1] + kTaps[2] * carrier[2] +
                 kTaps[3] * carrier[3];
    aux[i] = aux_carry_ + kTaps[4] * sub[0] + kTaps[5] * sub[1] + kTaps[6] * sub[2] +
             kTaps[7] * sub[3];
    aux_carry_ = kTaps[0] * sub[0] + kTaps[1] * sub[1] + kTaps[2] * sub[2] + kTaps[3] * sub[3];
  }
}

}  // namespace osc
