#include "VirtualAnalogEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "RenderPasses.h"
#include "VariableShapeLanes.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

// Unison, fifth, octave, octave and fifth, two octaves; slightly sharp so the
// pairs beat gently instead of locking.
const float intervals[5] = {0.0f, 7.01f, 12.01f, 19.01f, 24.01f};

namespace {

using dsplib::Clamp;

}  // namespace

void VirtualAnalogEngine::Init(dsplib::BufferAllocator* allocator) {
  pair_a_.Init();
  pair_b_.Init(0.25f);  // resets a quarter cycle apart so aux is never silent
  square_.Init();
  ramp_ = RampPlateauOscillator();
  square_gain_ = 0.0f;
  ramp_gain_ = 0.0f;
  scratch_ = allocator->Allocate<float>(kMaxPass);
}

float VirtualAnalogEngine::Detune(float harmonics) {
  const float x = Clamp(2.05f * harmonics - 1.025f, -1.0f, 1.0f);
  const float y = std::fabs(x) * 3.9999f;
  const int i = static_cast<int>(y);
  const float u = y - static_cast<float>(i);
  float s = u * u * (3.0f - 2.0f * u);
  s = s * s * (3.0f - 2.0f * s);
  const float d = intervals[i] + (intervals[i + 1] - intervals[i]) * s;
  return x < 0.0f ? -d : d;
}

void VirtualAnalogEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                                 size_t size, bool*) {
  RenderInPasses(this, &VirtualAnalogEngine::RenderPass, parameters, out, aux, size, kMaxPass);
}

void VirtualAnalogEngine::RenderPass(const EngineParameters& p, float* out, float* aux,
                                     size_t size) {
  const float detune = Detune(p.harmonics);
  const float sync_shift = 48.0f * p.timbre * p.timbre;
  const float square_shift =
      p.timbre >= 0.5f ? 192.0f * (p.timbre - 0.5f) * (p.timbre - 0.5f) : 0.0f;
  const float fa = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float fb = dsplib::NoteToCyclesPerSample(p.pitch + detune, sample_rate);
  const float fc = dsplib::NoteToCyclesPerSample(p.pitch + sync_shift, sample_rate);
  const float fd = dsplib::NoteToCyclesPerSample(p.pitch + detune + sync_shift, sample_rate);
  const float fe = dsplib::NoteToCyclesPerSample(p.pitch + square_shift, sample_rate);

  const float m = p.morph;
  const float pair_shape = Clamp(1.5f * m, 0.0f, 1.0f);
  const float pair_width = Clamp(0.5f + 1.46f * (m - 0.66f), 0.5f, 0.995f);
  const float square_width = Clamp(1.3f * p.timbre - 0.15f, 0.005f, 0.5f);
  const float ramp_width = Clamp(1.1f * (m < 0.5f ? m + 0.5f : 2.0f - 2.0f * m), 0.005f, 1.0f);
  const float ramp_shape = Clamp(10.0f - 21.0f * m, 0.0f, 1.0f);
  const float ramp_amount = Clamp(8.0f * (1.0f - m), 0.02f, 1.0f);
  const float square_amount = std::min(8.0f * p.timbre, 1.0f);

  const VariableShapeLane lanes[3] = {
      {&pair_a_, true, fa, fc, pair_width, pair_shape, 0.0f, out},
      {&pair_b_, true, fb, fd, pair_width, pair_shape, 0.0f, aux},
      {&square_, true, fa, fe, square_width, 1.0f, 0.0f, scratch_},
  };
  RenderVariableShapeLanes<false>(lanes, 3, size);
  for (size_t i = 0; i < size; ++i) aux[i] = 0.5f * (aux[i] - out[i]);

  ramp_.Render(fb, ramp_width, ramp_shape, out, size);

  // Normalised so that the louder of the two sits at full level.
  const float norm = 1.0f / std::max(ramp_amount, square_amount);
  dsplib::BlockRamp square_gain(&square_gain_, 0.3f * square_amount * norm, size);
  dsplib::BlockRamp ramp_gain(&ramp_gain_, 0.5f * ramp_amount * norm, size);
  for (size_t i = 0; i < size; ++i) {
    const float rg = ramp_gain.Next();
    const float sg = square_gain.Next();
    out[i] = rg * out[i] + sg * scratch_[i];
  }
}

