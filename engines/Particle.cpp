#include "Particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "RandomJumps.h"
#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/StateVariableLanes.h"

namespace osc {

namespace {

// Draws from the shared generator, one after another.
struct SharedDraws {
  uint32_t Word() { return dsplib::DrawWord(); }
};

// Draws read from words computed ahead.
struct BufferedDraws {
  const uint32_t* next;
  uint32_t Word() { return *next++; }
};

// The most words one interleaved call can draw: per particle the first
// threshold, one per sample and one detuning.
constexpr size_t kMaxDraws =
    static_cast<size_t>(Particle::kMaxInterleavedParticles) * (Particle::kMaxInterleavedBlock + 2);

constexpr auto kJumps = RandomJumps<kMaxDraws>::Make();

// Two vectors of four, one lane per particle.
constexpr int kLanes = 8;
static_assert(Particle::kMaxInterleavedParticles <= kLanes, "one lane per particle");

// Whether any of the size thresholds drawn as words[0..size) lies at or
// below density: only then does a particle fire in a call without a trigger.
bool AnyFires(const uint32_t* words, float density, size_t size) {
  size_t i = 0;
#if defined(DSPLIB_FLOAT4_SSE2)
  const __m128 limit = _mm_set1_ps(density);
  __m128 fires = _mm_setzero_ps();
  for (; i + 4 <= size; i += 4) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i));
    // Both halves convert exactly and their sum rounds once: the bits of
    // the unsigned word's own conversion.
    const __m128 high = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(w, 16)), _mm_set1_ps(65536.0f));
    const __m128 low = _mm_cvtepi32_ps(_mm_and_si128(w, _mm_set1_epi32(0xffff)));
    const __m128 unit = _mm_mul_ps(_mm_add_ps(high, low), _mm_set1_ps(1.0f / 4294967296.0f));
    fires = _mm_or_ps(fires, _mm_cmpge_ps(limit, unit));
  }
  if (_mm_movemask_ps(fires) != 0) return true;
#endif
  for (; i < size; ++i)
    if (density >= static_cast<float>(words[i]) * (1.0f / 4294967296.0f)) return true;
  return false;
}

}  // namespace

Particle::Tuning Particle::DrawTuning(const Block& block, float v) {
  const float fp = std::min(
      0.25f, block.frequency * dsplib::PitchRatioFromSemitones(block.spread * (2.0f * v - 1.0f)));
  return {dsplib::FastTanPiCoarse(fp), 1.0f / block.q,
          0.5f / std::sqrt(fp * block.q * std::sqrt(block.density))};
}

void Particle::RenderBlock(bool sync, const Block& block, float* out, float* aux, size_t size) {
  SharedDraws draws;
  float threshold = FirstThreshold(sync, block.density, draws);
  bool tuned = false;
  for (size_t i = 0; i < size; ++i) {
    const bool was_tuned = tuned;
    Tuning t;
    const float amplitude = Fire(&threshold, &tuned, block, &t, draws);
    if (tuned != was_tuned) Apply(t);
    aux[i] += amplitude;
    out[i] += Ring(amplitude);
  }
}

