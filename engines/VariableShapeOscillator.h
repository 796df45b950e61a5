#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Float4Select.h"
#include "dsplib/Float4.h"
#include "dsplib/Lanes.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"
#include "dsplib/SameBits.h"

namespace osc {

// The variable-shape wave's formulas at one pulse width and waveshape: for
// one oscillator (V = float) or several side by side (V = dsplib::Float4),
// the same operations in every lane. The oscillator's own step and the
// side-by-side renders of VariableShapeLanes.h both take them from here.
template <class V>
struct VariableShape {
  VariableShape(V pw_, V ws)
      : pw(pw_),
        sq(Select(Greater(ws, dsplib::Splat<V>(0.5f)),
                  (ws - dsplib::Splat<V>(0.5f)) * dsplib::Splat<V>(2.0f), dsplib::Splat<V>(0.0f))),
        ta(Select(Less(ws, dsplib::Splat<V>(0.5f)),
                  dsplib::Splat<V>(1.0f) - dsplib::Splat<V>(2.0f) * ws, dsplib::Splat<V>(0.0f))),
        su(Divide(dsplib::Splat<V>(1.0f), pw_)),
        sd(Divide(dsplib::Splat<V>(1.0f), dsplib::Splat<V>(1.0f) - pw_)) {}
  VariableShape(V pw_, V sq_, V ta_, V su_, V sd_) : pw(pw_), sq(sq_), ta(ta_), su(su_), sd(sd_) {}

  // Triangle at waveshape 0, sawtooth at 0.5, pulse at 1.
  V Naive(V p) const {
    const auto below = Less(p, pw);
    const V one = dsplib::Splat<V>(1.0f);
    const V square = Select(below, dsplib::Splat<V>(0.0f), one);
    const V triangle = Select(below, p * su, one - (p - pw) * sd);
    const V v = p + (square - p) * sq;
    return v + (triangle - v) * ta;
  }

  V SlopeJump(V f) const { return ta * (su + sd) * f; }

  V pw, sq, ta, su, sd;
};

// The output for a step's corrected wave sample and the master phase after
// it: audio in -1..1, or with output_phase a phase for a cosine.
template <bool enable_sync, bool output_phase, class V>
inline V VariableShapeOutput(V m, V pw, V amount, V this_sample) {
  const V one = dsplib::Splat<V>(1.0f), two = dsplib::Splat<V>(2.0f);
  if (!output_phase) {
    return two * this_sample - one;
  } else if (enable_sync) {
    const V x = dsplib::Splat<V>(4.0f) * m * (one - m);
    const V window = x * (two - x);
    const V m2 = m * m;
    return m + two * Abs(pw - dsplib::Splat<V>(0.5f)) * (m2 * m2 - m) +
           amount * window * this_sample;
  } else {
    return m + amount * this_sample;
  }
}

// Band-limited oscillator morphing triangle -> sawtooth -> pulse, with an
// optional hard-sync master. Outputs one sample late (the corrections of a
// transition spill into the next sample).
//
// Render<sync, false> writes audio in -1..1.
// Render<sync, true> writes a phase for a cosine instead: the master phase
// plus the slave wave scaled by the fifth control (ramped), warped towards the
// slave's asymmetry when synced.
class VariableShapeOscillator {
 public:
  float master_phase = 0.0f;
  float phase = 0.0f;
  float next_sample = 0.0f;
  float previous_pulse_width = 0.5f;
  bool high = false;
  float master_frequency = 0.0f;
  float frequency = 0.01f;
  float pulse_width = 0.5f;
  float waveshape = 0.0f;
  float fifth_control = 0.0f;

  void Init(float initial_master_phase = 0.0f) {
    *this = VariableShapeOscillator();
    master_phase = initial_master_phase;
  }

