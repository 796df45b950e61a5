#include "SwarmEngine.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "Float4Lanes.h"
#include "Float4Select.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"
#include "dsplib/Tables.h"

#if defined(__GNUC__)
#define SWARM_RARELY(x) __builtin_expect((x), 0)
#else
#define SWARM_RARELY(x) (x)
#endif

namespace osc {

static_assert(sizeof(SwarmVoice) == 64, "eight voices fill 512 bytes of the arena");
static_assert(std::is_standard_layout<SwarmVoice>::value, "a voice is read as sixteen floats");

namespace {

using dsplib::Float4;

constexpr int kGroups = SwarmEngine::kNumVoices / 4;
static_assert(SwarmEngine::kNumVoices % 4 == 0, "voices fill whole vectors");

// dsplib::PitchRatioFromSemitones in every lane.
inline Float4 PitchRatios(Float4 semitones) {
#if defined(DSPLIB_FLOAT4_SSE2)
  const __m128 x = _mm_add_ps(semitones.v, _mm_set1_ps(128.0f));
  const __m128i i = _mm_cvttps_epi32(x);
  const __m128i j =
      _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(i)), _mm_set1_ps(256.0f)));
  alignas(16) int32_t high[4], low[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(high), i);
  _mm_store_si128(reinterpret_cast<__m128i*>(low), j);
  const float* h = dsplib::lut_pitch_ratio_high;
  const float* l = dsplib::lut_pitch_ratio_low;
  return {_mm_mul_ps(_mm_setr_ps(h[high[0]], h[high[1]], h[high[2]], h[high[3]]),
                     _mm_setr_ps(l[low[0]], l[low[1]], l[low[2]], l[low[3]]))};
#else
  alignas(16) float s[4];
  semitones.Store(s);
  for (int k = 0; k < 4; ++k) s[k] = dsplib::PitchRatioFromSemitones(s[k]);
  return Float4::Load(s);
#endif
}

// dsplib::SineLookupWrapped in every lane.
inline Float4 SineLookups(Float4 phase) {
#if defined(DSPLIB_FLOAT4_SSE2)
  return {lanes::SineLookupWrapped(phase.v)};
#else
  alignas(16) float s[4];
  phase.Store(s);
  for (int k = 0; k < 4; ++k) s[k] = dsplib::SineLookupWrapped(s[k]);
  return Float4::Load(s);
#endif
}

inline float DensityOf(float timbre, size_t size, float sample_rate) {
  return dsplib::NoteToCyclesPerSample(120.0f * timbre, sample_rate) * 0.025f *
         static_cast<float>(size);
}

inline float SizeRatioOf(float morph) {
  const float m = std::min(std::max(morph, 0.0f), 1.0f);
  return dsplib::PitchRatioFromSemitones((1.0f - m) * 84.0f) * 0.25f;
}

// Four voices side by side, a field in each vector, one lane per voice. The
// fields come in the voice's own order, four to a quarter of it, so that a
// 4 x 4 transpose moves a quarter between the voices and the group.
struct Group {
  Float4 rank, from, interval, phase;
  Float4 rate_multiplier, amplitude, previous_size_ratio, smoothing;
  Float4 saw_phase, saw_next_sample, saw_frequency, saw_gain;
  Float4 sine_x, sine_y, sine_step, sine_amplitude;
};

void LoadQuarter(float* const* voices, int q, Float4& a, Float4& b, Float4& c, Float4& d) {
  a = Float4::Load(voices[0] + 4 * q);
  b = Float4::Load(voices[1] + 4 * q);
  c = Float4::Load(voices[2] + 4 * q);
  d = Float4::Load(voices[3] + 4 * q);
  Float4::Transpose(a, b, c, d);
}

void StoreQuarter(float* const* voices, int q, Float4 a, Float4 b, Float4 c, Float4 d) {
  Float4::Transpose(a, b, c, d);
  a.Store(voices[0] + 4 * q);
  b.Store(voices[1] + 4 * q);
  c.Store(voices[2] + 4 * q);
  d.Store(voices[3] + 4 * q);
}

void LoadGrain(float* const* voices, Group& s) {
  LoadQuarter(voices, 0, s.rank, s.from, s.interval, s.phase);
  LoadQuarter(voices, 1, s.rate_multiplier, s.amplitude, s.previous_size_ratio, s.smoothing);
}

