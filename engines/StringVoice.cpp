#include "StringVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "RandomJumps.h"
#include "ResonatorDsp.h"
#include "ResonatorTables.h"
#include "drums/DrumRandom.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"

// The lanes' steps must inline into the sample loop, where each string's
// state lives in registers; a call per step would pass it through memory.
#if defined(__GNUC__)
#define QUORVEX_STRING_STEP inline __attribute__((always_inline))
#else
#define QUORVEX_STRING_STEP inline
#endif

namespace osc {

namespace {

constexpr int32_t kStringMask = StringVoice::kStringLength - 1;
constexpr int32_t kDispersionMask = StringVoice::kDispersionLength - 1;

using dsplib::Clamp;

inline float ReadHermite(const float* line, int32_t write, float position) {
  const int32_t whole = static_cast<int32_t>(position);
  const float t = position - static_cast<float>(whole);
  const int32_t i = write + whole;
  return dsplib::HermiteFourPoint(line[(i - 1) & kStringMask], line[i & kStringMask],
                                  line[(i + 1) & kStringMask], line[(i + 2) & kStringMask], t);
}

inline uint32_t BitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

}  // namespace

void StringVoice::Init(dsplib::BufferAllocator* allocator, float rate) {
  state_.string_line = allocator ? allocator->Allocate<float>(kStringLength) : nullptr;
  state_.dispersion_line = allocator ? allocator->Allocate<float>(kDispersionLength) : nullptr;
  state_.rate = rate;
  state_.excitation_filter.Init();
  state_.delay = 100.0f;
  state_.burst_remaining = 0;
  Reset();
}

void StringVoice::Reset() {
  State& s = state_;
  if (s.string_line) std::memset(s.string_line, 0, kStringLength * sizeof(float));
  if (s.dispersion_line) std::memset(s.dispersion_line, 0, kDispersionLength * sizeof(float));
  s.string_write = 0;
  s.dispersion_write = 0;
  s.loop_filter.Init();
  s.dc_pole = 1.0f - 20.0f / s.rate;
  s.dc_input = 0.0f;
  s.dc_output = 0.0f;
  s.dispersion_noise = 0.0f;
  s.curved_bridge = 0.0f;
  s.clock_phase = 0.0f;
  s.current_sample = 0.0f;
  s.previous_sample = 0.0f;
  lines_silent_ = true;
  scan_wait_ = 0;
  // The loop filter's coefficients were put back to their defaults.
  settings_.valid = false;
}

void StringVoice::Render(bool sustain, bool trigger, float accent, float f0, float structure,
                         float brightness, float damping, float* excitation, float* out, float* aux,
                         size_t size) {
  float jitter[kMaxBlock];
  controls_.Set(accent, structure, brightness, damping);
  if (!Prepare(controls_, sustain, trigger, f0, excitation, jitter, size)) return;
  StringVoice* self = this;
  const float* e = excitation;
  const float* j = jitter;
  RenderPrepared<1>(&self, &e, &j, out, aux, size);
}

void StringVoice::Controls::Set(float accent_level, float structure, float raw_brightness,
                                float damping) {
  const uint32_t key[4] = {BitsOf(structure), BitsOf(raw_brightness), BitsOf(damping),
                           BitsOf(accent_level)};
  if (valid_ && key[0] == key_[0] && key[1] == key_[1] && key[2] == key_[2] && key[3] == key_[3])
    return;
  std::memcpy(key_, key, sizeof(key));
  valid_ = true;
  ++generation;
  accent = accent_level;
  brightness = raw_brightness;

  // The accent brightens and lengthens the note.
  const float a = accent * 0.25f;
  float b = brightness + a * (1.0f - brightness);
  const float damp = damping + a * (1.0f - damping);
  bright = b;

  float nonlinearity = 0.0f;
  if (structure < 0.24f) {
    nonlinearity = (structure - 0.24f) * 4.166f;
  } else if (structure > 0.26f) {
    nonlinearity = (structure - 0.26f) * 1.35135f;
  }

  float c = std::min(12.0f + 60.0f * damp * damp + 24.0f * b, 84.0f);
  cutoff_ratio = dsplib::PitchRatioFromSemitones(c);
  opening = 0.0f;
  open = damp >= 0.95f;
  if (open) {
    // Towards full damping the loop filter opens: the string rings on.
    opening = (damp - 0.95f) * 20.0f;
    b += opening * (1.0f - b);
    c += opening * (128.0f - c);
  }
  // The loop filter delays the fundamental; the line is shortened to match.
  delay_shift = dsplib::TableLerp(lut_svf_shift, c);

  LoopShape& l = shape;
  l.dispersion = nonlinearity > 0.0f;
  // Dispersion: part of the loop runs through an all-pass delay whose length
  // jitters with low-passed noise when the stiffness is high.
  const float d = nonlinearity;
  l.stretch_point = 0.225f * d * (2.0f - d);
  l.noise_amount = 0.0f;
  if (d > 0.75f) {
    const float x = 4.0f * (d - 0.75f);
    l.noise_amount = 0.1f * x * x;
  }
  l.noise_coefficient = 0.06f + 0.94f * b * b;
  l.allpass = -0.618f * d / (std::fabs(d) + 0.15f);
  l.correction = 0.408f - 0.308f * l.stretch_point;
  // Curved bridge: large amplitudes shorten the loop.
  l.bridge_amount = 0.01f * nonlinearity * nonlinearity;
}

void StringVoice::UpdateCoefficients(const Controls& c, float f0) {
  Settings& k = settings_;
  k.controls = &c;
  k.generation = c.generation;
  k.f0 = BitsOf(f0);
  k.valid = true;

  // Below 1/1020 cycles per sample the string runs on a slower clock and the
  // output is interpolated.
  const float delay = Clamp(1.0f / f0, 4.0f, 1020.0f);
  k.clock = delay * f0;
  float cutoff = std::min(f0 * c.cutoff_ratio, 0.499f);
  if (c.open) cutoff += c.opening * (0.4999f - cutoff);
  state_.loop_filter.Set(dsplib::FastTanPiFine(cutoff), 2.0f);
  k.delay_target = delay * c.delay_shift;

  BlockSetup& b = block_;
  static_cast<LoopShape&>(b) = c.shape;
  b.clock = k.clock >= 0.9999f ? 1.0f : k.clock;
  b.stretch = Clamp(delay * 160.0f / state_.rate, 1.0f, 2.1f);
}

bool StringVoice::Prepare(const Controls& controls, bool sustain, bool trigger, float f0,
                          float* excitation, float* jitter, size_t size) {
  State& st = state_;
  // The settings stay in block_ and the loop filter while the controls and
  // f0 keep their bits.
  const Settings& k = settings_;
  if (!k.valid || k.generation != controls.generation || k.f0 != BitsOf(f0) ||
      k.controls != &controls)
    UpdateCoefficients(controls, f0);
  const float bright = controls.bright;
  const float accent = controls.accent;
  const float brightness = controls.brightness;

  if (sustain || trigger) {
    const float cutoff = std::min(
        f0 * 4.0f * dsplib::PitchRatioFromSemitones((bright * (2.0f - bright) - 0.5f) * 72.0f),
        0.499f);
    st.excitation_filter.Set(dsplib::FastTanPiCoarse(cutoff), sustain ? 1.0f : 2.0f);
    st.burst_remaining = static_cast<uint64_t>(1.0f / f0);
  }
  if (size == 0 || !ready()) return false;

  if (sustain) {
    // Sparse impulses whose density follows the raw brightness.
    const float b2 = brightness * brightness;
    const float density = 0.99995f * b2 * b2 + 0.00005f;
    RenderDust(density, (8.0f - 6.0f * density) * accent, excitation, size);
  } else {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(st.burst_remaining, size));
    st.burst_remaining -= n;
    // The generator in a register: the stores to the buffer could alias its
    // thread-local state.
    drums::LocalRandom random;
    for (size_t s = 0; s < n; ++s) excitation[s] = 2.0f * random.DrawUnitFloat() - 1.0f;
    std::fill(excitation + n, excitation + size, 0.0f);
  }