  // The block's targets after the clamps Render applies.
  struct Targets {
    float master_frequency, frequency, pulse_width;
  };
  static Targets ClampTargets(bool runs_master, float master_frequency_target,
                              float frequency_target, float pulse_width_target) {
    Targets t{0.0f, frequency_target < 0.25f ? frequency_target : 0.25f, 0.5f};
    if (runs_master) {
      t.master_frequency = master_frequency_target < 0.25f ? master_frequency_target : 0.25f;
    }
    if (frequency_target < 0.25f) {
      t.pulse_width = pulse_width_target;
      if (t.pulse_width > 1.0f - 2.0f * t.frequency) t.pulse_width = 1.0f - 2.0f * t.frequency;
      if (t.pulse_width < 2.0f * t.frequency) t.pulse_width = 2.0f * t.frequency;
    }
    return t;
  }

  template <bool enable_sync, bool output_phase>
  void Render(float master_frequency_target, float frequency_target,
              float pulse_width_target, float waveshape_target, float fifth_target,
              float* out, size_t size) {
    if (size == 0) return;

    const Targets t = ClampTargets(enable_sync || output_phase, master_frequency_target,
                                   frequency_target, pulse_width_target);
    // The loop runs on a copy: out may alias the members, so the compiler
    // would store and reload them every sample.
    VariableShapeOscillator o = *this;
    o.RenderLoop<enable_sync, output_phase>(t, waveshape_target, fifth_target, out, size);
    *this = o;
  }

  // a.Render<sync_a, output_phase> and b.Render<sync_b, output_phase> with the
  // same targets. Twins whose controls hold the same bits (and clamp alike)
  // ramp alike, so they share one set of ramps and shapes.
  template <bool sync_a, bool sync_b, bool output_phase>
  static void RenderPair(VariableShapeOscillator& a, VariableShapeOscillator& b,
                         float master_frequency_target, float frequency_target,
                         float pulse_width_target, float waveshape_target, float fifth_target,
                         float* out_a, float* out_b, size_t size) {
    if ((sync_a || output_phase) != (sync_b || output_phase) || !SameControls(a, b)) {
      a.Render<sync_a, output_phase>(master_frequency_target, frequency_target,
                                     pulse_width_target, waveshape_target, fifth_target, out_a,
                                     size);
      b.Render<sync_b, output_phase>(master_frequency_target, frequency_target,
                                     pulse_width_target, waveshape_target, fifth_target, out_b,
                                     size);
      return;
    }
    if (size == 0) return;
    const Targets t = ClampTargets(sync_a || output_phase, master_frequency_target,
                                   frequency_target, pulse_width_target);
    VariableShapeOscillator x = a, y = b;
    x.RenderLoop<sync_a, output_phase, sync_b, true>(t, waveshape_target, fifth_target, out_a,
                                                     size, &y, out_b);
    y.master_frequency = x.master_frequency;
    y.frequency = x.frequency;
    y.pulse_width = x.pulse_width;
    y.waveshape = x.waveshape;
    y.fifth_control = x.fifth_control;
    a = x;
    b = y;
  }

 private:
  // Steps per pass: the ramps fill a pass's controls first, so that the
  // shape's divisions run four steps at a time.
  static constexpr size_t kPass = 16;

  static bool SameControls(const VariableShapeOscillator& a, const VariableShapeOscillator& b) {
    using dsplib::SameBits;
    return SameBits(a.master_frequency, b.master_frequency) &&
           SameBits(a.frequency, b.frequency) && SameBits(a.pulse_width, b.pulse_width) &&
           SameBits(a.waveshape, b.waveshape) && SameBits(a.fifth_control, b.fifth_control);
  }

