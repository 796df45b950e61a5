/*
 * Renders a wave-terrain oscillator. A point circles the origin at the note frequency, taking two
 * steps per output sample. The main output is the height of a 2D terrain sampled along that orbit,
 * blended between two neighbouring terrains from a list of formula surfaces, wavetable grids and
 * an optional user byte grid. Harmonics picks the terrain position, morph shifts and squeezes the
 * orbit in x, and timbre sets its radius. The orbit point, the orbit coefficient and radius, the
 * offset and the terrain position persist between passes through BlockRamp and OrbitSteps. With
 * SSE2, a pass that stays between one pair of terrains steps the orbit and samples the terrains in
 * a single loop.
 */
#include "WaveTerrainEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Float4Lanes.h"
#include "RenderPasses.h"
#include "WavetableWaves.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/FastInverseSquareRoot.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"
#include "dsplib/Sine.h"

namespace osc {

namespace {

using dsplib::Clamp;

// Sine of v cycles. The orbit can overshoot the unit square a little, so the
// fraction is taken by floor: truncation would hand a negative phase to the
// table read.
inline float S(float v) { return dsplib::SineLookupWrapped(v + 4.0f); }

// A grid coordinate held inside [0, cells]: the cell is at most cells - 1,
// so the cell after it still exists, and the fraction then reaches 1.
struct GridPosition {
  int cell;
  float fraction;
};
// Example: g = 2.5 gives cell 2, fraction 0.5. With cells = 63, g = 63 gives cell 62, fraction 1.
// Negative g is clamped to cell 0, fraction 0.
inline GridPosition Grid(float g, int cells) {
  g = Clamp(g, 0.0f, static_cast<float>(cells));
  const int i = std::min(static_cast<int>(g), cells - 1);
  return {i, g - static_cast<float>(i)};
}

// Slope of a running-sum wave at sample n + fy: the waveform itself.
inline float WaveSlope(const int16_t* w, int n, float fy) {
  const float w0 = static_cast<float>(w[n]);
  const float w1 = static_cast<float>(w[n + 1]);
  const float w2 = static_cast<float>(w[n + 2]);
  // This equals (w1 - w0)(1 - fy) + (w2 - w1)fy, a linear blend of the two neighbouring first
  // differences.
  return (w1 - w0) + (w2 - 2.0f * w1 + w0) * fy;
}

// x maps -1..1 onto 0..63. At x = 0, 31.5 blends waves first_wave + 31 and + 32 half and half. y
// maps onto 0..128 along each wave, and the blended slope is scaled down by 1024.
float WaveGridTerrain(float x, float y, int first_wave) {
  // 64 waves across x; along y, sample n + 2 may be the guard sample 130.
  const GridPosition gx = Grid((x + 1.0f) * 0.5f * 63.0f, 63);
  const GridPosition gy = Grid((y + 1.0f) * 0.5f * 128.0f, 128);
  const float a = WaveSlope(BuiltInWave(first_wave + gx.cell), gy.cell, gy.fraction);
  const float b = WaveSlope(BuiltInWave(first_wave + gx.cell + 1), gy.cell, gy.fraction);
  return (a + (b - a) * gx.fraction) / 1024.0f;
}

// Rows are 64 bytes wide. Each byte is read as a signed value, -128..127.
inline float Height(const uint8_t* grid, int row, int column) {
  return static_cast<float>(static_cast<int8_t>(grid[64 * row + column]));
}

// (x + 1) * 31 maps -1..1 onto 0..62. An overshooting orbit is clamped by Grid to at most 63, so
// cell + 1 stays within the 64 rows and columns. The bilinear result is divided by 128, bringing
// the byte range to about -1..1.
float UserTerrain(float x, float y, const uint8_t* grid) {
  const GridPosition gx = Grid((x + 1.0f) * 31.0f, 63);
  const GridPosition gy = Grid((y + 1.0f) * 31.0f, 63);
  const int c = gx.cell, r = gy.cell;
  const float top = Height(grid, r, c) + (Height(grid, r, c + 1) - Height(grid, r, c)) * gx.fraction;
  const float bottom =
      Height(grid, r + 1, c) + (Height(grid, r + 1, c + 1) - Height(grid, r + 1, c)) * gx.fraction;
  return (top + (bottom - top) * gy.fraction) / 128.0f;
}

// Terrain k at (x, y); inline, so that a constant k drops the switch.
inline float TerrainAt(float x, float y, int k, const uint8_t* user_terrain) {
  const float q = x * y;
  switch (k) {
    case 0: {
      const float s = S(1.273f * x);
      // Soft clip 2s / (|2s| + 1): s = 1 gives 2/3, and it never reaches ±1.
      const float c = 2.0f * s / (std::fabs(2.0f * s) + 1.0f);
      return (c - S(0.637f * (x + 1.571f) * y)) * 0.57f;
    }
    case 1: {
      const float s = S(0.637f * (x + y));
      return S(0.159f * s / (q * q + 0.2f));
    }
    case 2: {
      const float s = S(2.387f * q);
      return S(0.159f * s / (q * q + 0.35f));
    }
    case 3:
      return S(6.366f * q / (std::fabs(5.0f * (x - 0.25f) * (y + 0.25f)) + 2.0f));
    case 4:
      return S(0.159f / (std::fabs(y - 0.25f) + 0.17f) +
               0.477f / (std::fabs((x + 0.5f) * (y + 1.5f)) + 0.35f));
    case 5:
    case 6:
    case 7:
      // k = 5, 6, 7 start at waves 128, 64 and 0 respectively, each spanning 64 waves.
      return WaveGridTerrain(x, y, 64 * (7 - k));
    case WaveTerrainEngine::kUserTerrain:
      // Without user data, this terrain is flat zero. Any other k also gives zero.
      return user_terrain != nullptr ? UserTerrain(x, y, user_terrain) : 0.0f;
    default:
      return 0.0f;
  }
}

// The orbit at twice the output rate: two points per output sample, the
// coefficient and radius ramped over the pass. Written back when it ends.
struct OrbitTargets {
  float* x;
  float* y;
  float* coefficient;
  float coefficient_target;
  float* radius;
  float radius_target;
  float* orbit_x;
  float* orbit_y;
};

// Copies the orbit point into locals and ramps the coefficient and radius over the given number of
// steps. The destructor stores the point back, and copying is deleted so that store happens once
// per pass.
class OrbitSteps {
 public:
  OrbitSteps(const OrbitTargets& t, size_t steps)
      : t_(t),
        c_(t.coefficient, t.coefficient_target, steps),
        r_(t.radius, t.radius_target, steps),
        x_(*t.x),
        y_(*t.y) {}
  ~OrbitSteps() {
    *t_.x = x_;
    *t_.y = y_;
  }
  OrbitSteps(const OrbitSteps&) = delete;
  OrbitSteps& operator=(const OrbitSteps&) = delete;