void Particle::RenderAll(Particle* particles, int count, bool sync, float density, float gain,
                         float frequency, float spread, float q, float* out, float* aux,
                         size_t size, dsplib::StateVariableFilter* post) {
  const Block block{density, gain, frequency, spread, q};
  if (count <= 0 || size > kMaxInterleavedBlock || count > kMaxInterleavedParticles) {
    for (int k = 0; k < count; ++k) particles[k].RenderBlock(sync, block, out, aux, size);
    if (post != nullptr)
      for (size_t i = 0; i < size; ++i) out[i] = post->Process(out[i]).lp;
    return;
  }
  uint32_t words[kMaxDraws];
  const size_t most = static_cast<size_t>(count) * (size + 2);
  kJumps.Peek(words, most);
  BufferedDraws draws{words};

  // One row per sample, one lane per particle (lanes past count stay silent).
  alignas(16) float amplitudes[kMaxInterleavedBlock][kLanes];
  uint32_t retunes[kMaxInterleavedBlock];
  Tuning tunings[kMaxInterleavedParticles];
  std::memset(amplitudes, 0, size * sizeof(amplitudes[0]));
  for (size_t i = 0; i < size; ++i) retunes[i] = 0;
  for (int k = 0; k < count; ++k) {
    // Most calls fire nothing: then the particle draws its first threshold
    // and one per sample, and adds silence.
    if (!sync && !AnyFires(draws.next, block.density, size)) {
      draws.next += size + 1;
      size_t i = 0;
      for (; i + 4 <= size; i += 4)
        (dsplib::Float4::Load(aux + i) + dsplib::Float4::Fill(0.0f)).Store(aux + i);
      for (; i < size; ++i) aux[i] += 0.0f;
      continue;
    }
    float threshold = FirstThreshold(sync, block.density, draws);
    bool tuned = false;
    for (size_t i = 0; i < size; ++i) {
      const bool was_tuned = tuned;
      const float amplitude = Fire(&threshold, &tuned, block, &tunings[k], draws);
      if (tuned != was_tuned) retunes[i] |= 1u << k;
      amplitudes[i][k] = amplitude;
      aux[i] += amplitude;
    }
  }
  dsplib::Random::rng_state_ = draws.next[-1];

  // The filters ring as lanes, each doing its scalar steps in the same order.
  using dsplib::Float4;
  alignas(16) float g[kLanes], r[kLanes], h[kLanes], pre_gain[kLanes], s1[kLanes], s2[kLanes];
  const auto take_tuning = [&](int k) {
    const dsplib::StateVariableFilter& f = particles[k].filter_;
    g[k] = f.g;
    r[k] = f.r;
    h[k] = f.h;
    pre_gain[k] = particles[k].pre_gain_;
  };
  for (int k = 0; k < kLanes; ++k) {
    if (k < count) {
      take_tuning(k);
      s1[k] = particles[k].filter_.s1;
      s2[k] = particles[k].filter_.s2;
    } else {
      g[k] = r[k] = h[k] = pre_gain[k] = s1[k] = s2[k] = 0.0f;
    }
  }
  // Always both vectors: a fixed count keeps them in registers.
  Float4 vg[2], vr[2], vh[2], vpre[2], vs1[2], vs2[2];
  const auto load_tunings = [&] {
    for (int j = 0; j < 2; ++j) {
      vg[j] = Float4::Load(g + 4 * j);
      vr[j] = Float4::Load(r + 4 * j);
      vh[j] = Float4::Load(h + 4 * j);
      vpre[j] = Float4::Load(pre_gain + 4 * j);
    }
  };
  load_tunings();
  for (int j = 0; j < 2; ++j) {
    vs1[j] = Float4::Load(s1 + 4 * j);
    vs2[j] = Float4::Load(s2 + 4 * j);
  }
  alignas(16) float rung[kLanes];
  // A local keeps the post filter in registers (out could alias it).
  dsplib::StateVariableFilter through = post != nullptr ? *post : dsplib::StateVariableFilter{};
  for (size_t i = 0; i < size; ++i) {
    if (retunes[i] != 0) {
      for (int k = 0; k < count; ++k)
        if ((retunes[i] >> k) & 1u) {
          particles[k].Apply(tunings[k]);
          take_tuning(k);
        }
      load_tunings();
    }
    for (int j = 0; j < 2; ++j) {
      const Float4 x = Float4::Load(amplitudes[i] + 4 * j) * vpre[j];
      dsplib::ProcessLanes(x, vg[j], vr[j], vh[j], vs1[j], vs2[j]).bp.Store(rung + 4 * j);
    }
    float sum = out[i];
    for (int k = 0; k < count; ++k) sum += rung[k];
    out[i] = post != nullptr ? through.Process(sum).lp : sum;
  }
  if (post != nullptr) *post = through;
  for (int j = 0; j < 2; ++j) {
    vs1[j].Store(s1 + 4 * j);
    vs2[j].Store(s2 + 4 * j);
  }
  for (int k = 0; k < count; ++k) {
    particles[k].filter_.s1 = s1[k];
    particles[k].filter_.s2 = s2[k];
  }
}

}  // namespace osc
