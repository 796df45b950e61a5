#include "StringVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "FoldedFilter.h"
#include "ResonatorTables.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Denormals.h"
#include "dsplib/Interpolation.h"
#include "dsplib/Pitch.h"
#include "dsplib/Random.h"

namespace osc {

namespace {

constexpr int32_t kStringMask = StringVoice::kStringLength - 1;
constexpr int32_t kDispersionMask = StringVoice::kDispersionLength - 1;

inline float Clamp(float x, float lo, float hi) { return std::min(std::max(x, lo), hi); }

inline float ReadHermite(const float* line, int32_t write, float position) {
  const int32_t whole = static_cast<int32_t>(position);
  const float t = position - static_cast<float>(whole);
  const int32_t i = write + whole;
  return dsplib::HermiteFourPoint(line[(i - 1) & kStringMask], line[i & kStringMask],
                                  line[(i + 1) & kStringMask], line[(i + 2) & kStringMask], t);
}

}  // namespace

void StringVoice::Init(dsplib::BufferAllocator* allocator, float rate) {
  string_line_ = allocator ? allocator->Allocate<float>(kStringLength) : nullptr;
  dispersion_line_ = allocator ? allocator->Allocate<float>(kDispersionLength) : nullptr;
  rate_ = rate;
  excitation_filter_.Init();
  delay_ = 100.0f;
  burst_remaining_ = 0;
  Reset();
}

void StringVoice::Reset() {
  if (string_line_) std::memset(string_line_, 0, kStringLength * sizeof(float));
  if (dispersion_line_) std::memset(dispersion_line_, 0, kDispersionLength * sizeof(float));
  string_write_ = 0;
  dispersion_write_ = 0;
  loop_filter_.Init();
  dc_pole_ = 1.0f - 20.0f / rate_;
  dc_input_ = 0.0f;
  dc_output_ = 0.0f;
  dispersion_noise_ = 0.0f;
  curved_bridge_ = 0.0f;
  clock_phase_ = 0.0f;
  current_sample_ = 0.0f;
  previous_sample_ = 0.0f;
}

void StringVoice::Render(bool sustain, bool trigger, float accent, float f0, float structure,
                         float brightness, float damping, float* excitation, float* out, float* aux,
                         size_t size) {
  float jitter[kMaxBlock];
  if (!Prepare(sustain, trigger, accent, f0, structure, brightness, damping, excitation, jitter,
               size))
    return;
  StringVoice* self = this;
  const float* e = excitation;
  const float* j = jitter;
  RenderPrepared<1>(&self, &e, &j, out, aux, size);
}

bool StringVoice::Prepare(bool sustain, bool trigger, float accent, float f0, float structure,
                          float brightness, float damping, float* excitation, float* jitter,
                          size_t size) {
  // The accent brightens and lengthens the note.
  const float a = accent * 0.25f;
  float bright = brightness + a * (1.0f - brightness);
  const float damp = damping + a * (1.0f - damping);

  if (sustain || trigger) {
    const float cutoff = std::min(
        f0 * 4.0f * dsplib::PitchRatioFromSemitones((bright * (2.0f - bright) - 0.5f) * 72.0f),
        0.499f);
    excitation_filter_.Set(dsplib::FastTanPiCoarse(cutoff), sustain ? 1.0f : 2.0f);
    burst_remaining_ = static_cast<uint64_t>(1.0f / f0);
  }
  if (size == 0 || !ready()) return false;

  if (sustain) {
    // Dust: sparse impulses whose density follows the raw brightness.
    const float b2 = brightness * brightness;
    const float density = 0.99995f * b2 * b2 + 0.00005f;
    const float scale = (8.0f - 6.0f * density) * accent;
    for (size_t s = 0; s < size; ++s) {
      const float u = dsplib::DrawUnitFloat();
      excitation[s] = scale * (u < density ? u / density : 0.0f);
    }
  } else {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(burst_remaining_, size));
    burst_remaining_ -= n;
    for (size_t s = 0; s < n; ++s) excitation[s] = 2.0f * dsplib::DrawUnitFloat() - 1.0f;
    std::fill(excitation + n, excitation + size, 0.0f);
  }

  float nonlinearity = 0.0f;
  if (structure < 0.24f) {
    nonlinearity = (structure - 0.24f) * 4.166f;
  } else if (structure > 0.26f) {
    nonlinearity = (structure - 0.26f) * 1.35135f;
  }