  void Step(size_t k, float& px, float& py) {
    const float ck = c_.Next();
    const float rk = r_.Next();
    // The new x is used for y. This is the circle recurrence x += c*y, y -= c*x', which stays
    // bounded for these coefficients. With c near 2 sin(θ/2), each step turns the point by about
    // θ.
    x_ = x_ + ck * y_;
    y_ = y_ - ck * x_;
    px = rk * x_;
    py = rk * y_;
    // The scaled point is kept so later code can reread it.
    t_.orbit_x[k] = px;
    t_.orbit_y[k] = py;
  }
  void Run(size_t from, size_t to) {
    float px, py;
    for (size_t k = from; k < to; ++k) Step(k, px, py);
  }

 private:
  const OrbitTargets t_;
  dsplib::BlockRamp c_;
  dsplib::BlockRamp r_;
  float x_, y_;
};

// Heights along the orbit between terrains k and k + 1 at each sample's
// position; K >= 0: every sample of the pass lies between K and K + 1.
template <int K>
void SampleTerrains(const float* orbit_x, const float* orbit_y, const float* offsets,
                    const float* positions, const uint8_t* user, float* out, float* aux,
                    size_t size) {
  for (size_t s = 0; s < size; ++s) {
    const float o = offsets[s];
    const float t = positions[s];
    // With K < 0, the pair is found per sample and Terrain is called with a runtime k. With K >=
    // 0, the caller has checked that every position lies in [K, K + 1).
    const int i = K < 0 ? static_cast<int>(t) : K;
    const float u = t - static_cast<float>(i);
    // The offset o shifts the orbit in x and narrows it: at o = 0.9, an orbit x in -1..1 becomes
    // 0.8..1.0.
    const float spread = 1.0f - std::fabs(o);
    float height[2];
    for (size_t j = 0; j < 2; ++j) {
      const size_t k = 2 * s + j;
      const float px = orbit_x[k] * spread + o;
      float a, b;
      if (K < 0) {
        a = WaveTerrainEngine::Terrain(px, orbit_y[k], i, user);
        b = WaveTerrainEngine::Terrain(px, orbit_y[k], i + 1, user);
      } else {
        a = TerrainAt(px, orbit_y[k], K, user);
        b = TerrainAt(px, orbit_y[k], K + 1, user);
      }
      height[j] = a + (b - a) * u;
    }
    out[s] = (height[0] + height[1]) * 0.5f;
    const float phase = orbit_y[2 * s] + height[0] + orbit_y[2 * s + 1] + height[1];
    // While the four-term sum stays within ±4, the argument stays in 0..2, so the wrapped lookup
    // never gets a negative phase.
    aux[s] = dsplib::SineLookupWrapped(phase * 0.25f + 1.0f);
  }
}

#if defined(DSPLIB_FLOAT4_SSE2)

inline __m128 S4(__m128 v) { return lanes::SineLookupWrapped(_mm_add_ps(v, _mm_set1_ps(4.0f))); }

// TerrainAt for four points, operation for operation; the grids read one
// lane at a time.
inline __m128 Splat(float v) { return _mm_set1_ps(v); }

// K = 0..4 repeat TerrainAt step for step on four lanes. The grid terrains, and K + 1 = 8 reached
// from K = 7, go through the scalar switch one lane at a time.
template <int K>
__m128 TerrainLanes(__m128 x, __m128 y, [[maybe_unused]] const uint8_t* user) {
  if constexpr (K == 0) {
    const __m128 s = S4(_mm_mul_ps(Splat(1.273f), x));
    const __m128 s2 = _mm_mul_ps(Splat(2.0f), s);
    const __m128 sat = _mm_div_ps(s2, _mm_add_ps(lanes::Abs(s2), Splat(1.0f)));
    const __m128 other = S4(_mm_mul_ps(_mm_mul_ps(Splat(0.637f), _mm_add_ps(x, Splat(1.571f))), y));
    return _mm_mul_ps(_mm_sub_ps(sat, other), Splat(0.57f));
  } else if constexpr (K == 1 || K == 2) {
    const __m128 q = _mm_mul_ps(x, y);
    const __m128 s = K == 1 ? S4(_mm_mul_ps(Splat(0.637f), _mm_add_ps(x, y)))
                            : S4(_mm_mul_ps(Splat(2.387f), q));
    const __m128 den = _mm_add_ps(_mm_mul_ps(q, q), Splat(K == 1 ? 0.2f : 0.35f));
    return S4(_mm_div_ps(_mm_mul_ps(Splat(0.159f), s), den));
  } else if constexpr (K == 3) {
    const __m128 q = _mm_mul_ps(x, y);
    const __m128 d = _mm_mul_ps(_mm_mul_ps(Splat(5.0f), _mm_sub_ps(x, Splat(0.25f))),
                                _mm_add_ps(y, Splat(0.25f)));
    return S4(_mm_div_ps(_mm_mul_ps(Splat(6.366f), q), _mm_add_ps(lanes::Abs(d), Splat(2.0f))));
  } else if constexpr (K == 4) {
    const __m128 a = _mm_div_ps(Splat(0.159f), _mm_add_ps(lanes::Abs(_mm_sub_ps(y, Splat(0.25f))), Splat(0.17f)));
    const __m128 d = _mm_mul_ps(_mm_add_ps(x, Splat(0.5f)), _mm_add_ps(y, Splat(1.5f)));
    const __m128 b = _mm_div_ps(Splat(0.477f), _mm_add_ps(lanes::Abs(d), Splat(0.35f)));
    return S4(_mm_add_ps(a, b));
  } else {
    alignas(16) float px[4], py[4], h[4];
    _mm_store_ps(px, x);
    _mm_store_ps(py, y);
    for (int j = 0; j < 4; ++j) h[j] = TerrainAt(px[j], py[j], K, user);
    return _mm_load_ps(h);
  }
}

// Heights of two samples (four orbit points) between terrains K and K + 1.
// Inline: a call would spill the orbit's state, every register being the
// caller's to save.
template <int K>
[[gnu::always_inline]] inline __m128 PairHeights(__m128 ox, __m128 py, const float* offsets,
                                                 const float* positions, const uint8_t* user) {
  // Lanes hold the two orbit points of sample s, then those of sample s + 1. Each sample's offset
  // and position must therefore fill two adjacent lanes.
  const __m128 o = lanes::LoadPairsDoubled(offsets);
  const __m128 u =
      _mm_sub_ps(lanes::LoadPairsDoubled(positions), _mm_set1_ps(static_cast<float>(K)));
  const __m128 spread = _mm_sub_ps(_mm_set1_ps(1.0f), lanes::Abs(o));
  const __m128 px = _mm_add_ps(_mm_mul_ps(ox, spread), o);
  const __m128 a = TerrainLanes<K>(px, py, user);
  const __m128 b = TerrainLanes<K + 1>(px, py, user);
  return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), u));
}

