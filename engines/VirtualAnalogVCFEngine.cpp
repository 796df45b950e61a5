#include "VirtualAnalogVCFEngine.h"

#include <algorithm>
#include <cmath>

#include "Float4Lanes.h"
#include "VariableShapeLanes.h"
#include "dsplib/Clamp.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

using dsplib::Clamp;

}  // namespace

void VirtualAnalogVCFEngine::Init(dsplib::BufferAllocator*) {
  filter_1_.Init();
  filter_2_.Init();
  oscillator_.Init();
  sub_oscillator_.Init();
  cutoff_ = 0.0f;
  stage_mix_ = 0.0f;
  resonance_ = 0.0f;
  input_gain_ = 0.0f;
  sub_level_ = 0.0f;
}

void VirtualAnalogVCFEngine::Render(const EngineParameters& p, float* out, float* aux,
                                    size_t size, bool*) {
  const float m = p.morph;
  const float h = p.harmonics;
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);

  // Sawtooth up to 0.25, square at 0.5, narrowing pulse towards 0.75.
  const float waveshape = Clamp(2.0f * m, 0.5f, 1.0f);
  const float pulse_width = Clamp(m <= 0.75f ? 2.0f * m - 0.5f : 2.5f - 2.0f * m, 0.5f, 0.98f);
  // The sub sits a little under an octave down, so it drifts against the
  // main oscillator.
  const VariableShapeLane lanes[2] = {
      {&oscillator_, false, 0.0f, f0, pulse_width, waveshape, 0.0f, out},
      {&sub_oscillator_, false, 0.0f, 0.501f * f0, 0.5f, 1.0f, 0.0f, aux},
  };
  RenderVariableShapeLanes<false>(lanes, 2, size);

  // The cutoff tracks the note: at timbre 0.2 it sits on the fundamental.
  // Timbre clamped: outside 0..1 it would read past the pitch table.
  const float cutoff_target =
      f0 * dsplib::PitchRatioFromSemitones((dsplib::Clamp01(p.timbre) - 0.2f) * 120.0f);
  const float stage_mix_target = Clamp(2.6f - 4.0f * h, 0.0f, 1.0f);
  const float k = 2.667f * std::max(std::fabs(h - 0.5f) - 0.125f, 0.0f);
  const float k2 = k * k;
  const float resonance_target = 48.0f * k2 * k2;
  // Less drive when the resonance is high.
  const float input_gain_target =
      std::max(0.7f - 0.3f * k2, std::min(h + 0.15f, 1.0f));
  const float sub_level_target = 5.0f * std::max(std::fabs(m - 0.5f) - 0.3f, 0.0f);

  dsplib::BlockRamp cutoff(&cutoff_, cutoff_target, size);
  dsplib::BlockRamp stage_mix(&stage_mix_, stage_mix_target, size);
  dsplib::BlockRamp resonance(&resonance_, resonance_target, size);
  dsplib::BlockRamp input_gain(&input_gain_, input_gain_target, size);
  dsplib::BlockRamp sub_level(&sub_level_, sub_level_target, size);

  // Only the two filter recurrences are serial: the coefficients, the input
  // and output saturation and the stage mix run before and after them, four
  // samples at a time where the target allows.
  constexpr size_t kChunk = 16;
  Lanes l;
  // Local filters: the stores into l could otherwise be taken to reach the
  // members, which would then be written and reread every sample.
  dsplib::StateVariableFilter filter_1 = filter_1_, filter_2 = filter_2_;
  struct Filtered {
    float y1, lp2, hp1;
  };
  const auto filter = [&](size_t j) {
    filter_1.g = filter_2.g = l.g[j];
    filter_1.r = l.r1[j];
    filter_1.h = l.h1[j];
    filter_2.r = l.r2[j];
    filter_2.h = l.h2[j];
    const auto stage_1 = filter_1.Process(l.x[j]);
    const float y1 = dsplib::SoftSaturate(stage_1.lp * l.gain[j]);
    return Filtered{y1, filter_2.Process(y1).lp, stage_1.hp};
  };
  for (size_t i = 0; i < size; i += kChunk) {
    const size_t n = std::min(kChunk, size - i);
    size_t j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
    for (; j + 4 <= n; j += 4) {
      _mm_store_ps(l.cutoff + j, dsplib::NextFour(cutoff));
      _mm_store_ps(l.mix + j, dsplib::NextFour(stage_mix));
      _mm_store_ps(l.resonance + j, dsplib::NextFour(resonance));
      _mm_store_ps(l.gain + j, dsplib::NextFour(input_gain));
      _mm_store_ps(l.sub + j, dsplib::NextFour(sub_level));
    }
#endif
    for (; j < n; ++j) {
      l.cutoff[j] = cutoff.Next();
      l.mix[j] = stage_mix.Next();
      l.resonance[j] = resonance.Next();
      l.gain[j] = input_gain.Next();
      l.sub[j] = sub_level.Next();
    }
    Prepare(l, out + i, aux + i, n);
    j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
    for (; j + 4 <= n; j += 4) {
      const Filtered a = filter(j), b = filter(j + 1), c = filter(j + 2), d = filter(j + 3);
      _mm_store_ps(l.y1 + j, _mm_setr_ps(a.y1, b.y1, c.y1, d.y1));
      _mm_store_ps(l.lp2 + j, _mm_setr_ps(a.lp2, b.lp2, c.lp2, d.lp2));
      _mm_store_ps(l.hp1 + j, _mm_setr_ps(a.hp1, b.hp1, c.hp1, d.hp1));
    }
#endif
    for (; j < n; ++j) {
      const Filtered a = filter(j);
      l.y1[j] = a.y1;
      l.lp2[j] = a.lp2;
      l.hp1[j] = a.hp1;
    }
    Finish(l, out + i, aux + i, n);
  }
  filter_1_ = filter_1;
  filter_2_ = filter_2;
}