  if (k.clock >= 0.9999f) st.clock_phase = 1.0f;

  BlockSetup& b = block_;
  b.delay_step = (k.delay_target - st.delay) / static_cast<float>(size);

  if (b.dispersion) {
    // One draw per string step, taken now so that the random sequence is
    // the same however the strings are interleaved.
    if (b.clock == 1.0f && st.clock_phase == 1.0f) {
      // The phase goes 1, 2, 1: every sample is a step.
      DrawUnitFloats(jitter, size);
    } else {
      drums::LocalRandom random;
      float phase = st.clock_phase;
      size_t steps = 0;
      for (size_t s = 0; s < size; ++s) {
        phase += b.clock;
        if (phase > 1.0f) {
          phase -= 1.0f;
          jitter[steps++] = random.DrawUnitFloat();
        }
      }
    }
  }

  // Once a pluck's burst has died away, its filter turns +0 into +0: the
  // loop then runs without it.
  uint32_t excitation_bits = BitsOf(st.excitation_filter.s1) | BitsOf(st.excitation_filter.s2);
  for (size_t s = 0; s < size; ++s) excitation_bits |= BitsOf(excitation[s]);
  b.quiet_excitation = excitation_bits == 0;
  // A sounding string fails the first test.
  b.idle = BitsOf(st.current_sample) == 0 && b.quiet_excitation && Silent();
  return true;
}