// The orbit and SampleTerrains<K> for K >= 0 in one loop, four samples at a
// time: the orbit is a serial recurrence that leaves the core mostly idle,
// and the terrain reads of the samples already stepped fill that time.
template <int K>
void OrbitAndSampleLanes(const OrbitTargets& orbit, const float* offsets,
                         const float* positions, const uint8_t* user, float* out, float* aux,
                         size_t size) {
  // Step also writes orbit_x and orbit_y, which the scalar tail below rereads. The destructor at
  // return stores the orbit point back.
  OrbitSteps steps(orbit, 2 * size);
  const float* orbit_x = orbit.orbit_x;
  const float* orbit_y = orbit.orbit_y;
  size_t s = 0;
  for (; s + 4 <= size; s += 4) {
    float px[8], py[8];
    // Eight steps cover samples s..s+3, two points each.
    for (size_t j = 0; j < 8; ++j) steps.Step(2 * s + j, px[j], py[j]);
    const __m128 y01 = _mm_setr_ps(py[0], py[1], py[2], py[3]);
    const __m128 y23 = _mm_setr_ps(py[4], py[5], py[6], py[7]);
    const __m128 h01 = PairHeights<K>(_mm_setr_ps(px[0], px[1], px[2], px[3]), y01,
                                      offsets + s, positions + s, user);
    const __m128 h23 = PairHeights<K>(_mm_setr_ps(px[4], px[5], px[6], px[7]), y23,
                                      offsets + s + 2, positions + s + 2, user);
    // Lanes 0 and 2 of h01 and h23 are the first point of samples s..s+3. The 3,1 shuffle below
    // picks the second points.
    const __m128 h0 = _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 h1 = _mm_shuffle_ps(h01, h23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 y0 = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 y1 = _mm_shuffle_ps(y01, y23, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(out + s, _mm_mul_ps(_mm_add_ps(h0, h1), _mm_set1_ps(0.5f)));
    const __m128 phase = _mm_add_ps(_mm_add_ps(_mm_add_ps(y0, h0), y1), h1);
    _mm_storeu_ps(aux + s, lanes::SineLookupWrapped(
                               _mm_add_ps(_mm_mul_ps(phase, _mm_set1_ps(0.25f)), _mm_set1_ps(1.0f))));
  }
  // The remaining steps must run before the tail reads orbit_x and orbit_y.
  steps.Run(2 * s, 2 * size);
  for (; s < size; ++s) {
    const float o = offsets[s];
    const float u = positions[s] - static_cast<float>(K);
    const float spread = 1.0f - std::fabs(o);
    float h[2];
    for (size_t j = 0; j < 2; ++j) {
      const size_t k = 2 * s + j;
      const float px = orbit_x[k] * spread + o;
      const float a = TerrainAt(px, orbit_y[k], K, user);
      const float b = TerrainAt(px, orbit_y[k], K + 1, user);
      h[j] = a + (b - a) * u;
    }
    out[s] = (h[0] + h[1]) * 0.5f;
    const float phase = orbit_y[2 * s] + h[0] + orbit_y[2 * s + 1] + h[1];
    aux[s] = dsplib::SineLookupWrapped(phase * 0.25f + 1.0f);
  }
}

#endif

}  // namespace

// Out-of-line entry to the terrain switch, used when the terrain index is only known at run time.
float WaveTerrainEngine::Terrain(float x, float y, int k, const uint8_t* user_terrain) {
  return TerrainAt(x, y, k, user_terrain);
}

// The orbit starts at (1, 0) on the unit circle. The buffer holds orbit x and y, 2 * kMaxPass
// floats each.
void WaveTerrainEngine::Init(dsplib::BufferAllocator* allocator) {
  x_ = 1.0f;
  y_ = 0.0f;
  coefficient_ = radius_ = 0.0f;
  offset_ = terrain_position_ = 0.0f;
  orbit_ = allocator->Allocate<float>(4 * kMaxPass);
  user_terrain_ = nullptr;
}

void WaveTerrainEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                               size_t size, bool*) {
  // Passes are bounded by kMaxPass, which sizes the orbit buffer and the per-pass arrays in
  // RenderPass.
  RenderInPasses(this, &WaveTerrainEngine::RenderPass, parameters, out, aux, size, kMaxPass);
}