void LoadSine(float* const* voices, Group& s) {
  LoadQuarter(voices, 3, s.sine_x, s.sine_y, s.sine_step, s.sine_amplitude);
}

void Load(float* const* voices, Group& s) {
  LoadGrain(voices, s);
  LoadQuarter(voices, 2, s.saw_phase, s.saw_next_sample, s.saw_frequency, s.saw_gain);
  LoadSine(voices, s);
}

// Of the first quarter only the phase changes in a block without a grain
// start, and a start leaves the voices' first quarters already written.
void Store(const Group& s, float* const* voices) {
  alignas(16) float phase[4];
  s.phase.Store(phase);
  for (int k = 0; k < 4; ++k) voices[k][3] = phase[k];
  StoreQuarter(voices, 1, s.rate_multiplier, s.amplitude, s.previous_size_ratio, s.smoothing);
  StoreQuarter(voices, 2, s.saw_phase, s.saw_next_sample, s.saw_frequency, s.saw_gain);
  StoreQuarter(voices, 3, s.sine_x, s.sine_y, s.sine_step, s.sine_amplitude);
}

// Per-sample increments of SwarmVoice::BeginBlock's four ramps.
struct Ramps {
  Float4 saw_frequency, saw_gain, sine_step, sine_amplitude;
  // Above every saw frequency of the block by more than what rounding adds
  // to a ramp or a phase per sample.
  Float4 saw_frequency_bound;
};

// SwarmVoice::StepGrain after AdvanceGrain, four voices at a time: the
// envelope and pitch of the grain, then the ramps to its targets.
Ramps StepGrains(Group& s, Float4 ratio, float f0, float spread, size_t size) {
  const Float4 zero = Float4::Fill(0.0f);
  const Float4 one = Float4::Fill(1.0f);
  const Float4 half = Float4::Fill(0.5f);
  const Float4 quarter = Float4::Fill(0.25f);

  const Mask4 short_grains = GreaterEqual(ratio, one);
  // A long grain's window is 1; only short ones read the table.
  Float4 window = one;
  if (Any(short_grains)) {
    const Float4 x = Min(Max((s.phase - half) * ratio, Float4::Fill(-1.0f)), one);
    window = Select(short_grains, (SineLookups(Float4::Fill(1.25f) + half * x) + one) * half, one);
  }
  // Crossing between the regimes restarts the approach.
  s.smoothing =
      Select(Differ(short_grains, GreaterEqual(s.previous_size_ratio, one)), half, s.smoothing) *
      Float4::Fill(0.95f);
  s.previous_size_ratio = ratio;
  s.amplitude = s.amplitude + (half - s.smoothing) * (window - s.amplitude);

  const Float4 offset = Select(short_grains, s.from,
                               Float4::Fill(2.0f) * (s.from + s.interval * s.phase) - one);
  const Float4 detune = Float4::Fill(spread) * s.rank;
  const Float4 frequency = Float4::Fill(f0) * PitchRatios(Float4::Fill(48.0f) * detune * offset) *
                           (one + quarter * detune * (s.rank + Float4::Fill(0.01f)));

  // False for NaN, as the scalar comparison.
  const Mask4 audible = Less(frequency, quarter);
  const Float4 w =
      Select(audible, frequency * Float4::Fill(3.14159265f), Float4::Fill(0.7853982f));
  const Float4 gain = s.amplitude * Float4::Fill(0.125f);
  const Float4 target = Min(frequency, quarter);
  const Float4 block_size = Float4::Fill(static_cast<float>(size));
  // Each sample's ramp step and phase step round by less than 2^-24 (the
  // frequencies stay below 1): (size + 2) 2^-24 covers a whole block of them.
  const Float4 slack = Float4::Fill(static_cast<float>(size + 2) * (1.0f / 16777216.0f));
  return {Divide(target - s.saw_frequency, block_size),
          Divide(gain - s.saw_gain, block_size),
          Divide(w * (Float4::Fill(2.0f) - Float4::Fill(0.32f) * w * w) - s.sine_step, block_size),
          Divide(Select(audible, gain * (one - Float4::Fill(4.0f) * frequency), zero) -
                     s.sine_amplitude,
                 block_size),
          Max(s.saw_frequency, target) + slack};
}