void StringVoice::DrawUnitFloats(float* out, size_t size) {
  // Each group of four draws jumps ahead from one state: four independent
  // multiplies instead of a chain of them, and the same words.
  static constexpr RandomJumps<4> kJumps = RandomJumps<4>::Make();
  constexpr uint32_t a = dsplib::Random::kMultiplier;
  constexpr uint32_t c = dsplib::Random::kIncrement;
  constexpr float kScale = 1.0f / 4294967296.0f;
  uint32_t state = dsplib::Random::rng_state_;
  size_t s = 0;
  for (; s + 4 <= size; s += 4) {
    const uint32_t w1 = kJumps.a[0] * state + kJumps.c[0],
                   w2 = kJumps.a[1] * state + kJumps.c[1],
                   w3 = kJumps.a[2] * state + kJumps.c[2],
                   w4 = kJumps.a[3] * state + kJumps.c[3];
    out[s] = static_cast<float>(w1) * kScale;
    out[s + 1] = static_cast<float>(w2) * kScale;
    out[s + 2] = static_cast<float>(w3) * kScale;
    out[s + 3] = static_cast<float>(w4) * kScale;
    state = w4;
  }
  for (; s < size; ++s) {
    state = state * a + c;
    out[s] = static_cast<float>(state) * kScale;
  }
  dsplib::Random::rng_state_ = state;
}

// The dispersion's part of a string step: the jittered loop length and its
// split between the all-pass and the main line.
struct StringVoice::DispersionSplit {
  float length, stretched, main;
  bool through_allpass;
};

inline StringVoice::DispersionSplit StringVoice::SplitLoop(State& v, const BlockSetup& b,
                                                           float jitter) {
  v.dispersion_noise += b.noise_coefficient * (jitter - 0.5f - v.dispersion_noise);
  const float length = v.delay * (1.0f + v.dispersion_noise * b.noise_amount);
  const float stretched = b.stretch_point * length;
  const float main = length - stretched * b.correction * b.stretch;
  return {length, stretched, main, stretched >= 4.0f && main >= 4.0f};
}