  // With a twin, the twin's steps run on the same controls (its own control
  // members are left for the caller to copy).
  template <bool enable_sync, bool output_phase, bool twin_sync = false, bool has_twin = false>
  void RenderLoop(const Targets& t, float waveshape_target, float fifth_target, float* out,
                  size_t size, VariableShapeOscillator* twin = nullptr,
                  float* twin_out = nullptr) {
    dsplib::BlockRamp mf_ramp(&master_frequency, t.master_frequency, size);
    dsplib::BlockRamp f_ramp(&frequency, t.frequency, size);
    dsplib::BlockRamp pw_ramp(&pulse_width, t.pulse_width, size);
    dsplib::BlockRamp ws_ramp(&waveshape, waveshape_target, size);
    dsplib::BlockRamp fifth_ramp(&fifth_control, output_phase ? fifth_target : fifth_control,
                                 size);

    alignas(16) float mf[kPass], f[kPass], pw[kPass], ws[kPass], amount[kPass];
    alignas(16) float sq[kPass], ta[kPass], su[kPass], sd[kPass];
    // Per step: the wave samples and master phases the outputs are made of.
    alignas(16) float y[kPass], m[kPass], twin_y[kPass], twin_m[kPass];
    for (size_t i = 0; i < size; i += kPass) {
      const size_t n = size - i < kPass ? size - i : kPass;
      size_t j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
      for (; j + 4 <= n; j += 4) {
        _mm_store_ps(mf + j, dsplib::NextFour(mf_ramp));
        _mm_store_ps(f + j, dsplib::NextFour(f_ramp));
        _mm_store_ps(pw + j, dsplib::NextFour(pw_ramp));
        _mm_store_ps(ws + j, dsplib::NextFour(ws_ramp));
        _mm_store_ps(amount + j, dsplib::NextFour(fifth_ramp));
      }
#endif
      for (; j < n; ++j) {
        mf[j] = mf_ramp.Next();
        f[j] = f_ramp.Next();
        pw[j] = pw_ramp.Next();
        ws[j] = ws_ramp.Next();
        amount[j] = fifth_ramp.Next();
      }
      Shapes(pw, ws, sq, ta, su, sd, n);
      struct Stepped {
        float y, m, twin_y, twin_m;
      };
      const auto step = [&](size_t k) {
        const Shape s(pw[k], sq[k], ta[k], su[k], sd[k]);
        Stepped r{Advance<enable_sync, output_phase>(s, mf[k], f[k], pw[k]), master_phase,
                  0.0f, 0.0f};
        if (has_twin) {
          r.twin_y = twin->Advance<twin_sync, output_phase>(s, mf[k], f[k], pw[k]);
          r.twin_m = twin->master_phase;
        }
        return r;
      };
      j = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
      for (; j + 4 <= n; j += 4) {
        const Stepped a = step(j), b = step(j + 1), c = step(j + 2), d = step(j + 3);
        _mm_store_ps(y + j, _mm_setr_ps(a.y, b.y, c.y, d.y));
        _mm_store_ps(m + j, _mm_setr_ps(a.m, b.m, c.m, d.m));
        if (has_twin) {
          _mm_store_ps(twin_y + j, _mm_setr_ps(a.twin_y, b.twin_y, c.twin_y, d.twin_y));
          _mm_store_ps(twin_m + j, _mm_setr_ps(a.twin_m, b.twin_m, c.twin_m, d.twin_m));
        }
      }
#endif
      for (; j < n; ++j) {
        const Stepped a = step(j);
        y[j] = a.y;
        m[j] = a.m;
        twin_y[j] = a.twin_y;
        twin_m[j] = a.twin_m;
      }
      Outputs<enable_sync, output_phase>(m, pw, amount, y, out + i, n);
      if (has_twin) Outputs<twin_sync, output_phase>(twin_m, pw, amount, twin_y, twin_out + i, n);
    }
  }

  // Shape(pw[j], ws[j]) for j < n, its parts in arrays, four at a time.
  static void Shapes(const float* pw, const float* ws, float* sq, float* ta, float* su, float* sd,
                     size_t n) {
    size_t j = 0;
    for (; j + 4 <= n; j += 4) {
      using dsplib::Float4;
      const VariableShape<Float4> s(Float4::Load(pw + j), Float4::Load(ws + j));
      s.sq.Store(sq + j);
      s.ta.Store(ta + j);
      s.su.Store(su + j);
      s.sd.Store(sd + j);
    }
    for (; j < n; ++j) {
      const Shape s(pw[j], ws[j]);
      sq[j] = s.sq;
      ta[j] = s.ta;
      su[j] = s.su;
      sd[j] = s.sd;
    }
  }

 public:
  using Shape = VariableShape<float>;