// Adds the voices' outputs of four samples (a vector a sample) onto out[0..3]
// in voice order; the first group starts the sums from 0, as adding voice
// after voice into a cleared buffer does.
inline void AddColumns(Float4 a, Float4 b, Float4 c, Float4 d, bool first, float* out) {
  Float4::Transpose(a, b, c, d);
  Float4 sum = first ? Float4::Fill(0.0f) : Float4::Load(out);
  sum = sum + a;
  sum = sum + b;
  sum = sum + c;
  sum = sum + d;
  sum.Store(out);
}

inline void AddColumn(Float4 a, bool first, float* out) {
  alignas(16) float v[4];
  a.Store(v);
  float sum = first ? 0.0f : *out;
  for (int k = 0; k < 4; ++k) sum += v[k];
  *out = sum;
}

// SwarmVoice::Tick's saw for four voices.
struct Saws {
  Float4 frequency, gain, phase, next_sample;

  template <bool kMayWrap>
  Float4 Tick(const Ramps& r) {
    const Float4 one = Float4::Fill(1.0f);
    const Float4 half = Float4::Fill(0.5f);
    frequency = frequency + r.saw_frequency;
    gain = gain + r.saw_gain;
    const Float4 advanced = phase + frequency;
    Float4 this_sample = next_sample;
    const Mask4 wrap = GreaterEqual(advanced, one);
    if (kMayWrap && Any(wrap)) {
      // Worked out in every lane, kept where the saw wraps.
      const Float4 wrapped = advanced - one;
      const Float4 t = Divide(wrapped, frequency);
      const Float4 u = one - t;
      this_sample = Select(wrap, next_sample - half * t * t, next_sample);
      phase = Select(wrap, wrapped, advanced);
      next_sample = Select(wrap, wrapped + half * u * u, advanced);
    } else {
      // What the selects keep where no lane wraps, bit for bit.
      phase = advanced;
      next_sample = advanced;
    }
    return (Float4::Fill(2.0f) * this_sample - one) * gain;
  }

  template <bool kMayWrap>
  void Render(const Ramps& r, bool first, float* out, size_t n) {
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
      const Float4 a = Tick<kMayWrap>(r);
      const Float4 b = Tick<kMayWrap>(r);
      const Float4 c = Tick<kMayWrap>(r);
      const Float4 d = Tick<kMayWrap>(r);
      AddColumns(a, b, c, d, first, out + i);
    }
    for (; i < n; ++i) AddColumn(Tick<kMayWrap>(r), first, out + i);
  }
};

void RenderSaws(Group& s, const Ramps& r, bool first, float* out, size_t n) {
  Saws saws = {s.saw_frequency, s.saw_gain, s.saw_phase, s.saw_next_sample};
  // In most chunks no saw wraps: where every phase provably stays below 1
  // the per-sample wrap tests go. A NaN reach goes that way too, rightly, as
  // a NaN phase never wraps.
  const Float4 reach =
      s.saw_phase + Float4::Fill(static_cast<float>(n)) * r.saw_frequency_bound;
  if (Any(GreaterEqual(reach, Float4::Fill(0.99999f))))
    saws.Render<true>(r, first, out, n);
  else
    saws.Render<false>(r, first, out, n);
  s.saw_frequency = saws.frequency;
  s.saw_gain = saws.gain;
  s.saw_phase = saws.phase;
  s.saw_next_sample = saws.next_sample;
}

// Long blocks go in chunks, so that the saw phase bound stays tight.
constexpr size_t kChunk = 16;