// SplitLoop without jitter in the length (noise_amount +0): the noise still
// runs, but delay x (1 + noise x 0) is the delay itself.
inline StringVoice::DispersionSplit StringVoice::SplitSteadyLoop(State& v, const BlockSetup& b,
                                                                 float jitter) {
  v.dispersion_noise += b.noise_coefficient * (jitter - 0.5f - v.dispersion_noise);
  const float length = v.delay;
  const float stretched = b.stretch_point * length;
  const float main = length - stretched * b.correction * b.stretch;
  return {length, stretched, main, stretched >= 4.0f && main >= 4.0f};
}

// One string's state, held in locals through a block.
struct StringVoice::Lane {
  State v;
  float excitation_r_plus_g;
  float loop_r_plus_g;
  const float* excitation;
  const float* jitter;
  BlockSetup b;
  // The shortcuts this block allows: no excitation filter (it would give
  // +0), a loop length without the jitter's noise.
  bool quiet_excitation;
  bool steady_length;

  void Load(const StringVoice& string, const float* e, const float* j, bool shortcuts) {
    v = string.state_;
    excitation_r_plus_g = v.excitation_filter.r + v.excitation_filter.g;
    loop_r_plus_g = v.loop_filter.r + v.loop_filter.g;
    excitation = e;
    jitter = j;
    b = string.block_;
    quiet_excitation = shortcuts && b.quiet_excitation;
    steady_length = shortcuts && BitsOf(b.noise_amount) == 0;
  }

  // Adds this string's sample s to the running sums of out and aux. With
  // kEveryStep the clock is 1 and its phase stays exactly 1: every sample
  // is a string step and the output is the step's sample, read as the
  // interpolation would.
  template <bool kDispersion, bool kEveryStep>
  QUORVEX_STRING_STEP void Step(size_t s, float& out, float& aux) {
    float e = 0.0f;
    if (!quiet_excitation) e = FoldedLowPass(v.excitation_filter, excitation_r_plus_g, excitation[s]);
    aux += e;
    if (!kEveryStep) {
      v.clock_phase += b.clock;
      if (!(v.clock_phase > 1.0f)) {
        out += v.previous_sample + (v.current_sample - v.previous_sample) * v.clock_phase;
        return;
      }
      v.clock_phase -= 1.0f;
    }
    v.delay += b.delay_step;
    float* const line = v.string_line;
    float result;
    if (kDispersion) {
      const float j = *jitter++;
      const DispersionSplit split = steady_length ? SplitSteadyLoop(v, b, j) : SplitLoop(v, b, j);
      const float length = split.length;
      const float stretched = split.stretched;
      const float main = split.main;
      if (split.through_allpass) {
        const int32_t whole = static_cast<int32_t>(main);
        const float t = main - static_cast<float>(whole);
        const float x0 = line[(v.string_write + whole) & kStringMask];
        const float x1 = line[(v.string_write + whole + 1) & kStringMask];
        const float a = x0 + (x1 - x0) * t;
        float* const dispersion = v.dispersion_line;
        const float w =
            dispersion[(v.dispersion_write + static_cast<int32_t>(stretched)) & kDispersionMask];
        const float stored = a + b.allpass * w;
        dispersion[v.dispersion_write] = dsplib::FlushQuiet(stored);
        v.dispersion_write = (v.dispersion_write - 1) & kDispersionMask;
        result = w - b.allpass * stored;
      } else {
        result = ReadHermite(line, v.string_write, length);
      }
    } else {
      const float a =
          ReadHermite(line, v.string_write, v.delay * (1.0f - v.curved_bridge * b.bridge_amount));
      const float excess = std::fabs(a) - 0.025f;
      v.curved_bridge = (a > 0.0f ? 1.0f : -1.5f) * (excess + std::fabs(excess));
      result = a;
    }
    const float x = Clamp(result + e, -20.0f, 20.0f);
    const float y = x - v.dc_input + v.dc_pole * v.dc_output;
    v.dc_input = x;
    v.dc_output = y;
    const float sample = dsplib::FlushQuiet(FoldedLowPass(v.loop_filter, loop_r_plus_g, y));
    line[v.string_write] = sample;
    v.string_write = (v.string_write - 1) & kStringMask;
    v.previous_sample = v.current_sample;
    v.current_sample = sample;
    // The phase is 1 here when kEveryStep: x 1 changes no bit.
    out += kEveryStep ? v.previous_sample + (v.current_sample - v.previous_sample)
                      : v.previous_sample + (v.current_sample - v.previous_sample) * v.clock_phase;
  }
};

