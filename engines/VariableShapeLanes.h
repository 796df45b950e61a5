#pragma once

// Up to four VariableShapeOscillators of one engine rendered side by side,
// one per SSE2 lane, each giving the bits its own Render would. Most samples
// have no edge in any lane and take only the naive wave; otherwise each kind
// of edge some lane has is worked out in all lanes and kept by selects, in
// the order Render applies them. A sample where some lane's slave passes its
// width point again right after wrapping (only odd state or NaN controls do
// that) is redone by each oscillator's own scalar step. Other targets call
// Render per oscillator.

#include <cstddef>
#include <cstdint>

#include "VariableShapeOscillator.h"
#include "dsplib/Float4.h"
#include "dsplib/Ramp.h"

namespace osc {

struct VariableShapeLane {
  VariableShapeOscillator* oscillator;
  bool sync;
  float master_frequency, frequency, pulse_width, waveshape, fifth;
  float* out;
};

namespace vslanes {

template <bool output_phase>
inline void RenderOne(const VariableShapeLane& l, size_t size) {
  if (l.sync) {
    l.oscillator->Render<true, output_phase>(l.master_frequency, l.frequency, l.pulse_width,
                                             l.waveshape, l.fifth, l.out, size);
  } else {
    l.oscillator->Render<false, output_phase>(l.master_frequency, l.frequency, l.pulse_width,
                                              l.waveshape, l.fifth, l.out, size);
  }
}

template <bool output_phase>
inline float StepOne(VariableShapeOscillator& o, bool sync, float mf, float f, float pw, float ws,
                     float amount) {
  const VariableShapeOscillator::Shape s(pw, ws);
  return sync ? o.Step<true, output_phase>(s, mf, f, pw, amount)
              : o.Step<false, output_phase>(s, mf, f, pw, amount);
}

#if defined(DSPLIB_FLOAT4_SSE2)

inline __m128 K(float x) { return _mm_set1_ps(x); }
inline __m128 Sel(__m128 m, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
}
// The formulas are the oscillator's own (VariableShape, the corrections of
// dsplib/Polyblep.h) over four lanes; these read them on raw registers.
inline dsplib::Float4 F(__m128 v) { return {v}; }
inline __m128 StepCurrent(__m128 t) { return dsplib::StepCorrectionCurrent(F(t)).v; }
inline __m128 StepFollowing(__m128 t) { return dsplib::StepCorrectionFollowing(F(t)).v; }
inline __m128 KinkCurrent(__m128 t) { return dsplib::KinkCorrectionCurrent(F(t)).v; }
inline __m128 KinkFollowing(__m128 t) { return dsplib::KinkCorrectionFollowing(F(t)).v; }
using Shape4 = VariableShape<dsplib::Float4>;

// The recurrences' state of four oscillators, one per lane.
struct State4 {
  __m128 master_phase, phase, next_sample, previous_pulse_width, high;

  // Put together in registers: four scalar stores reread as one vector
  // would stall on store forwarding.
  static State4 From(VariableShapeOscillator* const o[4]) {
    const auto high = [&](size_t k) { return o[k]->high ? -1 : 0; };
    return {_mm_setr_ps(o[0]->master_phase, o[1]->master_phase, o[2]->master_phase,
                        o[3]->master_phase),
            _mm_setr_ps(o[0]->phase, o[1]->phase, o[2]->phase, o[3]->phase),
            _mm_setr_ps(o[0]->next_sample, o[1]->next_sample, o[2]->next_sample,
                        o[3]->next_sample),
            _mm_setr_ps(o[0]->previous_pulse_width, o[1]->previous_pulse_width,
                        o[2]->previous_pulse_width, o[3]->previous_pulse_width),
            _mm_castsi128_ps(_mm_setr_epi32(high(0), high(1), high(2), high(3)))};
  }

  void To(VariableShapeOscillator* const o[4], size_t count) const {
    alignas(16) float m[4], p[4], n[4], w[4];
    alignas(16) int32_t h[4];
    _mm_store_ps(m, master_phase);
    _mm_store_ps(p, phase);
    _mm_store_ps(n, next_sample);
    _mm_store_ps(w, previous_pulse_width);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), _mm_castps_si128(high));
    for (size_t k = 0; k < count; ++k) {
      o[k]->master_phase = m[k];
      o[k]->phase = p[k];
      o[k]->next_sample = n[k];
      o[k]->previous_pulse_width = w[k];
      o[k]->high = h[k] != 0;
    }
  }
};

