#include "WavetableEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "WavetableWaves.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Float4.h"
#include "dsplib/Float8.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Ramp.h"

// The eight-lane loop builds on the SSE2 four-lane reads.
#if defined(DSPLIB_AVX_KERNELS) && defined(DSPLIB_FLOAT4_SSE2)
#define WAVETABLE_EIGHT_LANES 1
#endif

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "user wavetables are read as little-endian samples in place"
#endif

namespace osc {

namespace {

constexpr float kPositionScale = 6.9999f;

// A quarter of the rate, as the other oscillators limit theirs. Without it
// the top notes at 8 kHz advance the phase by more than a cycle per sample,
// and the read leaves the wave.
constexpr float kMaxFrequency = 0.25f;

using dsplib::Clamp;

using dsplib::Float4;

#if !defined(DSPLIB_FLOAT4_SSE2)
// A user wave may start at an odd address, so samples are read bytewise.
inline float Sample(const uint8_t* wave, int n) {
  int16_t v;
  std::memcpy(&v, wave + 2 * n, sizeof(v));
  return static_cast<float>(v);
}
#endif

// Samples n..n+3 of a wave (exact: every 16-bit sample is a float).
inline Float4 FourSamples(const uint8_t* wave, int n) {
#if defined(DSPLIB_FLOAT4_SSE2)
  const __m128i s = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(wave + 2 * n));
  return {_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16))};
#else
  const float v[4] = {Sample(wave, n), Sample(wave, n + 1), Sample(wave, n + 2),
                      Sample(wave, n + 3)};
  return Float4::Load(v);
#endif
}

// dsplib::HermiteFourPoint on four waves at once, read at the same place.
inline Float4 ReadFourWaves(const uint8_t* w0, const uint8_t* w1, const uint8_t* w2,
                            const uint8_t* w3, int n, Float4 t) {
  Float4 x0 = FourSamples(w0, n);
  Float4 x1 = FourSamples(w1, n);
  Float4 x2 = FourSamples(w2, n);
  Float4 x3 = FourSamples(w3, n);
  Float4::Transpose(x0, x1, x2, x3);
  return dsplib::HermiteFourPoint(x0, x1, x2, x3, t);
}

// Between half-way points the position snaps to whole slots, blending over
// the middle sixteenth of each step.
inline float Quantised(float position, float amount) {
  const float whole = static_cast<float>(static_cast<int>(position));
  const float r = position - whole;
  const float stepped = Clamp((r - 0.5f) * 16.0f, -0.5f, 0.5f) + 0.5f;
  return whole + r + amount * (stepped - r);
}

// Member functions are not inlined in a position-independent build, so the
// sample loop calls these.
inline int CellOf(float position) {
  const int i = static_cast<int>(position);
  return i < 0 ? 0 : (i > 6 ? 6 : i);
}

// The eight waves are read side by side: lanes hold the four corners
// (x, y) and (x, y + 1) of both banks, then (x + 1, ...), so the blend along
// x is one lane operation and the rest is as it was, wave by wave.
inline float BlendCube(const uint8_t* const* waves, int base0, int base1, int n, float t, float xr,
                       float yr, float zr) {
  const Float4 t4 = Float4::Fill(t);
  const Float4 left =
      ReadFourWaves(waves[base0], waves[base0 + 8], waves[base1], waves[base1 + 8], n, t4);
  const Float4 right = ReadFourWaves(waves[base0 + 1], waves[base0 + 9], waves[base1 + 1],
                                     waves[base1 + 9], n, t4);
  float row[4];
  (left + (right - left) * Float4::Fill(xr)).Store(row);
  const float bank0 = row[0] + (row[1] - row[0]) * yr;
  const float bank1 = row[2] + (row[3] - row[2]) * yr;
  return bank0 + (bank1 - bank0) * zr;
}

// The output of one sample from the differentiator and the frequency.
inline void OutputSample(float difference, float f, float* out, float* aux) {
  const float value = difference * (0.95f - f) / (131072.0f * f);
  *out = value;
  *aux = static_cast<float>(static_cast<int>(value * 32.0f)) * 0.03125f;
}