namespace {

// One step of every lane, unrolled, so that each lane's state can live in
// registers.
template <bool kDispersion, bool kEveryStep, typename Lanes, size_t... I>
QUORVEX_STRING_STEP void StepLanes(Lanes& lanes, size_t s, float* out, float* aux, std::index_sequence<I...>) {
  float o = out[s];
  float a = aux[s];
  (lanes[I].template Step<kDispersion, kEveryStep>(s, o, a), ...);
  out[s] = o;
  aux[s] = a;
}

}  // namespace

template <int N, bool kDispersion>
void StringVoice::RenderLanes(StringVoice* const* strings, const float* const* excitation,
                              const float* const* jitter, float* out, float* aux, size_t size,
                              bool shortcuts) {
  Lane lanes[N];
  bool every_step = shortcuts;
  for (int v = 0; v < N; ++v) {
    lanes[v].Load(*strings[v], excitation[v], jitter[v], shortcuts);
    every_step &= lanes[v].b.clock == 1.0f && lanes[v].v.clock_phase == 1.0f;
  }
  if (every_step) {
    for (size_t s = 0; s < size; ++s)
      StepLanes<kDispersion, true>(lanes, s, out, aux, std::make_index_sequence<N>());
  } else {
    for (size_t s = 0; s < size; ++s)
      StepLanes<kDispersion, false>(lanes, s, out, aux, std::make_index_sequence<N>());
  }
  for (int v = 0; v < N; ++v) strings[v]->EndLoop(lanes[v].v);
}

void StringVoice::EndLoop(const State& after) {
  // The write position moves down by one per write; a block holds far
  // fewer writes than the line is long.
  const int32_t writes = (state_.string_write - after.string_write) & kStringMask;
  state_ = after;
  lines_silent_ = false;
  scan_wait_ = std::max(scan_wait_ - writes, 0);
  FlushQuietState();
}

// An idle string's state through a block in which every clock is 1: the
// steps of AdvanceIdle, one per sample.
struct StringVoice::IdleLane {
  State v;
  const float* jitter;
  BlockSetup b;
  bool steady_length;

  void Load(const StringVoice& string, const float* j) {
    v = string.state_;
    jitter = j;
    b = string.block_;
    steady_length = BitsOf(b.noise_amount) == 0;
  }

  template <bool kDispersion>
  QUORVEX_STRING_STEP void Step() {
    v.delay += b.delay_step;
    if (kDispersion) {
      const float j = *jitter++;
      const bool through_allpass = steady_length ? SplitSteadyLoop(v, b, j).through_allpass
                                                 : SplitLoop(v, b, j).through_allpass;
      v.dispersion_write = (v.dispersion_write - (through_allpass ? 1 : 0)) & kDispersionMask;
    } else {
      v.curved_bridge = -0.0f;
    }
    v.string_write = (v.string_write - 1) & kStringMask;
  }
};

namespace {

template <bool kDispersion, typename Lanes, size_t... I>
QUORVEX_STRING_STEP void StepIdleLanes(Lanes& lanes, std::index_sequence<I...>) {
  (lanes[I].template Step<kDispersion>(), ...);
}

}  // namespace