  // Below 1/1020 cycles per sample the string runs on a slower clock and the
  // output is interpolated.
  const float delay = Clamp(1.0f / f0, 4.0f, 1020.0f);
  float clock = delay * f0;
  if (clock >= 0.9999f) {
    clock = 1.0f;
    clock_phase_ = 1.0f;
  }

  float c = std::min(12.0f + 60.0f * damp * damp + 24.0f * bright, 84.0f);
  float cutoff = std::min(f0 * dsplib::PitchRatioFromSemitones(c), 0.499f);
  if (damp >= 0.95f) {
    // Towards full damping the loop filter opens: the string rings on.
    const float t = (damp - 0.95f) * 20.0f;
    bright += t * (1.0f - bright);
    cutoff += t * (0.4999f - cutoff);
    c += t * (128.0f - c);
  }
  loop_filter_.Set(dsplib::FastTanPiFine(cutoff), 2.0f);

  // The loop filter delays the fundamental; the line is shortened to match.
  const float delay_target = delay * dsplib::TableLerp(lut_svf_shift, c);

  BlockSetup& b = block_;
  b.dispersion = nonlinearity > 0.0f;
  b.clock = clock;
  b.delay_step = (delay_target - delay_) / static_cast<float>(size);
  // Dispersion: part of the loop runs through an all-pass delay whose length
  // jitters with low-passed noise when the stiffness is high.
  const float d = nonlinearity;
  b.stretch_point = 0.225f * d * (2.0f - d);
  b.noise_amount = 0.0f;
  if (d > 0.75f) {
    const float x = 4.0f * (d - 0.75f);
    b.noise_amount = 0.1f * x * x;
  }
  b.noise_coefficient = 0.06f + 0.94f * bright * bright;
  b.allpass = -0.618f * d / (std::fabs(d) + 0.15f);
  b.correction = 0.408f - 0.308f * b.stretch_point;
  b.stretch = Clamp(delay * 160.0f / rate_, 1.0f, 2.1f);
  // Curved bridge: large amplitudes shorten the loop.
  b.bridge_amount = 0.01f * nonlinearity * nonlinearity;

  if (b.dispersion) {
    // One draw per string step, taken now so that the random sequence is
    // the same however the strings are interleaved.
    float phase = clock_phase_;
    size_t steps = 0;
    for (size_t s = 0; s < size; ++s) {
      phase += clock;
      if (phase > 1.0f) {
        phase -= 1.0f;
        jitter[steps++] = dsplib::DrawUnitFloat();
      }
    }
  }
  return true;
}

// The state one string's loop carries through a block, held in locals.
struct StringVoice::Lane {
  dsplib::StateVariableFilter excitation_filter;
  float excitation_r_plus_g;
  dsplib::StateVariableFilter loop_filter;
  float loop_r_plus_g;
  float* line;
  float* dispersion;
  int32_t write;
  int32_t dispersion_write;
  float pole, dc_input, dc_output;
  float phase, delay, noise, bridge, current, previous;
  const float* excitation;
  const float* jitter;
  BlockSetup b;

  void Load(const StringVoice& v, const float* e, const float* j) {
    excitation_filter = v.excitation_filter_;
    excitation_r_plus_g = excitation_filter.r + excitation_filter.g;
    loop_filter = v.loop_filter_;
    loop_r_plus_g = loop_filter.r + loop_filter.g;
    line = v.string_line_;
    dispersion = v.dispersion_line_;
    write = v.string_write_;
    dispersion_write = v.dispersion_write_;
    pole = v.dc_pole_;
    dc_input = v.dc_input_;
    dc_output = v.dc_output_;
    phase = v.clock_phase_;
    delay = v.delay_;
    noise = v.dispersion_noise_;
    bridge = v.curved_bridge_;
    current = v.current_sample_;
    previous = v.previous_sample_;
    excitation = e;
    jitter = j;
    b = v.block_;
  }

  void Store(StringVoice& v) const {
    v.excitation_filter_ = excitation_filter;
    v.loop_filter_ = loop_filter;
    v.string_write_ = write;
    v.dispersion_write_ = dispersion_write;
    v.dc_input_ = dc_input;
    v.dc_output_ = dc_output;
    v.clock_phase_ = phase;
    v.delay_ = delay;
    v.dispersion_noise_ = noise;
    v.curved_bridge_ = bridge;
    v.current_sample_ = current;
    v.previous_sample_ = previous;
  }