void WaveTerrainEngine::RenderPass(const EngineParameters& parameters, float* out, float* aux,
                                   size_t size) {
  const float timbre = Clamp(parameters.timbre, 0.0f, 1.0f);
  const float morph = Clamp(parameters.morph, 0.0f, 1.0f);
  const float harmonics = Clamp(parameters.harmonics, 0.0f, 1.0f);

  // Orbit parameters.
  const float f = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate);
  const float h = f * 0.5f;
  // w = π·f/2. The coefficient below is close to 2 sin w, so each step turns by about π·f and two
  // steps make 2π·f per sample. Above f = 0.5, w is held at π/4, a quarter turn per step, and the
  // radius is zero.
  const float w = h < 0.25f ? 3.14159274f * h : 0.785398185f;
  const float coefficient = w * (2.0f - 0.32f * w * w);
  float radius = 0.0f;
  if (h < 0.25f) {
    const float a = std::max(0.0f, 1.0f - 8.0f * f);
    // Above f = 0.125, a = 0, so the radius is 0.1·(1 - 2f) whatever the timbre. Example: f =
    // 0.0625 and timbre 1 give a = 0.5 and radius (0.1 + 0.9·0.75)·0.875 ≈ 0.68.
    radius = (0.1f + 0.9f * timbre * a * (2.0f - a)) * (1.0f - 2.0f * f);
  }
  // The recurrence drifts in amplitude; pull it back once it strays far.
  const float m = x_ * x_ + y_ * y_;
  // Rescales to the unit circle by 1/sqrt(m). Example: m = 4 gives z ≈ 0.5, bringing (2, 0) back
  // to (1, 0).
  if (m <= 0.5f || m >= 2.0f) {
    const float z = dsplib::FastInverseSquareRoot(m);
    x_ *= z;
    y_ *= z;
  }

  // Terrain positions first: a pass that stays between one pair of
  // terrains reads both inline with the switch resolved.
  const uint8_t* user = user_terrain_;
  // The integer part is at most 6, or 7 with user data, so the upper terrain k + 1 is at most 7,
  // or the user terrain. Example: harmonics 0.5 without user data gives 3.67, blending 67% of
  // terrain 4 into terrain 3.
  const float positions = user != nullptr ? 7.9999f : 6.9999f;
  float offsets[kMaxPass], positions_at[kMaxPass];
  bool one_pair = size > 0;
  int first = 0;
  {
    dsplib::BlockRamp offset(&offset_, morph * 1.9f - 1.0f, size);
    // Harmonics above about 0.95 all reach the last terrain.
    dsplib::BlockRamp position(&terrain_position_, std::min(harmonics * 1.05f, 1.0f) * positions,
                               size);
    for (size_t s = 0; s < size; ++s) {
      offsets[s] = offset.Next();
      positions_at[s] = position.Next();
      const int pair = static_cast<int>(positions_at[s]);
      if (s == 0) first = pair;
      // one_pair stays set only if every sample falls in the first sample's pair, in
      // 0..kUserTerrain - 1. An empty pass leaves it false.
      one_pair = one_pair && pair == first && pair >= 0 && pair < kUserTerrain;
    }
  }

  const size_t steps = 2 * size;
  // orbit_x and orbit_y are the two halves of the orbit buffer, each holding up to 2 * kMaxPass
  // points.
  const OrbitTargets orbit{&x_,      &y_,    &coefficient_, coefficient,
                           &radius_, radius, orbit_,        orbit_ + steps};
  using Sampler = void (*)(const float*, const float*, const float*, const float*,
                           const uint8_t*, float*, float*, size_t);