template <int N, int M, bool kDispersion>
void StringVoice::RenderLanesWithIdle(StringVoice* const* strings, const float* const* excitation,
                                      const float* const* jitter, StringVoice* const* idle,
                                      const float* const* idle_jitter, float* out, float* aux,
                                      size_t size) {
  Lane lanes[N > 0 ? N : 1];
  IdleLane idle_lanes[M > 0 ? M : 1];
  for (int v = 0; v < N; ++v) lanes[v].Load(*strings[v], excitation[v], jitter[v], true);
  for (int v = 0; v < M; ++v) idle_lanes[v].Load(*idle[v], idle_jitter[v]);
  for (size_t s = 0; s < size; ++s) {
    if constexpr (N > 0)
      StepLanes<kDispersion, true>(lanes, s, out, aux, std::make_index_sequence<N>());
    StepIdleLanes<kDispersion>(idle_lanes, std::make_index_sequence<M>());
  }
  for (int v = 0; v < N; ++v) strings[v]->EndLoop(lanes[v].v);
  for (int v = 0; v < M; ++v) idle[v]->state_ = idle_lanes[v].v;
}

void StringVoice::RenderWithIdle(StringVoice* const* strings, const float* const* excitation,
                                 const float* const* jitter, int sounding, StringVoice* const* idle,
                                 const float* const* idle_jitter, int idle_count, float* out,
                                 float* aux, size_t size) {
  bool together = sounding + idle_count > 0;
  for (int v = 0; v < sounding; ++v)
    together &= strings[v]->block_.clock == 1.0f && strings[v]->state_.clock_phase == 1.0f;
  for (int v = 0; v < idle_count; ++v)
    together &= idle[v]->block_.clock == 1.0f && idle[v]->state_.clock_phase == 1.0f;
  if (!together) {
    for (int v = 0; v < idle_count; ++v) idle[v]->AdvanceIdle(idle_jitter[v], size);
    switch (sounding) {
      case 3: RenderPrepared<3>(strings, excitation, jitter, out, aux, size); break;
      case 2: RenderPrepared<2>(strings, excitation, jitter, out, aux, size); break;
      case 1: RenderPrepared<1>(strings, excitation, jitter, out, aux, size); break;
      default: break;
    }
    return;
  }
  // The strings share one structure.
  const bool dispersion = (sounding > 0 ? strings[0] : idle[0])->block_.dispersion;
  const auto run = [&](auto n, auto m) {
    constexpr int kN = decltype(n)::value;
    constexpr int kM = decltype(m)::value;
    if (dispersion)
      RenderLanesWithIdle<kN, kM, true>(strings, excitation, jitter, idle, idle_jitter, out, aux,
                                        size);
    else
      RenderLanesWithIdle<kN, kM, false>(strings, excitation, jitter, idle, idle_jitter, out, aux,
                                         size);
  };
  using std::integral_constant;
  switch (sounding * 4 + idle_count) {
    case 3 * 4 + 0: run(integral_constant<int, 3>(), integral_constant<int, 0>()); break;
    case 2 * 4 + 1: run(integral_constant<int, 2>(), integral_constant<int, 1>()); break;
    case 2 * 4 + 0: run(integral_constant<int, 2>(), integral_constant<int, 0>()); break;
    case 1 * 4 + 2: run(integral_constant<int, 1>(), integral_constant<int, 2>()); break;
    case 1 * 4 + 1: run(integral_constant<int, 1>(), integral_constant<int, 1>()); break;
    case 1 * 4 + 0: run(integral_constant<int, 1>(), integral_constant<int, 0>()); break;
    case 0 * 4 + 3: run(integral_constant<int, 0>(), integral_constant<int, 3>()); break;
    case 0 * 4 + 2: run(integral_constant<int, 0>(), integral_constant<int, 2>()); break;
    case 0 * 4 + 1: run(integral_constant<int, 0>(), integral_constant<int, 1>()); break;
    default: break;
  }
}

