#include "SwarmEngine.h"

#include <algorithm>
#include <new>

#include "Float4Select.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Float4.h"
#include "dsplib/Pitch.h"
#include "dsplib/Sine.h"

namespace osc {

static_assert(sizeof(SwarmVoice) == 64, "eight voices fill 512 bytes of the arena");

namespace {

using dsplib::Float4;

// The most samples whose voice outputs are held before they are summed.
constexpr size_t kChunk = 16;
constexpr int kGroups = SwarmEngine::kNumVoices / 4;
static_assert(SwarmEngine::kNumVoices % 4 == 0, "voices fill whole vectors");

using VoiceRows = float[kChunk][SwarmEngine::kNumVoices];

// out[i] = ((0 + v0) + v1) + ... + v7, the sum adding voice after voice into
// a cleared buffer gives; four samples at a time, rows turned into columns.
void SumVoices(const VoiceRows& rows, float* out, size_t size) {
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    Float4 sum = Float4::Fill(0.0f);
    for (int g = 0; g < kGroups; ++g) {
      Float4 a = Float4::Load(rows[i] + 4 * g);
      Float4 b = Float4::Load(rows[i + 1] + 4 * g);
      Float4 c = Float4::Load(rows[i + 2] + 4 * g);
      Float4 d = Float4::Load(rows[i + 3] + 4 * g);
      Float4::Transpose(a, b, c, d);
      sum = sum + a;
      sum = sum + b;
      sum = sum + c;
      sum = sum + d;
    }
    sum.Store(out + i);
  }
  for (; i < size; ++i) {
    float sum = 0.0f;
    for (int v = 0; v < SwarmEngine::kNumVoices; ++v) sum += rows[i][v];
    out[i] = sum;
  }
}

}  // namespace

void SwarmEngine::StepGrains(SwarmVoice* voices, float f0, float density, bool burst_mode,
                             bool start_burst, float spread, float size_ratio,
                             float (&targets)[4][kNumVoices]) {
  // The draws come voice after voice; what follows them is each voice's own
  // arithmetic (SwarmVoice::StepGrain), done four voices at a time.
  alignas(16) float lanes[7][kNumVoices];
  for (int v = 0; v < kNumVoices; ++v) {
    SwarmVoice& voice = voices[v];
    voice.AdvanceGrain(density, burst_mode, start_burst);
    voice.RenormaliseSine();
    lanes[0][v] = size_ratio;
    size_ratio *= 0.97f;
    lanes[1][v] = voice.phase_;
    lanes[2][v] = voice.from_;
    lanes[3][v] = voice.interval_;
    lanes[4][v] = voice.amplitude_;
    lanes[5][v] = voice.previous_size_ratio_;
    lanes[6][v] = voice.smoothing_;
  }
  const Float4 zero = Float4::Fill(0.0f);
  const Float4 one = Float4::Fill(1.0f);
  const Float4 half = Float4::Fill(0.5f);
  const Float4 quarter = Float4::Fill(0.25f);
  for (int g = 0; g < kGroups; ++g) {
    const Float4 ratio = Float4::Load(lanes[0] + 4 * g);
    const Float4 phase = Float4::Load(lanes[1] + 4 * g);
    const Float4 from = Float4::Load(lanes[2] + 4 * g);
    const Float4 interval = Float4::Load(lanes[3] + 4 * g);
    Float4 amplitude = Float4::Load(lanes[4] + 4 * g);
    const Float4 previous = Float4::Load(lanes[5] + 4 * g);
    Float4 smoothing = Float4::Load(lanes[6] + 4 * g);
    alignas(16) float rank[4];
    for (int k = 0; k < 4; ++k) rank[k] = voices[4 * g + k].rank_;
    const Float4 rank4 = Float4::Load(rank);

    const Mask4 short_grains = GreaterEqual(ratio, one);
    alignas(16) float window[4];
    (Float4::Fill(1.25f) +
     half * Min(Max((phase - half) * ratio, Float4::Fill(-1.0f)), one)).Store(window);
    // Only short grains read the table, as a long grain's window is 1.
    for (int k = 0; k < 4; ++k)
      window[k] = lanes[0][4 * g + k] >= 1.0f
                      ? (dsplib::SineLookupWrapped(window[k]) + 1.0f) * 0.5f
                      : 1.0f;
    const Mask4 was_short = GreaterEqual(previous, one);
    smoothing = Select(short_grains, Select(was_short, smoothing, half),
                       Select(was_short, half, smoothing)) *
                Float4::Fill(0.95f);
    amplitude = amplitude + (half - smoothing) * (Float4::Load(window) - amplitude);

    const Float4 offset = Select(short_grains, from,
                                 Float4::Fill(2.0f) * (from + interval * phase) - one);
    const Float4 detune = Float4::Fill(spread) * rank4;
    alignas(16) float pitch[4];
    (Float4::Fill(48.0f) * detune * offset).Store(pitch);
    for (int k = 0; k < 4; ++k) pitch[k] = dsplib::PitchRatioFromSemitones(pitch[k]);
    const Float4 frequency =
        Float4::Fill(f0) * Float4::Load(pitch) *
        (one + quarter * detune * (rank4 + Float4::Fill(0.01f)));

    // frequency < 0.25, false for NaN as in the scalar comparison.
    const Mask4 audible = GreaterEqual(
        Select(GreaterEqual(frequency, frequency),
               Select(GreaterEqual(frequency, quarter), zero, one), zero),
        half);
    const Float4 w = Select(audible, frequency * Float4::Fill(3.14159265f),
                            Float4::Fill(0.7853982f));
    const Float4 gain = amplitude * Float4::Fill(0.125f);
    Min(frequency, quarter).Store(targets[0] + 4 * g);
    gain.Store(targets[1] + 4 * g);
    (w * (Float4::Fill(2.0f) - Float4::Fill(0.32f) * w * w)).Store(targets[2] + 4 * g);
    Select(audible, gain * (one - Float4::Fill(4.0f) * frequency), zero)
        .Store(targets[3] + 4 * g);
    amplitude.Store(lanes[4] + 4 * g);
    smoothing.Store(lanes[6] + 4 * g);
  }
  for (int v = 0; v < kNumVoices; ++v) {
    voices[v].amplitude_ = lanes[4][v];
    voices[v].previous_size_ratio_ = lanes[0][v];
    voices[v].smoothing_ = lanes[6][v];
  }
}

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
  return dsplib::NoteToCyclesPerSample(120.0f * timbre, sample_rate) * 0.025f *
         static_cast<float>(size);
}

