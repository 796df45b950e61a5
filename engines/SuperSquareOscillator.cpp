#include "SuperSquareOscillator.h"

#include <algorithm>

#include "dsplib/Float4.h"
#include "dsplib/Polyblep.h"
#include "dsplib/Ramp.h"

namespace osc {

namespace {

inline void Rising(float t, float& current, float& next) {
  current += dsplib::StepCorrectionCurrent(t);
  next += dsplib::StepCorrectionFollowing(t);
}

inline void Falling(float t, float& current, float& next) {
  current -= dsplib::StepCorrectionCurrent(t);
  next -= dsplib::StepCorrectionFollowing(t);
}

// The slave's own edges within this sample, advancing by s. Inlined so the
// phase, state and both samples stay in registers across the loop.
[[gnu::always_inline]] inline void SlaveEdges(float s, float& phase, bool& high, float& current,
                                              float& next) {
  if (!high && phase >= 0.5f) {
    Rising((phase - 0.5f) / s, current, next);
    high = true;
  }
  while (phase >= 1.0f) {
    phase -= 1.0f;
    Falling(phase / s, current, next);
    if (phase < 0.5f) {
      high = false;
      break;
    }
    Rising((phase - 0.5f) / s, current, next);
    if (phase < 1.0f) {
      high = true;
      break;
    }
  }
}

}  // namespace

void SuperSquareOscillator::Render(float frequency, float shape, float* out, size_t size) {
  if (size == 0) return;
  const float ratio = SlaveRatio(shape);
  dsplib::BlockRamp master_frequency(&master_frequency_, std::min(frequency, 0.25f), size);
  dsplib::BlockRamp slave_frequency(&slave_frequency_, std::min(frequency * ratio, 0.25f), size);
  float next = next_sample_;
  float master = master_phase_, slave = slave_phase_;
  bool high = high_;
  for (size_t i = 0; i < size; ++i) {
    const float m = master_frequency.Next();
    const float s = slave_frequency.Next();
    float current = next;
    next = 0.0f;
    master += m;
    if (master >= 1.0f) {
      // Reset t samples ago; fall first if the square was high then.
      master -= 1.0f;
      const float t = master / m;
      const float p = slave + (1.0f - t) * s;
      if ((p >= 1.0f ? p - 1.0f : p) >= 0.5f) Falling(t, current, next);
      slave += s;
      if (p >= 1.0f || (p >= 0.5f && !high)) SlaveEdges(s, slave, high, current, next);
      slave = t * s;
      high = false;
    } else {
      slave += s;
      // Most samples pass neither the pulse point nor the wrap.
      if (slave >= 1.0f || (!high && slave >= 0.5f)) SlaveEdges(s, slave, high, current, next);
    }
    next += slave >= 0.5f ? 1.0f : 0.0f;
    out[i] = 2.0f * current - 1.0f;
  }
  master_phase_ = master;
  slave_phase_ = slave;
  high_ = high;
  next_sample_ = next;
}

#if defined(DSPLIB_FLOAT4_SSE2)
// GCC's and Clang's spelling; MSVC has none for a lambda and builds this too.
#if defined(__GNUC__)
#define SUPER_SQUARE_INLINE_LAMBDA __attribute__((always_inline))
#else
#define SUPER_SQUARE_INLINE_LAMBDA
#endif

// Render with one oscillator per lane, its branches turned into lane masks,
// every correction added in the scalar order. With both frequencies below
// half a cycle per sample (always, as they are held at a quarter) the slave
// wraps at most once per sample and lands below its pulse point, which is
// what lets the scalar loop over edges become one pass; blocks where a lane
// could break that take the scalar path.
void SuperSquareOscillator::RenderFour(SuperSquareOscillator* o, const float* frequencies,
                                       float shape, float* const* outs, size_t size) {
  if (size == 0) return;
  const float ratio = SlaveRatio(shape);
  alignas(16) float mf[4], sf[4], ms[4], ss[4], mp[4], sp[4], nx[4];
  alignas(16) int32_t hi[4];
  bool in_range = true;
  for (int k = 0; k < 4; ++k) {
    const SuperSquareOscillator& v = o[k];
    const float master_target = std::min(frequencies[k], 0.25f);
    const float slave_target = std::min(frequencies[k] * ratio, 0.25f);
    in_range = in_range && v.master_frequency_ < 0.5f && master_target < 0.5f &&
               v.slave_frequency_ < 0.5f && slave_target < 0.5f;
    mf[k] = v.master_frequency_;
    sf[k] = v.slave_frequency_;
    ms[k] = (master_target - v.master_frequency_) / static_cast<float>(size);
    ss[k] = (slave_target - v.slave_frequency_) / static_cast<float>(size);
    mp[k] = v.master_phase_;
    sp[k] = v.slave_phase_;
    nx[k] = v.next_sample_;
    hi[k] = v.high_ ? -1 : 0;
  }
  if (!in_range) {
    for (int k = 0; k < 4; ++k) o[k].Render(frequencies[k], shape, outs[k], size);
    return;
  }
  __m128 m = _mm_load_ps(mf), s = _mm_load_ps(sf);
  const __m128 m_step = _mm_load_ps(ms), s_step = _mm_load_ps(ss);
  __m128 master = _mm_load_ps(mp), slave = _mm_load_ps(sp), next = _mm_load_ps(nx);
  __m128 high = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(hi)));
  const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f);
  const __m128 plus_half = _mm_set1_ps(0.5f), minus_half = _mm_set1_ps(-0.5f);
  const auto select = [](__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
  };
  // Rising (sign +) or falling (sign -) steps t samples ago, in the lanes of
  // mask.
  const auto step = [&](__m128 mask, __m128 t, bool rising, __m128& current, __m128& following) {
    const __m128 c = _mm_mul_ps(_mm_mul_ps(plus_half, t), t);
    const __m128 u = _mm_sub_ps(one, t);
    const __m128 f = _mm_mul_ps(_mm_mul_ps(minus_half, u), u);
    current = select(mask, rising ? _mm_add_ps(current, c) : _mm_sub_ps(current, c), current);
    following =
        select(mask, rising ? _mm_add_ps(following, f) : _mm_sub_ps(following, f), following);
  };
  // Inlined: a call per sample costs more than the skipped divisions save.
  const auto sample = [&]() SUPER_SQUARE_INLINE_LAMBDA {
    m = _mm_add_ps(m, m_step);
    s = _mm_add_ps(s, s_step);
    master = _mm_add_ps(master, m);
    const __m128 reset = _mm_cmpge_ps(master, one);
    const __m128 advanced = _mm_add_ps(slave, s);
    // Most samples have no reset, pulse point or wrap in any lane: every
    // correction below would be masked off, and the divisions are skipped.
    const __m128 any_edge = _mm_or_ps(
        _mm_or_ps(reset, _mm_cmpge_ps(advanced, one)),
        _mm_andnot_ps(high, _mm_cmpge_ps(advanced, half)));
    if (_mm_movemask_ps(any_edge) == 0) {
      const __m128 current = next;
      slave = advanced;
      next = _mm_and_ps(_mm_cmpge_ps(slave, half), one);
      return _mm_sub_ps(_mm_mul_ps(two, current), one);
    }
    __m128 current = next;
    next = _mm_setzero_ps();
    master = select(reset, _mm_sub_ps(master, one), master);
    const __m128 t = _mm_div_ps(master, m);
    const __m128 p = _mm_add_ps(slave, _mm_mul_ps(_mm_sub_ps(one, t), s));
    const __m128 p_over = _mm_cmpge_ps(p, one);
    const __m128 p_wrapped = select(p_over, _mm_sub_ps(p, one), p);
    step(_mm_and_ps(reset, _mm_cmpge_ps(p_wrapped, half)), t, false, current, next);
    slave = advanced;
    const __m128 reset_edges =
        _mm_or_ps(p_over, _mm_andnot_ps(high, _mm_cmpge_ps(p, half)));
    const __m128 edges = select(reset, reset_edges, _mm_castsi128_ps(_mm_set1_epi32(-1)));
    // The slave's own edges: its pulse point, then at most one wrap.
    const __m128 rise = _mm_and_ps(_mm_andnot_ps(high, edges), _mm_cmpge_ps(slave, half));
    step(rise, _mm_div_ps(_mm_sub_ps(slave, half), s), true, current, next);
    high = _mm_or_ps(high, rise);
    const __m128 wrap = _mm_and_ps(edges, _mm_cmpge_ps(slave, one));
    slave = select(wrap, _mm_sub_ps(slave, one), slave);
    step(wrap, _mm_div_ps(slave, s), false, current, next);
    high = _mm_andnot_ps(wrap, high);
    slave = select(reset, _mm_mul_ps(t, s), slave);
    high = _mm_andnot_ps(reset, high);
    next = _mm_add_ps(next, _mm_and_ps(_mm_cmpge_ps(slave, half), one));
    return _mm_sub_ps(_mm_mul_ps(two, current), one);
  };
  size_t n = 0;
  for (; n + 4 <= size; n += 4) {
    __m128 s0 = sample(), s1 = sample(), s2 = sample(), s3 = sample();
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    _mm_storeu_ps(outs[0] + n, s0);
    _mm_storeu_ps(outs[1] + n, s1);
    _mm_storeu_ps(outs[2] + n, s2);
    _mm_storeu_ps(outs[3] + n, s3);
  }
  for (; n < size; ++n) {
    alignas(16) float x[4];
    _mm_store_ps(x, sample());
    for (int k = 0; k < 4; ++k) outs[k][n] = x[k];
  }
  _mm_store_ps(mf, m);
  _mm_store_ps(sf, s);
  _mm_store_ps(mp, master);
  _mm_store_ps(sp, slave);
  _mm_store_ps(nx, next);
  _mm_store_si128(reinterpret_cast<__m128i*>(hi), _mm_castps_si128(high));
  for (int k = 0; k < 4; ++k) {
    SuperSquareOscillator& v = o[k];
    v.master_frequency_ = mf[k];
    v.slave_frequency_ = sf[k];
    v.master_phase_ = mp[k];
    v.slave_phase_ = sp[k];
    v.next_sample_ = nx[k];
    v.high_ = hi[k] != 0;
  }
}
#else
// Without four-lane arithmetic the oscillators take turns, block by block.
void SuperSquareOscillator::RenderFour(SuperSquareOscillator* o, const float* frequencies,
                                       float shape, float* const* outs, size_t size) {
  for (int k = 0; k < 4; ++k) o[k].Render(frequencies[k], shape, outs[k], size);
}
#endif

}  // namespace osc