bool StringVoice::Silent() {
  const State& q = state_;
  uint32_t bits = 0;
  for (float x : {q.loop_filter.s1, q.loop_filter.s2, q.dc_input, q.dc_output, q.current_sample,
                  q.previous_sample})
    bits |= BitsOf(x);
  if (bits != 0) return false;
  if (lines_silent_) return true;
  if (scan_wait_ > 0) return false;
  // The loop has gone quiet: a look through the lines tells whether they
  // have too. Until the last sound in them is overwritten, they stay unread.
  for (int32_t i = 0; i < kStringLength; ++i) bits |= BitsOf(q.string_line[i]);
  for (int32_t i = 0; i < kDispersionLength; ++i) bits |= BitsOf(q.dispersion_line[i]);
  if (bits == 0) {
    lines_silent_ = true;
    return true;
  }
  // The d-th write from now lands d - 1 places below the write position.
  scan_wait_ = kDispersionLength;
  for (int32_t d = kStringLength; d > 0; --d) {
    if (BitsOf(q.string_line[(q.string_write - d + 1) & kStringMask]) != 0) {
      scan_wait_ = d;
      break;
    }
  }
  return false;
}

// The steps of AdvanceIdle on a string's state held in locals. With
// kEveryStep the clock and its phase are 1 (the phase stays 1).
template <bool kEveryStep, typename Split>
inline void StringVoice::AdvanceSteps(State& v, const BlockSetup& b, const float* jitter,
                                      size_t size, Split split) {
  for (size_t s = 0; s < size; ++s) {
    if (!kEveryStep) {
      v.clock_phase += b.clock;
      if (!(v.clock_phase > 1.0f)) continue;
      v.clock_phase -= 1.0f;
    }
    v.delay += b.delay_step;
    if (b.dispersion) {
      const bool through_allpass = split(v, b, *jitter++).through_allpass;
      v.dispersion_write = (v.dispersion_write - (through_allpass ? 1 : 0)) & kDispersionMask;
    } else {
      // What the bridge makes of a silent line.
      v.curved_bridge = -0.0f;
    }
    v.string_write = (v.string_write - 1) & kStringMask;
  }
}

void StringVoice::AdvanceIdle(const float* jitter, size_t size, bool shortcuts) {
  // In locals: the stores through the string's members could alias the jitter.
  State v = state_;
  const BlockSetup& b = block_;
  if (shortcuts && b.clock == 1.0f && v.clock_phase == 1.0f) {
    if (BitsOf(b.noise_amount) == 0)
      AdvanceSteps<true>(v, b, jitter, size, SplitSteadyLoop);
    else
      AdvanceSteps<true>(v, b, jitter, size, SplitLoop);
  } else {
    AdvanceSteps<false>(v, b, jitter, size, SplitLoop);
  }
  state_ = v;
}

template <int N>
void StringVoice::RenderPrepared(StringVoice* const* strings, const float* const* excitation,
                                 const float* const* jitter, float* out, float* aux, size_t size,
                                 bool shortcuts) {
  if (strings[0]->block_.dispersion) {
    RenderLanes<N, true>(strings, excitation, jitter, out, aux, size, shortcuts);
  } else {
    RenderLanes<N, false>(strings, excitation, jitter, out, aux, size, shortcuts);
  }
}

template void StringVoice::RenderPrepared<1>(StringVoice* const*, const float* const*,
                                             const float* const*, float*, float*, size_t, bool);
template void StringVoice::RenderPrepared<2>(StringVoice* const*, const float* const*,
                                             const float* const*, float*, float*, size_t, bool);
template void StringVoice::RenderPrepared<3>(StringVoice* const*, const float* const*,
                                             const float* const*, float*, float*, size_t, bool);

void StringVoice::FlushQuietState() {
  State& s = state_;
  for (float* x :
       {&s.excitation_filter.s1, &s.excitation_filter.s2, &s.loop_filter.s1, &s.loop_filter.s2,
        &s.dc_input, &s.dc_output, &s.current_sample, &s.previous_sample})
    dsplib::FlushQuietInPlace(*x);
}

}  // namespace osc