// Per sample: g = FastTanPiFine(min(cutoff, 0.25)), the two stages' damping
// and gain as StateVariableFilter::Set makes them, and the saturated input.
void VirtualAnalogVCFEngine::Prepare(Lanes& l, const float* out, const float* aux, size_t n) {
  size_t j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const auto k = [](float v) { return _mm_set1_ps(v); };
  for (; j + 4 <= n; j += 4) {
    const __m128 fc = _mm_min_ps(k(0.25f), _mm_load_ps(l.cutoff + j));
    const __m128 f2 = _mm_mul_ps(fc, fc);
    const __m128 g = _mm_mul_ps(
        fc, _mm_add_ps(k(3.14159274f),
                       _mm_mul_ps(f2, _mm_add_ps(k(10.1080465f), _mm_mul_ps(k(55.7873878f), f2)))));
    const __m128 q = _mm_load_ps(l.resonance + j);
    const __m128 r1 = _mm_div_ps(k(1.0f), _mm_add_ps(q, k(0.5f)));
    const __m128 r2 = _mm_div_ps(k(1.0f), _mm_add_ps(k(0.5f), _mm_mul_ps(k(0.025f), q)));
    const __m128 gg = _mm_mul_ps(g, g);
    _mm_store_ps(l.g + j, g);
    _mm_store_ps(l.r1 + j, r1);
    _mm_store_ps(l.r2 + j, r2);
    _mm_store_ps(l.h1 + j, _mm_div_ps(k(1.0f), _mm_add_ps(_mm_add_ps(k(1.0f), _mm_mul_ps(r1, g)), gg)));
    _mm_store_ps(l.h2 + j, _mm_div_ps(k(1.0f), _mm_add_ps(_mm_add_ps(k(1.0f), _mm_mul_ps(r2, g)), gg)));
    const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(aux + j), _mm_load_ps(l.sub + j)),
                                _mm_loadu_ps(out + j));
    _mm_store_ps(l.x + j, lanes::SoftSaturate(_mm_mul_ps(x, _mm_load_ps(l.gain + j))));
  }
#endif
  for (; j < n; ++j) {
    dsplib::StateVariableFilter f;
    const float g = dsplib::FastTanPiFine(std::min(l.cutoff[j], 0.25f));
    f.Set(g, 1.0f / (l.resonance[j] + 0.5f));
    l.g[j] = g;
    l.r1[j] = f.r;
    l.h1[j] = f.h;
    f.Set(g, 1.0f / (0.5f + 0.025f * l.resonance[j]));
    l.r2[j] = f.r;
    l.h2[j] = f.h;
    l.x[j] = dsplib::SoftSaturate((aux[j] * l.sub[j] + out[j]) * l.gain[j]);
  }
}

void VirtualAnalogVCFEngine::Finish(const Lanes& l, float* out, float* aux, size_t n) {
  size_t j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  for (; j + 4 <= n; j += 4) {
    const __m128 y1 = _mm_load_ps(l.y1 + j);
    const __m128 y2 = lanes::SoftSaturate(_mm_load_ps(l.lp2 + j));
    _mm_storeu_ps(out + j, _mm_add_ps(y1, _mm_mul_ps(_mm_load_ps(l.mix + j), _mm_sub_ps(y2, y1))));
    _mm_storeu_ps(aux + j,
                  lanes::SoftSaturate(_mm_mul_ps(_mm_load_ps(l.hp1 + j), _mm_load_ps(l.gain + j))));
  }
#endif
  for (; j < n; ++j) {
    const float y1 = l.y1[j];
    const float y2 = dsplib::SoftSaturate(l.lp2[j]);
    out[j] = y1 + l.mix[j] * (y2 - y1);
    aux[j] = dsplib::SoftSaturate(l.hp1[j] * l.gain[j]);
  }
}

}  // namespace osc