// Rises to pw, then holds at a plateau above full scale (waveshape 0), or a
// triangle peaking at pw (waveshape 1). Only the plateau edges and the kinks
// are band-limited; the slope change of the plateau is not.
void VirtualAnalogEngine::RampPlateauOscillator::Render(float frequency_target,
                                                        float pulse_width_target,
                                                        float waveshape_target, float* out,
                                                        size_t size) {
  // The loop runs on a copy: out may alias the members, so the compiler
  // would store and reload them every sample.
  RampPlateauOscillator o = *this;
  o.RenderLoop(frequency_target, pulse_width_target, waveshape_target, out, size);
  *this = o;
}

void VirtualAnalogEngine::RampPlateauOscillator::RenderLoop(float frequency_target,
                                                            float pulse_width_target,
                                                            float waveshape_target, float* out,
                                                            size_t size) {
  const float f_target = std::min(frequency_target, 0.25f);
  float pw_target = 0.5f;
  if (frequency_target < 0.25f) {
    pw_target = std::min(pulse_width_target, 1.0f - 2.0f * f_target);
    pw_target = std::max(pw_target, 2.0f * f_target);
  }
  dsplib::BlockRamp f_ramp(&frequency, f_target, size);
  dsplib::BlockRamp pw_ramp(&pulse_width, pw_target, size);
  dsplib::BlockRamp ws_ramp(&waveshape, waveshape_target, size);

  // The width mostly holds still over a block: its slopes' divisions are
  // redone only when it changes a bit.
  float su = 0.0f, sd = 0.0f;
  uint32_t slopes_pw = 0;
  for (size_t n = 0; n < size; ++n) {
    const float f = f_ramp.Next();
    const float pw = pw_ramp.Next();
    const float ws = ws_ramp.Next();
    uint32_t pw_bits;
    std::memcpy(&pw_bits, &pw, sizeof pw_bits);
    if (n == 0 || pw_bits != slopes_pw) {
      su = 1.0f / pw;
      // At sub-audio rates the width ramp can round onto 1 itself; the
      // falling part then has no length and no slope, rather than an
      // infinite one.
      const float fall = 1.0f - pw;
      sd = fall > 0.0f ? 1.0f / fall : 0.0f;
      slopes_pw = pw_bits;
    }

    float this_sample = next_sample;
    next_sample = 0.0f;
    phase += f;
    if (!high && phase >= pw) {
      const float t = (phase - pw) / (previous_pulse_width - pw + f);
      const float step = (1.2f - pw) * (1.0f - ws);
      const float kink = -ws * (su + sd) * f;
      this_sample += step * dsplib::StepCorrectionCurrent(t);
      next_sample += step * dsplib::StepCorrectionFollowing(t);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      high = true;
    } else if (phase >= 1.0f) {
      phase -= 1.0f;
      const float t = phase / f;
      const float step = -1.2f * (1.0f - ws);
      const float kink = ws * (su + sd) * f;
      this_sample += step * dsplib::StepCorrectionCurrent(t);
      next_sample += step * dsplib::StepCorrectionFollowing(t);
      this_sample += kink * dsplib::KinkCorrectionCurrent(t);
      next_sample += kink * dsplib::KinkCorrectionFollowing(t);
      high = false;
    }

    float a, b;
    if (phase < pw) {
      a = phase * su;
      b = phase;
    } else {
      a = 1.0f - (phase - pw) * sd;
      b = 1.2f;
    }
    next_sample += (1.0f - ws) * b + ws * a;
    previous_pulse_width = pw;
    out[n] = (2.0f * this_sample - 1.0f) / 1.2f;
  }
}

}  // namespace osc