#endif

}  // namespace vslanes

// GCC's and Clang's branch hint; MSVC builds this too, without one.
#if defined(__GNUC__)
#define VARIABLE_SHAPE_RARELY(x) __builtin_expect((x), 0)
#else
#define VARIABLE_SHAPE_RARELY(x) (x)
#endif

#if defined(DSPLIB_FLOAT4_SSE2)
namespace vslanes {

// masters: some lane runs its master (a phase output or a synced lane);
// without one the master's wrap and the resets drop out at compile time.
template <bool output_phase, bool masters>
inline void RenderLanes(const VariableShapeLane* lanes, size_t count, size_t size) {
  // Unused lanes hold still (no frequency, controls at their targets), so
  // they never take an edge.
  VariableShapeOscillator spare;
  spare.frequency = 0.0f;
  VariableShapeOscillator* o[4] = {&spare, &spare, &spare, &spare};
  bool sync[4] = {false, false, false, false};
  // Per lane: its controls now and their targets, each in its register.
  struct Controls {
    float mf, f, pw, ws, fifth;
  };
  Controls now[4], target[4];
  int32_t runs[4], syncs[4], active[4];
  for (size_t k = 0; k < 4; ++k) {
    const bool used = k < count;
    if (used) {
      o[k] = lanes[k].oscillator;
      sync[k] = lanes[k].sync;
    }
    const VariableShapeOscillator& x = *o[k];
    now[k] = {x.master_frequency, x.frequency, x.pulse_width, x.waveshape, x.fifth_control};
    target[k] = now[k];
    active[k] = used ? -1 : 0;
    syncs[k] = sync[k] ? -1 : 0;
    runs[k] = used && (sync[k] || output_phase) ? -1 : 0;
    if (used) {
      const VariableShapeLane& l = lanes[k];
      const auto t = VariableShapeOscillator::ClampTargets(l.sync || output_phase,
                                                           l.master_frequency, l.frequency,
                                                           l.pulse_width);
      target[k] = {t.master_frequency, t.frequency, t.pulse_width, l.waveshape,
                   output_phase ? l.fifth : x.fifth_control};
    }
  }
  const auto mask = [](const int32_t* m) {
    return _mm_castsi128_ps(_mm_setr_epi32(m[0], m[1], m[2], m[3]));
  };
  const __m128 m_runs = mask(runs), m_sync = mask(syncs), m_active = mask(active);
  const auto lanes4 = [](const Controls* c, float Controls::*field) {
    return _mm_setr_ps(c[0].*field, c[1].*field, c[2].*field, c[3].*field);
  };
  // The ramps' steps as dsplib::BlockRamp takes them, four lanes a division.
  const __m128 n_samples = _mm_set1_ps(static_cast<float>(size));
  const auto step = [&](float Controls::*field) {
    return _mm_div_ps(_mm_sub_ps(lanes4(target, field), lanes4(now, field)), n_samples);
  };
  const __m128 mf_step = step(&Controls::mf), f_step = step(&Controls::f);
  const __m128 pw_step = step(&Controls::pw), ws_step = step(&Controls::ws);
  const __m128 fifth_step = step(&Controls::fifth);
  __m128 mf = lanes4(now, &Controls::mf), f = lanes4(now, &Controls::f);
  __m128 pw = lanes4(now, &Controls::pw), ws = lanes4(now, &Controls::ws);
  __m128 amount = lanes4(now, &Controls::fifth);
  const State4 start = State4::From(o);
  __m128 mp = start.master_phase, ph = start.phase, nx = start.next_sample;
  __m128 ppw = start.previous_pulse_width, hi = start.high;
  const __m128 one = K(1.0f);

  const auto same_bits = [](__m128 a, __m128 b) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_castps_si128(a), _mm_castps_si128(b))) == 0xFFFF;
  };
  alignas(16) float result[4];
  // Width and shape mostly hold still over a block: the divisions are
  // redone only when a lane's changes a bit.
  __m128 shape_ws = _mm_add_ps(ws, ws_step);
  Shape4 s(F(_mm_add_ps(pw, pw_step)), F(shape_ws));
  for (size_t n = 0; n < size; ++n) {
    mf = _mm_add_ps(mf, mf_step);
    f = _mm_add_ps(f, f_step);
    pw = _mm_add_ps(pw, pw_step);
    ws = _mm_add_ps(ws, ws_step);
    if (!same_bits(pw, s.pw.v) || !same_bits(ws, shape_ws)) {
      s = Shape4(F(pw), F(ws));
      shape_ws = ws;
    }
    amount = _mm_add_ps(amount, fifth_step);

    const __m128 hi_start = hi;
    __m128 this_sample = nx;
    __m128 next_sample = _mm_setzero_ps();

    // Master wrap and the slave's reset with its step.
    __m128 m = mp, reset = _mm_setzero_ps();
    if (masters) {
      m = Sel(m_runs, _mm_add_ps(mp, mf), mp);
      const __m128 wrapped = _mm_and_ps(m_runs, _mm_cmpge_ps(m, one));
      m = Sel(wrapped, _mm_sub_ps(m, one), m);
      reset = _mm_and_ps(wrapped, m_sync);
    }
    __m128 p = _mm_add_ps(ph, f);
    // Most samples have no edge in any lane: only the naive wave.
    const __m128 edges = _mm_or_ps(_mm_or_ps(reset, _mm_andnot_ps(hi, _mm_cmpge_ps(p, s.pw.v))),
                                   _mm_cmpge_ps(p, one));
    if (_mm_movemask_ps(_mm_and_ps(edges, m_active)) != 0) {
      // Each kind of edge is worked out only when some lane has one.
      __m128 reset_time = _mm_setzero_ps(), reset_only = _mm_setzero_ps();
      const bool any_reset = masters && _mm_movemask_ps(reset) != 0;
      if (any_reset) {
        reset_time = _mm_and_ps(reset, _mm_div_ps(m, mf));
        __m128 q = _mm_add_ps(ph, _mm_mul_ps(_mm_sub_ps(one, reset_time), f));
        const __m128 q_wraps = _mm_cmpge_ps(q, one);
        q = Sel(q_wraps, _mm_sub_ps(q, one), q);
        const __m128 transition =
            _mm_and_ps(reset, _mm_or_ps(q_wraps, _mm_andnot_ps(hi, _mm_cmpge_ps(q, s.pw.v))));
        const __m128 jump = s.Naive(F(q)).v;
        this_sample = Sel(reset, _mm_sub_ps(this_sample, _mm_mul_ps(jump, StepCurrent(reset_time))),
                          this_sample);
        next_sample =
            Sel(reset, _mm_sub_ps(next_sample, _mm_mul_ps(jump, StepFollowing(reset_time))),
                next_sample);

        // Lanes whose reset comes before any edge of their own skip the edges.
        reset_only = _mm_andnot_ps(transition, reset);
      }
      const __m128 slope_jump = _mm_mul_ps(_mm_mul_ps(s.ta.v, _mm_add_ps(s.su.v, s.sd.v)), f);

      // Width point passed.
      const __m128 rise = _mm_andnot_ps(reset_only, _mm_andnot_ps(hi, _mm_cmpge_ps(p, s.pw.v)));
      if (_mm_movemask_ps(rise) != 0) {
        const __m128 t = _mm_div_ps(_mm_sub_ps(p, s.pw.v), _mm_add_ps(_mm_sub_ps(ppw, s.pw.v), f));
        this_sample =
            Sel(rise, _mm_add_ps(this_sample, _mm_mul_ps(s.sq.v, StepCurrent(t))), this_sample);
        next_sample =
            Sel(rise, _mm_add_ps(next_sample, _mm_mul_ps(s.sq.v, StepFollowing(t))), next_sample);
        this_sample =
            Sel(rise, _mm_sub_ps(this_sample, _mm_mul_ps(slope_jump, KinkCurrent(t))), this_sample);
        next_sample = Sel(rise, _mm_sub_ps(next_sample, _mm_mul_ps(slope_jump, KinkFollowing(t))),
                          next_sample);
        hi = _mm_or_ps(hi, rise);
      }
      // Cycle end.
      const __m128 fall = _mm_andnot_ps(reset_only, _mm_cmpge_ps(p, one));
      __m128 rare = _mm_setzero_ps();
      if (_mm_movemask_ps(fall) != 0) {
        const __m128 pf = _mm_sub_ps(p, one);
        const __m128 t = _mm_div_ps(pf, f);
        const __m128 down = _mm_sub_ps(one, s.ta.v);
        this_sample =
            Sel(fall, _mm_sub_ps(this_sample, _mm_mul_ps(down, StepCurrent(t))), this_sample);
        next_sample =
            Sel(fall, _mm_sub_ps(next_sample, _mm_mul_ps(down, StepFollowing(t))), next_sample);
        this_sample =
            Sel(fall, _mm_add_ps(this_sample, _mm_mul_ps(slope_jump, KinkCurrent(t))), this_sample);
        next_sample = Sel(fall, _mm_add_ps(next_sample, _mm_mul_ps(slope_jump, KinkFollowing(t))),
                          next_sample);
        p = Sel(fall, pf, p);
        // Not below the width point after wrapping (NaN included): Render
        // loops on; the scalar step takes the sample.
        rare = _mm_andnot_ps(_mm_cmplt_ps(pf, s.pw.v), _mm_and_ps(fall, m_active));
        hi = _mm_andnot_ps(fall, hi);
      }
      if (any_reset) {
        p = Sel(reset, _mm_mul_ps(reset_time, f), p);
        hi = _mm_andnot_ps(reset, hi);
      }

      if (VARIABLE_SHAPE_RARELY(_mm_movemask_ps(rare) != 0)) {
        alignas(16) float mfa[4], fa[4], pwa[4], wsa[4], ama[4];
        _mm_store_ps(mfa, mf);
        _mm_store_ps(fa, f);
        _mm_store_ps(pwa, pw);
        _mm_store_ps(wsa, ws);
        _mm_store_ps(ama, amount);
        State4{mp, ph, nx, ppw, hi_start}.To(o, count);
        for (size_t k = 0; k < count; ++k) {
          lanes[k].out[n] =
              StepOne<output_phase>(*o[k], sync[k], mfa[k], fa[k], pwa[k], wsa[k], ama[k]);
        }
        const State4 after = State4::From(o);
        mp = after.master_phase;
        ph = after.phase;
        nx = after.next_sample;
        ppw = after.previous_pulse_width;
        hi = after.high;
        continue;
      }
    }

    next_sample = _mm_add_ps(next_sample, s.Naive(F(p)).v);
    mp = m;
    ph = p;
    nx = next_sample;
    ppw = pw;

    __m128 y;
    if (!output_phase) {
      y = VariableShapeOutput<false, false>(F(m), F(pw), F(amount), F(this_sample)).v;
    } else {
      const __m128 synced =
          VariableShapeOutput<true, true>(F(m), F(pw), F(amount), F(this_sample)).v;
      const __m128 free =
          VariableShapeOutput<false, true>(F(m), F(pw), F(amount), F(this_sample)).v;
      y = Sel(m_sync, synced, free);
    }
    _mm_store_ps(result, y);
    for (size_t k = 0; k < count; ++k) lanes[k].out[n] = result[k];
  }

  alignas(16) float mf_v[4], f_v[4], pw_v[4], ws_v[4], fifth_v[4];
  _mm_store_ps(mf_v, mf);
  _mm_store_ps(f_v, f);
  _mm_store_ps(pw_v, pw);
  _mm_store_ps(ws_v, ws);
  _mm_store_ps(fifth_v, amount);
  State4{mp, ph, nx, ppw, hi}.To(o, count);
  for (size_t k = 0; k < count; ++k) {
    VariableShapeOscillator& x = *o[k];
    x.master_frequency = mf_v[k];
    x.frequency = f_v[k];
    x.pulse_width = pw_v[k];
    x.waveshape = ws_v[k];
    x.fifth_control = fifth_v[k];
  }
}

}  // namespace vslanes
#endif

// Renders lanes[0..count) (count at most 4) for size samples each.
template <bool output_phase>
inline void RenderVariableShapeLanes(const VariableShapeLane* lanes, size_t count, size_t size) {
  if (size == 0) return;
#if defined(DSPLIB_FLOAT4_SSE2)
  bool masters = output_phase;
  for (size_t k = 0; k < count; ++k) masters = masters || lanes[k].sync;
  if (masters) {
    vslanes::RenderLanes<output_phase, true>(lanes, count, size);
  } else {
    vslanes::RenderLanes<output_phase, false>(lanes, count, size);
  }
#else
  for (size_t k = 0; k < count; ++k) vslanes::RenderOne<output_phase>(lanes[k], size);
#endif
}

}  // namespace osc