// SwarmVoice::Tick's quadrature sines, every group in one loop: each
// sample's step waits for the last, so the groups' chains run side by side.
void RenderSines(Group (&groups)[kGroups], const Ramps (&ramps)[kGroups], float* out,
                 size_t size) {
  Float4 step[kGroups], amplitude[kGroups], x[kGroups], y[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    step[g] = groups[g].sine_step;
    amplitude[g] = groups[g].sine_amplitude;
    x[g] = groups[g].sine_x;
    y[g] = groups[g].sine_y;
  }
  const auto tick = [&](int g) {
    step[g] = step[g] + ramps[g].sine_step;
    amplitude[g] = amplitude[g] + ramps[g].sine_amplitude;
    x[g] = x[g] + step[g] * y[g];
    y[g] = y[g] - step[g] * x[g];
    return amplitude[g] * x[g];
  };
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    Float4 o[kGroups][4];
    for (int k = 0; k < 4; ++k)
      for (int g = 0; g < kGroups; ++g) o[g][k] = tick(g);
    for (int g = 0; g < kGroups; ++g)
      AddColumns(o[g][0], o[g][1], o[g][2], o[g][3], g == 0, out + i);
  }
  for (; i < size; ++i)
    for (int g = 0; g < kGroups; ++g) AddColumn(tick(g), g == 0, out + i);
  for (int g = 0; g < kGroups; ++g) {
    groups[g].sine_step = step[g];
    groups[g].sine_amplitude = amplitude[g];
    groups[g].sine_x = x[g];
    groups[g].sine_y = y[g];
  }
}

}  // namespace

void SwarmEngine::Init(dsplib::BufferAllocator* allocator) {
  voices_ = allocator->Allocate<SwarmVoice>(kNumVoices);
  Reset();
}

void SwarmEngine::Reset() {
  if (voices_ == nullptr) return;
  for (int i = 0; i < kNumVoices; ++i)
    new (&voices_[i]) SwarmVoice(static_cast<float>(i - 3) / 3.0f);
}

float SwarmEngine::Density(float timbre, size_t size, float sample_rate) {
  return DensityOf(timbre, size, sample_rate);
}

float SwarmEngine::SizeRatio(float morph) { return SizeRatioOf(morph); }

void SwarmEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  if (size == 0) return;
  if (voices_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float density = DensityOf(p.timbre, size, sample_rate);
  const float h = std::min(std::max(p.harmonics, 0.0f), 1.0f);
  const float spread = h * h * h;
  const bool burst_mode = (p.trigger_flags & TriggerFreeRunning) == 0;
  const bool start_burst = (p.trigger_flags & TriggerEdge) != 0;

  // Four voices at a time, their fields as lanes for the block, each lane
  // doing its voice's scalar steps (SwarmVoice::StepGrain, then Tick) in
  // order. The draws from the shared generator come voice after voice, as
  // the groups come in voice order and a group's draws in its own.
  const Float4 one = Float4::Fill(1.0f);
  float ratio = SizeRatioOf(p.morph);
  float* fields[kGroups][4];
  Group groups[kGroups];
  Ramps ramps[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    SwarmVoice* group = voices_ + 4 * g;
    for (int k = 0; k < 4; ++k) fields[g][k] = Fields(group[k]);
    Group& s = groups[g];
    Load(fields[g], s);

    // The grains advance side by side while none starts. A start draws, so
    // then every voice of the group advances by its own scalar step.
    const Float4 advanced = s.phase + Float4::Fill(density) * s.rate_multiplier;
    if (SWARM_RARELY(start_burst || Any(GreaterEqual(advanced, one)))) {
      for (int k = 0; k < 4; ++k) group[k].AdvanceGrain(density, burst_mode, start_burst);
      LoadGrain(fields[g], s);
    } else {
      s.phase = advanced;
    }
    // Rarely the sines renormalise, each voice by its own scalar step.
    const Float4 magnitude = s.sine_x * s.sine_x + s.sine_y * s.sine_y;
    if (SWARM_RARELY(Any(GreaterEqual(Float4::Fill(0.5f), magnitude)) ||
                     Any(GreaterEqual(magnitude, Float4::Fill(2.0f))))) {
      for (int k = 0; k < 4; ++k) group[k].RenormaliseSine();
      LoadSine(fields[g], s);
    }

    alignas(16) float ratios[4];
    for (int k = 0; k < 4; ++k, ratio *= 0.97f) ratios[k] = ratio;
    ramps[g] = StepGrains(s, Float4::Load(ratios), f0, spread, size);
  }

  for (int g = 0; g < kGroups; ++g) {
    for (size_t done = 0; done < size; done += kChunk) {
      const size_t n = std::min(kChunk, size - done);
      RenderSaws(groups[g], ramps[g], g == 0, out + done, n);
    }
  }
  RenderSines(groups, ramps, aux, size);
  for (int g = 0; g < kGroups; ++g) Store(groups[g], fields[g]);
}

}  // namespace osc