// OutputSample over a piece, four samples at a time where lanes are there.
inline void OutputPiece(const float* difference, const float* frequency, float* out, float* aux,
                        size_t count) {
  size_t i = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  for (; i + 4 <= count; i += 4) {
    const __m128 f = _mm_loadu_ps(frequency + i);
    const __m128 value =
        _mm_div_ps(_mm_mul_ps(_mm_loadu_ps(difference + i), _mm_sub_ps(_mm_set1_ps(0.95f), f)),
                   _mm_mul_ps(_mm_set1_ps(131072.0f), f));
    _mm_storeu_ps(out + i, value);
    const __m128i whole = _mm_cvttps_epi32(_mm_mul_ps(value, _mm_set1_ps(32.0f)));
    _mm_storeu_ps(aux + i, _mm_mul_ps(_mm_cvtepi32_ps(whole), _mm_set1_ps(0.03125f)));
  }
#endif
  for (; i < count; ++i) OutputSample(difference[i], frequency[i], out + i, aux + i);
}

// The cube's reads: two four-lane passes, or one eight-lane pass.
struct FourLaneReads {
  static float Cube(const uint8_t* const* waves, int base0, int base1, int n, float t, float xr,
                    float yr, float zr) {
    return BlendCube(waves, base0, base1, n, t, xr, yr, zr);
  }
};

#if defined(WAVETABLE_EIGHT_LANES)
// Samples n..n+3 of two waves, the first in the lower half.
DSPLIB_AVX_FUNCTION __m256 TwoWavesFourSamples(const uint8_t* lower, const uint8_t* upper, int n) {
  const __m128i a =
      _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + 2 * n)));
  const __m128i b =
      _mm_cvtepi16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + 2 * n)));
  return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(a), b, 1));
}

// BlendCube with all eight waves in one pass: the left corners in the lower
// half, the right ones in the upper, each lane through ReadFourWaves' steps.
DSPLIB_AVX_FUNCTION float BlendCubeEightLanes(const uint8_t* const* waves, int base0, int base1,
                                              int n, float t, float xr, float yr, float zr) {
  const uint8_t* const* cell0 = waves + base0;
  const uint8_t* const* cell1 = waves + base1;
  __m256 x0 = TwoWavesFourSamples(cell0[0], cell0[1], n);
  __m256 x1 = TwoWavesFourSamples(cell0[8], cell0[9], n);
  __m256 x2 = TwoWavesFourSamples(cell1[0], cell1[1], n);
  __m256 x3 = TwoWavesFourSamples(cell1[8], cell1[9], n);
  const __m256 t01 = _mm256_unpacklo_ps(x0, x1);
  const __m256 t23 = _mm256_unpacklo_ps(x2, x3);
  const __m256 u01 = _mm256_unpackhi_ps(x0, x1);
  const __m256 u23 = _mm256_unpackhi_ps(x2, x3);
  x0 = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(1, 0, 1, 0));
  x1 = _mm256_shuffle_ps(t01, t23, _MM_SHUFFLE(3, 2, 3, 2));
  x2 = _mm256_shuffle_ps(u01, u23, _MM_SHUFFLE(1, 0, 1, 0));
  x3 = _mm256_shuffle_ps(u01, u23, _MM_SHUFFLE(3, 2, 3, 2));
  using dsplib::Float8;
  const __m256 v =
      dsplib::HermiteFourPoint(Float8{x0}, Float8{x1}, Float8{x2}, Float8{x3}, Float8::Fill(t)).v;
  const __m128 left = _mm256_castps256_ps128(v);
  const __m128 right = _mm256_extractf128_ps(v, 1);
  // Rows (y, y + 1) of bank 0, then of bank 1; each bank in lanes 0 and 2.
  const __m128 row = _mm_add_ps(left, _mm_mul_ps(_mm_sub_ps(right, left), _mm_set1_ps(xr)));
  const __m128 lower = _mm_moveldup_ps(row);
  const __m128 upper = _mm_movehdup_ps(row);
  const __m128 banks = _mm_add_ps(lower, _mm_mul_ps(_mm_sub_ps(upper, lower), _mm_set1_ps(yr)));
  const float bank0 = _mm_cvtss_f32(banks);
  const float bank1 = _mm_cvtss_f32(_mm_movehl_ps(banks, banks));
  return bank0 + (bank1 - bank0) * zr;
}