float SwarmEngine::SizeRatio(float morph) {
  const float m = std::min(std::max(morph, 0.0f), 1.0f);
  return dsplib::PitchRatioFromSemitones((1.0f - m) * 84.0f) * 0.25f;
}

void SwarmEngine::Render(const EngineParameters& p, float* out, float* aux, size_t size, bool*) {
  if (size == 0) return;
  if (voices_ == nullptr) {
    std::fill(out, out + size, 0.0f);
    std::fill(aux, aux + size, 0.0f);
    return;
  }
  const float f0 = dsplib::NoteToCyclesPerSample(p.pitch, sample_rate);
  const float density = Density(p.timbre, size, sample_rate);
  const float h = std::min(std::max(p.harmonics, 0.0f), 1.0f);
  const float spread = h * h * h;
  const bool burst_mode = (p.trigger_flags & TriggerFreeRunning) == 0;
  const bool start_burst = (p.trigger_flags & TriggerEdge) != 0;
  // Voice after voice, as the draws of the grain steps must come in that
  // order; then the oscillators of the voices side by side as vector lanes,
  // each lane doing its voice's scalar steps (SwarmVoice::Tick) in order.
  alignas(16) float targets[4][kNumVoices];
  alignas(16) float state[8][kNumVoices];
  StepGrains(voices_, f0, density, burst_mode, start_burst, spread, SizeRatio(p.morph), targets);
  for (int v = 0; v < kNumVoices; ++v) {
    const SwarmVoice& voice = voices_[v];
    state[0][v] = voice.saw_frequency_;
    state[1][v] = voice.saw_gain_;
    state[2][v] = voice.saw_phase_;
    state[3][v] = voice.saw_next_sample_;
    state[4][v] = voice.sine_step_;
    state[5][v] = voice.sine_amplitude_;
    state[6][v] = voice.sine_x_;
    state[7][v] = voice.sine_y_;
  }
  Float4 saw_frequency_step[kGroups], saw_gain_step[kGroups], sine_step_step[kGroups],
      sine_amplitude_step[kGroups];
  Float4 saw_frequency[kGroups], saw_gain[kGroups], saw_phase[kGroups], saw_next_sample[kGroups],
      sine_step[kGroups], sine_amplitude[kGroups], sine_x[kGroups], sine_y[kGroups];
  // SwarmVoice::BeginBlock's linear ramps to the targets over the block.
  const Float4 block_size = Float4::Fill(static_cast<float>(size));
  for (int g = 0; g < kGroups; ++g) {
    saw_frequency[g] = Float4::Load(state[0] + 4 * g);
    saw_gain[g] = Float4::Load(state[1] + 4 * g);
    saw_frequency_step[g] = Divide(Float4::Load(targets[0] + 4 * g) - saw_frequency[g], block_size);
    saw_gain_step[g] = Divide(Float4::Load(targets[1] + 4 * g) - saw_gain[g], block_size);
    saw_phase[g] = Float4::Load(state[2] + 4 * g);
    saw_next_sample[g] = Float4::Load(state[3] + 4 * g);
    sine_step[g] = Float4::Load(state[4] + 4 * g);
    sine_amplitude[g] = Float4::Load(state[5] + 4 * g);
    sine_step_step[g] = Divide(Float4::Load(targets[2] + 4 * g) - sine_step[g], block_size);
    sine_amplitude_step[g] =
        Divide(Float4::Load(targets[3] + 4 * g) - sine_amplitude[g], block_size);
    sine_x[g] = Float4::Load(state[6] + 4 * g);
    sine_y[g] = Float4::Load(state[7] + 4 * g);
  }
  const Float4 one = Float4::Fill(1.0f);
  const Float4 half = Float4::Fill(0.5f);
  const Float4 two = Float4::Fill(2.0f);
  alignas(16) VoiceRows saw_rows;
  alignas(16) VoiceRows sine_rows;
  for (size_t done = 0; done < size; done += kChunk) {
    const size_t n = std::min(kChunk, size - done);
    for (size_t i = 0; i < n; ++i) {
      for (int g = 0; g < kGroups; ++g) {
        saw_frequency[g] = saw_frequency[g] + saw_frequency_step[g];
        saw_gain[g] = saw_gain[g] + saw_gain_step[g];
        const Float4 phase = saw_phase[g] + saw_frequency[g];
        const Mask4 wrap = GreaterEqual(phase, one);
        // Worked out in every lane, kept where the saw wraps.
        const Float4 wrapped = phase - one;
        const Float4 t = Divide(wrapped, saw_frequency[g]);
        const Float4 u = one - t;
        const Float4 this_sample =
            Select(wrap, saw_next_sample[g] - half * t * t, saw_next_sample[g]);
        saw_phase[g] = Select(wrap, wrapped, phase);
        saw_next_sample[g] = Select(wrap, wrapped + half * u * u, phase);
        ((two * this_sample - one) * saw_gain[g]).Store(saw_rows[i] + 4 * g);

        sine_step[g] = sine_step[g] + sine_step_step[g];
        sine_amplitude[g] = sine_amplitude[g] + sine_amplitude_step[g];
        sine_x[g] = sine_x[g] + sine_step[g] * sine_y[g];
        sine_y[g] = sine_y[g] - sine_step[g] * sine_x[g];
        (sine_amplitude[g] * sine_x[g]).Store(sine_rows[i] + 4 * g);
      }
    }
    SumVoices(saw_rows, out + done, n);
    SumVoices(sine_rows, aux + done, n);
  }
  for (int g = 0; g < kGroups; ++g) {
    saw_frequency[g].Store(state[0] + 4 * g);
    saw_gain[g].Store(state[1] + 4 * g);
    saw_phase[g].Store(state[2] + 4 * g);
    saw_next_sample[g].Store(state[3] + 4 * g);
    sine_step[g].Store(state[4] + 4 * g);
    sine_amplitude[g].Store(state[5] + 4 * g);
    sine_x[g].Store(state[6] + 4 * g);
    sine_y[g].Store(state[7] + 4 * g);
  }
  for (int v = 0; v < kNumVoices; ++v) {
    SwarmVoice& voice = voices_[v];
    voice.saw_frequency_ = state[0][v];
    voice.saw_gain_ = state[1][v];
    voice.saw_phase_ = state[2][v];
    voice.saw_next_sample_ = state[3][v];
    voice.sine_step_ = state[4][v];
    voice.sine_amplitude_ = state[5][v];
    voice.sine_x_ = state[6][v];
    voice.sine_y_ = state[7][v];
  }
}

}  // namespace osc