#if defined(DSPLIB_FLOAT4_SSE2)
  using Pair = void (*)(const OrbitTargets&, const float*, const float*, const uint8_t*, float*,
                        float*, size_t);
  static constexpr Pair kPairs[] = {
      &OrbitAndSampleLanes<0>, &OrbitAndSampleLanes<1>, &OrbitAndSampleLanes<2>,
      &OrbitAndSampleLanes<3>, &OrbitAndSampleLanes<4>, &OrbitAndSampleLanes<5>,
      &OrbitAndSampleLanes<6>, &OrbitAndSampleLanes<7>};
  // The fused loop steps the orbit itself and writes the state back on return.
  if (one_pair) {
    kPairs[first](orbit, offsets, positions_at, user, out, aux, size);
    return;
  }
#else
  static constexpr Sampler kPairs[] = {&SampleTerrains<0>, &SampleTerrains<1>, &SampleTerrains<2>,
                                       &SampleTerrains<3>, &SampleTerrains<4>, &SampleTerrains<5>,
                                       &SampleTerrains<6>, &SampleTerrains<7>};
#endif
  // The temporary is destroyed at the end of this statement, so x_ and y_ are stored before the
  // terrains are read.
  OrbitSteps(orbit, steps).Run(0, steps);
#if defined(DSPLIB_FLOAT4_SSE2)
  const Sampler sample = &SampleTerrains<-1>;
#else
  const Sampler sample = one_pair ? kPairs[first] : &SampleTerrains<-1>;
#endif
  sample(orbit.orbit_x, orbit.orbit_y, offsets, positions_at, user, out, aux, size);
}

}  // namespace osc