struct EightLaneReads {
  DSPLIB_AVX_FUNCTION static float Cube(const uint8_t* const* waves, int base0, int base1, int n,
                                        float t, float xr, float yr, float zr) {
    return BlendCubeEightLanes(waves, base0, base1, n, t, xr, yr, zr);
  }
};

// The one read on its own (for the tests) must also be one AVX function, as
// the sample loop is: the shared helpers take Float8 by value, and called
// out of line from a function not built for AVX they would get it in memory.
DSPLIB_EIGHT_LANES float CubeEightLanes(const uint8_t* const* waves, int base0, int base1, int n,
                                        float t, float xr, float yr, float zr) {
  return EightLaneReads::Cube(waves, base0, base1, n, t, xr, yr, zr);
}
#endif

}  // namespace

void WavetableEngine::Init(dsplib::BufferAllocator* allocator) {
  Reset();
  waves_ = allocator->Allocate<const uint8_t*>(kNumSlots);
}

void WavetableEngine::Reset() {
  phase_ = 0.0f;
  x_smoothed_ = y_smoothed_ = z_smoothed_ = 0.0f;
  x_filtered_ = y_filtered_ = z_filtered_ = 0.0f;
  ramp_x_ = ramp_y_ = ramp_z_ = 0.0f;
  ramp_frequency_ = dsplib::BaseCyclesPerSample(sample_rate);
  differentiator_ = 0.0f;
  // The value the restart position (phase 0, slot 0, always built-in wave 0)
  // reads, so the first difference is a true step of the wave; from 0 it
  // would be the whole running sum, a click thousands of times full scale.
  previous_value_ = static_cast<float>(BuiltInWave(0)[1]);
}

void WavetableEngine::SetSampleRate(float rate) {
  Engine::SetSampleRate(rate);
  Reset();
}

int WavetableEngine::Cell(float position) { return CellOf(position); }

const uint8_t* WavetableEngine::MappedWave(const uint8_t* user_data, uint8_t map_value) {
  if (map_value < kNumBuiltInWaves)
    return reinterpret_cast<const uint8_t*>(BuiltInWave(map_value));
  const int k = std::min(map_value - kNumBuiltInWaves, kLastWholeUserWave);
  return user_data + kWaveMapSize + k * kUserWaveBytes;
}

void WavetableEngine::LoadUserData(const uint8_t* user_data) {
  if (waves_ == nullptr) return;
  for (int w = 0; w < kNumBuiltInWaves; ++w)
    waves_[w] = reinterpret_cast<const uint8_t*>(BuiltInWave(w));
  for (int i = 0; i < kWaveMapSize; ++i) {
    waves_[kUserBank + i] =
        user_data != nullptr
            ? MappedWave(user_data, user_data[i])
            : reinterpret_cast<const uint8_t*>(BuiltInWave((101 * i) % kNumBuiltInWaves));
  }
}

float WavetableEngine::ReadCube(const uint8_t* const* waves, int base0, int base1, int n, float t,
                                float xr, float yr, float zr) {
  return BlendCube(waves, base0, base1, n, t, xr, yr, zr);
}

bool WavetableEngine::HasEightLaneReads() {
#if defined(WAVETABLE_EIGHT_LANES)
  return dsplib::kHasAvx;
#else
  return false;
#endif
}

float WavetableEngine::ReadCubeEightLanes(const uint8_t* const* waves, int base0, int base1, int n,
                                          float t, float xr, float yr, float zr) {
#if defined(WAVETABLE_EIGHT_LANES)
  if (dsplib::kHasAvx) return CubeEightLanes(waves, base0, base1, n, t, xr, yr, zr);
#endif
  return BlendCube(waves, base0, base1, n, t, xr, yr, zr);
}

#if defined(WAVETABLE_EIGHT_LANES)
DSPLIB_EIGHT_LANES void WavetableEngine::RenderEightLanes(const EngineParameters& parameters,
                                                          float* out, float* aux, size_t size) {
  RenderWith<EightLaneReads>(parameters, out, aux, size);
}
#endif

void WavetableEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                             size_t size, bool*) {
#if defined(WAVETABLE_EIGHT_LANES)
  if (loop_ == Loop::kEightLanes && dsplib::kHasAvx) {
    RenderEightLanes(parameters, out, aux, size);
    return;
  }
#endif
  RenderWith<FourLaneReads>(parameters, out, aux, size);
}

template <class Reads>
void WavetableEngine::RenderWith(const EngineParameters& parameters, float* out, float* aux,
                                 size_t size) {
  const float f0 =
      std::min(dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate), kMaxFrequency);
  const float timbre = Clamp(parameters.timbre, 0.0f, 1.0f);
  const float morph = Clamp(parameters.morph, 0.0f, 1.0f);
  const float harmonics = Clamp(parameters.harmonics, 0.0f, 1.0f);
  x_smoothed_ += (timbre * kPositionScale - x_smoothed_) * 0.2f;
  y_smoothed_ += (morph * kPositionScale - y_smoothed_) * 0.2f;
  z_smoothed_ += (harmonics * kPositionScale - z_smoothed_) * 0.05f;

  const float q = Clamp(z_smoothed_ - 3.0f, 0.0f, 1.0f);
  const float c = Clamp(2.0f * f0 * (4.0f - 3.0f * q), 0.01f, 0.1f);

  dsplib::BlockRamp ramp_x(&ramp_x_, Quantised(x_smoothed_, q), size);
  dsplib::BlockRamp ramp_y(&ramp_y_, Quantised(y_smoothed_, q), size);
  dsplib::BlockRamp ramp_z(&ramp_z_, Quantised(z_smoothed_, q), size);
  dsplib::BlockRamp ramp_frequency(&ramp_frequency_, f0, size);

  float phase = phase_;
  float x_filtered = x_filtered_;
  float y_filtered = y_filtered_;
  float z_filtered = z_filtered_;
  float differentiator = differentiator_;
  float previous = previous_value_;
  const uint8_t* const* waves = waves_;

  // The output's division and quantisation do not feed the recurrences, so
  // they run over a piece of the block at a time, four samples per vector
  // (each lane rounds as the one-sample form does).
  constexpr size_t kPiece = 32;
  float difference[kPiece], frequency[kPiece];
  const bool sample_by_sample = sample_by_sample_;
  for (size_t start = 0; start < size; start += kPiece) {
    const size_t count = std::min(kPiece, size - start);
    for (size_t i = 0; i < count; ++i) {
      const float rx = ramp_x.Next();
      const float ry = ramp_y.Next();
      const float rz = ramp_z.Next();
      const float f = ramp_frequency.Next();
      x_filtered += (rx - x_filtered) * c;
      y_filtered += (ry - y_filtered) * c;
      z_filtered += (rz - z_filtered) * c;
      phase += f;
      if (phase >= 1.0f) phase -= std::floor(phase);

      const int xi = CellOf(x_filtered);
      const int yi = CellOf(y_filtered);
      const int zi = CellOf(z_filtered);
      const float xr = x_filtered - static_cast<float>(xi);
      const float yr = y_filtered - static_cast<float>(yi);
      const float zr = z_filtered - static_cast<float>(zi);
      // Banks 0..3 over the lower half of the range, back to 0 over the upper.
      const int b0 = zi < 4 ? zi : 7 - zi;
      const int b1 = zi < 3 ? zi + 1 : 6 - zi;

      const float p = phase * 128.0f;
      const int pi = static_cast<int>(p);
      const float t = p - static_cast<float>(pi);

      const float s =
          Reads::Cube(waves, b0 * 64 + yi * 8 + xi, b1 * 64 + yi * 8 + xi, pi, t, xr, yr, zr);

      differentiator += std::min(128.0f * f, 1.0f) * ((s - previous) - differentiator);
      previous = s;
      difference[i] = differentiator;
      frequency[i] = f;
      if (sample_by_sample) OutputSample(differentiator, f, out + start + i, aux + start + i);
    }
    if (!sample_by_sample) OutputPiece(difference, frequency, out + start, aux + start, count);
  }

  phase_ = phase;
  x_filtered_ = x_filtered;
  y_filtered_ = y_filtered;
  z_filtered_ = z_filtered;
  differentiator_ = differentiator;
  previous_value_ = previous;
}

}  // namespace osc
