#include "WaveshapingEngine.h"

#include <algorithm>
#include <cmath>

#include "WaveshapingTables.h"
#include "dsplib/Clamp.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

// The corner residuals hold for a crossing inside the last sample. When the
// pulse width ramps across the phase the distance can be many samples (at low
// notes, thousands), and the polynomial would then blow up, so it is held to
// one sample.
inline float CrossingFraction(float t) { return std::min(std::max(t, 0.0f), 1.0f); }

using dsplib::Clamp;

// Pulse width kept two samples away from either end; the lower bound wins.
inline float PulseWidthFor(float target, float frequency) {
  return std::max(std::min(target, 1.0f - 2.0f * frequency), 2.0f * frequency);
}

// Keeps the curve pair and the fold window inside their tables.
constexpr float kLastCurvePosition = 4.9999f;
constexpr float kLastFoldPosition = 512.9999f;

}  // namespace

void RenderSlope(Oscillator& oscillator, float frequency, float pulse_width,
                 float* out, size_t size) {
  dsplib::BlockRamp frequency_ramp(&oscillator.frequency, frequency, size);
  dsplib::BlockRamp pulse_width_ramp(&oscillator.pulse_width, pulse_width, size);
  float phase = oscillator.phase;
  float next_sample = oscillator.next_sample;
  bool rising = oscillator.high;
  for (size_t i = 0; i < size; ++i) {
    const float f = frequency_ramp.Next();
    const float pw = pulse_width_ramp.Next();
    phase += f;
    const float slope_up = 1.0f / pw;
    const float slope_down = 1.0f / (1.0f - pw);
    float this_sample = next_sample;
    next_sample = 0.0f;

    const bool now_rising = phase < pw;
    if (now_rising != rising) {
      const float t = CrossingFraction((phase - pw) / f);
      const float kink = -f * (slope_up + slope_down);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      rising = now_rising;
    }

    float naive;
    if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = CrossingFraction(phase / f);
      const float kink = f * (slope_up + slope_down);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      rising = true;
      naive = phase * slope_up;
    } else {
      naive = rising ? phase * slope_up : 1.0f - (phase - pw) * slope_down;
    }
    next_sample += naive;
    out[i] = 2.0f * this_sample - 1.0f;
  }
  oscillator.phase = phase;
  oscillator.next_sample = next_sample;
  oscillator.high = rising;
}

void WaveshapingEngine::Init(dsplib::BufferAllocator*) {
  slope_.Init();
  triangle_.Init();
  shape_ = 0.0f;
  fold_gain_ = 0.0f;
  overtone_gain_ = 0.0f;
}

float WaveshapingEngine::Waveshape(float x, float shape) {
  const float position = Clamp(shape * 3.9999f, 0.0f, kLastCurvePosition);
  const int n = static_cast<int>(position);
  const float blend = position - static_cast<float>(n);
  const int16_t* a = lookup_table_i16_table[n];
  const int16_t* b = lookup_table_i16_table[n + 1];

  const float y = x * 127.0f + 128.0f;
  const int whole = static_cast<int>(y);
  const int j = whole & 255;  // modulo 256, also for negative indices
  const float r = y - static_cast<float>(whole);
  const float a0 = static_cast<float>(a[j]);
  const float b0 = static_cast<float>(b[j]);
  const float wa = (a0 + (static_cast<float>(a[j + 1]) - a0) * r) / 32768.0f;
  const float wb = (b0 + (static_cast<float>(b[j + 1]) - b0) * r) / 32768.0f;
  return wa + (wb - wa) * blend;
}

WaveshapingEngine::FoldPosition WaveshapingEngine::FoldAt(float v) {
  const float z = Clamp((v + 0.5f) * 512.0f, 0.0f, kLastFoldPosition);
  const int k = static_cast<int>(z);
  return {k, z - static_cast<float>(k)};
}

float WaveshapingEngine::FoldRead(const float* table, FoldPosition p) {
  return dsplib::HermiteFourPoint(table[p.k], table[p.k + 1], table[p.k + 2],
                                  table[p.k + 3], p.q);
}

void WaveshapingEngine::Render(const EngineParameters& parameters, float* out,
                               float* aux, size_t size, bool*) {
  if (size == 0) return;
  const float m = parameters.morph;
  const float h = parameters.harmonics;
  const float t = parameters.timbre;

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate);
  const float f = Clamp(f0, 0.000001f, 0.25f);
  RenderSlope(slope_, f, PulseWidthFor(0.5f + 0.45f * m, f), out, size);
  RenderSlope(triangle_, f, PulseWidthFor(0.5f, f), aux, size);

  // Pull shape and folding back as the note's expected brightness nears
  // half the sample rate.
  const float k1 = 3.0f + 5.0f * std::fabs(m - 0.5f);
  const float a1 = Clamp(1.0f - (f0 * k1 - 0.03125f) / 0.46875f, 0.0f, 1.0f);
  const float a1_cubed = a1 * a1 * a1;
  const float k2 = 3.0f + 5.0f * 2.0f * std::fabs(h - 0.5f) * a1_cubed;
  const float a2 = Clamp(1.0f - (f0 * k1 * k2 - 0.0416666679f) / 0.458333343f, 0.0f, 1.0f);

  const float a2_cubed = a2 * a2 * a2;
  const float u = t * (2.0f - t);
  dsplib::BlockRamp shape(&shape_, 0.5f + (h - 0.5f) * a1_cubed, size);
  dsplib::BlockRamp fold_gain(&fold_gain_, 0.03f + 0.46f * t * a2_cubed, size);
  dsplib::BlockRamp overtone_gain(&overtone_gain_, u * (2.0f - u), size);

  for (size_t i = 0; i < size; ++i) {
    const float w = Waveshape(out[i], shape.Next());
    const FoldPosition position = FoldAt(w * fold_gain.Next());
    out[i] = FoldRead(lut_fold, position);
    const float sine = dsplib::SineLookupWrapped(0.25f * aux[i] + 0.5f);
    aux[i] = sine + overtone_gain.Next() * (-FoldRead(lut_fold_2, position) - sine);
  }
}

}  // namespace osc