  // One sample at the ramped controls; s is the shape at pw.
  template <bool enable_sync, bool output_phase>
  float Step(const Shape& s, float mf, float f, float pw, float amount) {
    const float this_sample = Advance<enable_sync, output_phase>(s, mf, f, pw);
    return Output<enable_sync, output_phase>(master_phase, pw, amount, this_sample);
  }

  template <bool enable_sync, bool output_phase>
  static float Output(float m, float pw, float amount, float this_sample) {
    return VariableShapeOutput<enable_sync, output_phase>(m, pw, amount, this_sample);
  }

  // Output for j < n into out, from the wave samples in y, four at a time.
  template <bool enable_sync, bool output_phase>
  static void Outputs(const float* m, const float* pw, const float* amount, const float* y,
                      float* out, size_t n) {
    size_t j = 0;
    if (output_phase) {
      using dsplib::Float4;
      for (; j + 4 <= n; j += 4) {
        VariableShapeOutput<enable_sync, output_phase>(Float4::Load(m + j), Float4::Load(pw + j),
                                                       Float4::Load(amount + j),
                                                       Float4::Load(y + j))
            .Store(out + j);
      }
    }
    for (; j < n; ++j) out[j] = Output<enable_sync, output_phase>(m[j], pw[j], amount[j], y[j]);
  }

 private:
  // The step's state changes; returns the corrected wave sample it outputs.
  template <bool enable_sync, bool output_phase>
  float Advance(const Shape& s, float mf, float f, float pw) {
    const bool runs_master = enable_sync || output_phase;
    float this_sample = next_sample;
    next_sample = 0.0f;

    bool reset = false;
    bool transition_during_reset = false;
    float reset_time = 0.0f;
    if (runs_master) {
      master_phase += mf;
      if (master_phase >= 1.0f) {
        master_phase -= 1.0f;
        if (enable_sync) {
          reset = true;
          reset_time = master_phase / mf;
          float q = phase + (1.0f - reset_time) * f;
          if (q >= 1.0f) {
            q -= 1.0f;
            transition_during_reset = true;
          }
          if (!high && q >= pw) transition_during_reset = true;
          const float jump = s.Naive(q);
          this_sample -= jump * dsplib::StepCorrectionCurrent(reset_time);
          next_sample -= jump * dsplib::StepCorrectionFollowing(reset_time);
        }
      }
    }

    phase += f;
    if (reset && !transition_during_reset) {
      phase = reset_time * f;
      high = false;
    } else {
      // Only edges need the slope's jump: most steps have none.
      if (!high && phase >= pw) {
        PulseWidthTransition(s, pw, f, s.SlopeJump(f), this_sample);
        high = true;
      }
      while (phase >= 1.0f) {
        const float slope_jump = s.SlopeJump(f);
        phase -= 1.0f;
        const float t = phase / f;
        const float down = 1.0f - s.ta;
        this_sample -= down * dsplib::StepCorrectionCurrent(t);
        next_sample -= down * dsplib::StepCorrectionFollowing(t);
        this_sample += slope_jump * dsplib::KinkCorrectionCurrent(t);
        next_sample += slope_jump * dsplib::KinkCorrectionFollowing(t);
        if (phase < pw) {
          high = false;
          break;
        }
        PulseWidthTransition(s, pw, f, slope_jump, this_sample);
      }
      if (reset) {
        phase = reset_time * f;
        high = false;
      }
    }

    next_sample += s.Naive(phase);
    previous_pulse_width = pw;
    return this_sample;
  }

  // The slave passed its pulse-width point: the square part steps up and the
  // triangle part turns from rising to falling.
  void PulseWidthTransition(const Shape& s, float pw, float f, float slope_jump,
                            float& this_sample) {
    const float t = (phase - pw) / (previous_pulse_width - pw + f);
    this_sample += s.sq * dsplib::StepCorrectionCurrent(t);
    next_sample += s.sq * dsplib::StepCorrectionFollowing(t);
    this_sample -= slope_jump * dsplib::KinkCorrectionCurrent(t);
    next_sample -= slope_jump * dsplib::KinkCorrectionFollowing(t);
  }
};

}  // namespace osc