  // Adds this string's sample s to the running sums of out and aux.
  template <bool kDispersion>
  void Step(size_t s, float& out, float& aux) {
    const float e = FoldedLowPass(excitation_filter, excitation_r_plus_g, excitation[s]);
    aux += e;
    phase += b.clock;
    if (phase > 1.0f) {
      phase -= 1.0f;
      delay += b.delay_step;
      float result;
      if (kDispersion) {
        noise += b.noise_coefficient * (*jitter++ - 0.5f - noise);
        const float length = delay * (1.0f + noise * b.noise_amount);
        const float stretched = b.stretch_point * length;
        const float main = length - stretched * b.correction * b.stretch;
        if (stretched >= 4.0f && main >= 4.0f) {
          const int32_t whole = static_cast<int32_t>(main);
          const float t = main - static_cast<float>(whole);
          const float x0 = line[(write + whole) & kStringMask];
          const float x1 = line[(write + whole + 1) & kStringMask];
          const float v = x0 + (x1 - x0) * t;
          const float w =
              dispersion[(dispersion_write + static_cast<int32_t>(stretched)) & kDispersionMask];
          const float stored = v + b.allpass * w;
          dispersion[dispersion_write] = dsplib::FlushQuiet(stored);
          dispersion_write = (dispersion_write - 1) & kDispersionMask;
          result = w - b.allpass * stored;
        } else {
          result = ReadHermite(line, write, length);
        }
      } else {
        const float v = ReadHermite(line, write, delay * (1.0f - bridge * b.bridge_amount));
        const float excess = std::fabs(v) - 0.025f;
        bridge = (v > 0.0f ? 1.0f : -1.5f) * (excess + std::fabs(excess));
        result = v;
      }
      const float x = Clamp(result + e, -20.0f, 20.0f);
      const float y = x - dc_input + pole * dc_output;
      dc_input = x;
      dc_output = y;
      const float sample = dsplib::FlushQuiet(FoldedLowPass(loop_filter, loop_r_plus_g, y));
      line[write] = sample;
      write = (write - 1) & kStringMask;
      previous = current;
      current = sample;
    }
    out += previous + (current - previous) * phase;
  }
};

namespace {

// One step of every lane, unrolled, so that each lane's state can live in
// registers.
template <bool kDispersion, typename Lanes, size_t... I>
inline void StepLanes(Lanes& lanes, size_t s, float* out, float* aux, std::index_sequence<I...>) {
  float o = out[s];
  float a = aux[s];
  (lanes[I].template Step<kDispersion>(s, o, a), ...);
  out[s] = o;
  aux[s] = a;
}

}  // namespace

template <int N, bool kDispersion>
void StringVoice::RenderLanes(StringVoice* const* strings, const float* const* excitation,
                              const float* const* jitter, float* out, float* aux, size_t size) {
  Lane lanes[N];
  for (int v = 0; v < N; ++v) lanes[v].Load(*strings[v], excitation[v], jitter[v]);
  for (size_t s = 0; s < size; ++s)
    StepLanes<kDispersion>(lanes, s, out, aux, std::make_index_sequence<N>());
  for (int v = 0; v < N; ++v) {
    lanes[v].Store(*strings[v]);
    strings[v]->FlushQuietState();
  }
}

template <int N>
void StringVoice::RenderPrepared(StringVoice* const* strings, const float* const* excitation,
                                 const float* const* jitter, float* out, float* aux, size_t size) {
  if (strings[0]->block_.dispersion) {
    RenderLanes<N, true>(strings, excitation, jitter, out, aux, size);
  } else {
    RenderLanes<N, false>(strings, excitation, jitter, out, aux, size);
  }
}

template void StringVoice::RenderPrepared<1>(StringVoice* const*, const float* const*,
                                             const float* const*, float*, float*, size_t);
template void StringVoice::RenderPrepared<3>(StringVoice* const*, const float* const*,
                                             const float* const*, float*, float*, size_t);

void StringVoice::FlushQuietState() {
  for (float* x : {&excitation_filter_.s1, &excitation_filter_.s2, &loop_filter_.s1,
                   &loop_filter_.s2, &dc_input_, &dc_output_, &current_sample_, &previous_sample_})
    dsplib::FlushQuietInPlace(*x);
}

}  // namespace osc
