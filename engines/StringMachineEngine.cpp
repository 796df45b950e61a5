#include "StringMachineEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Tables.h"

namespace osc {

namespace {

using dsplib::Clamp;

// Saw and square at the note, at 2x and at 4x: saw at morph 0, through
// brighter mixtures, to square at morph 1.
constexpr float registrations[11][6] = {
    {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    {0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f},
    {0.4f, 0.0f, 0.2f, 0.0f, 0.4f, 0.0f},
    {0.3f, 0.0f, 0.0f, 0.3f, 0.0f, 0.4f},
    {0.3f, 0.0f, 0.0f, 0.0f, 0.0f, 0.7f},
    {0.2f, 0.0f, 0.0f, 0.2f, 0.0f, 0.6f},
    {0.0f, 0.2f, 0.1f, 0.0f, 0.2f, 0.5f},
    {0.0f, 0.3f, 0.0f, 0.3f, 0.0f, 0.4f},
    {0.0f, 0.4f, 0.0f, 0.3f, 0.0f, 0.3f},
    {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Ensemble modulation: 0.75 Hz and 6.6 Hz at 48 kHz; three taps a third of
// a cycle apart.
constexpr uint32_t kSlowIncrement = 67289u;
constexpr uint32_t kFastIncrement = 589980u;
constexpr uint32_t kTapOffset[3] = {0u, 1417339207u, 2834678415u};
constexpr int32_t kMask = StringMachineEngine::kDelaySize - 1;
constexpr int32_t kOtherHalf = StringMachineEngine::kDelaySize / 2;

inline float Sine(uint32_t phase) { return lut_sine[phase >> 23]; }

// Samples, this one included, that Sine keeps reading the entry of phase
// while it advances by increment (< 2^23).
inline size_t SamplesOnIndex(uint32_t phase, uint32_t increment) {
  constexpr uint32_t kBelowIndex = (1u << 23) - 1u;
  return static_cast<size_t>((kBelowIndex - (phase & kBelowIndex)) / increment) + 1u;
}

}  // namespace

void StringMachineEngine::Init(dsplib::BufferAllocator* allocator) {
  chords_.Init(allocator);
  delay_ = allocator->Allocate<float>(kDelaySize);
  write_index_ = 0;
  ensemble_amount_ = ensemble_depth_ = 0.0f;
  slow_phase_ = fast_phase_ = 0;
  for (auto& voice : voices_) voice.Init();
  for (auto& filter : filter_) filter = Filter();
  morph_smoothed_ = 0.0f;
  Reset();
}

void StringMachineEngine::Reset() {
  chords_.Reset();
  if (delay_ != nullptr) std::memset(delay_, 0, kDelaySize * sizeof(float));
  write_index_ = 0;
}

void StringMachineEngine::Render(const EngineParameters& parameters, float* out, float* aux,
                                 size_t size, bool*) {
  if (size == 0) return;
  const float morph = Clamp(parameters.morph, 0.0f, 1.0f);
  const float timbre = Clamp(parameters.timbre, 0.0f, 1.0f);
  morph_smoothed_ += (morph - morph_smoothed_) * 0.1f;
  const int chord = chords_.SelectChord(parameters.harmonics);

  const float x = std::max(0.0f, morph_smoothed_) * 9.999f;
  float registration[DivideDownOscillator::kNumRegistrations];
  DivideDownOscillator::InterpolateRegistration(registrations, 11, x, registration);

  std::memset(out, 0, size * sizeof(float));
  std::memset(aux, 0, size * sizeof(float));

  const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate) * 0.998f;
  float frequencies[kNumVoices], gains[kNumVoices];
  for (int k = 0; k < kNumVoices; ++k) {
    frequencies[k] = chords_.ratio(chord, k) * f0;
    gains[k] = 0.25f * Clamp(4.0f - 32.0f * frequencies[k], 0.0f, 1.0f);
  }
  // Notes 1 and 3 on the first channel, 2 and 4 on the second.
  float* const outs[kNumVoices] = {out, aux, out, aux};
  DivideDownOscillator::RenderFour(voices_, frequencies, gains, registration, outs, size);

  // Channel filters: about 2^(10 timbre) above the note.
  const float cutoff = f0 * 2.2f * dsplib::PitchRatioFromSemitones(timbre * 120.0f);
  filter_[0].f = 6.28318531f * std::min(cutoff, 0.158f);
  filter_[1].f = 6.28318531f * std::min(1.5f * cutoff, 0.158f);
  filter_[0].damping = filter_[1].damping = 1.0f;
  // Ensemble: three modulated taps per channel, one of them crossed over.
  ensemble_amount_ = 2.0f * std::fabs(timbre - 0.5f);
  ensemble_depth_ = 0.35f + 0.65f * timbre;
  const float amount = ensemble_amount_;
  const float depth = ensemble_depth_;
  const float dry = 1.0f - amount / 2.0f;
  float* delay = delay_;
  int32_t w = write_index_;
  uint32_t slow_phase = slow_phase_;
  uint32_t fast_phase = fast_phase_;
  const float slow_depth = 160.0f * depth;
  const float fast_depth = 16.0f * depth;
  // Filters and ensemble in one loop, so that the ensemble's reads fill the
  // wait on the filters' recurrences; on copies that stay in registers, as
  // out and aux might alias members.
  Filter filters[2] = {filter_[0], filter_[1]};
  size_t i = 0;
  while (i < size) {
    // The taps' sine reads give the same values until one of their six
    // table indices moves (every ~14 samples for the fast sine), so their
    // delays are worked out once per stretch.
    const uint32_t slow = slow_phase + kSlowIncrement;
    const uint32_t fast = fast_phase + kFastIncrement;
    size_t run = size - i;
    int32_t n[3];
    float r[3];
    for (int j = 0; j < 3; ++j) {
      const uint32_t slow_tap = slow + kTapOffset[j];
      const uint32_t fast_tap = fast + kTapOffset[j];
      const float m = slow_depth * Sine(slow_tap) + fast_depth * Sine(fast_tap);
      const float d = 192.0f + m;
      n[j] = static_cast<int32_t>(d);
      r[j] = d - static_cast<float>(n[j]);
      run = std::min(run, std::min(SamplesOnIndex(slow_tap, kSlowIncrement),
                                   SamplesOnIndex(fast_tap, kFastIncrement)));
    }
    slow_phase += static_cast<uint32_t>(run) * kSlowIncrement;
    fast_phase += static_cast<uint32_t>(run) * kFastIncrement;
    for (const size_t end = i + run; i < end; ++i) {
      float lp[2];
      const float in[2] = {out[i], aux[i]};
      for (int c = 0; c < 2; ++c) {
        Filter& filter = filters[c];
        filter.lowpass += filter.f * filter.bandpass;
        const float highpass = in[c] - filter.damping * filter.bandpass - filter.lowpass;
        filter.bandpass += filter.f * highpass;
        lp[c] = filter.lowpass;
      }
      const float channel_1 = 0.66f * lp[0] + 0.33f * lp[1];
      const float channel_2 = 0.33f * lp[0] + 0.66f * lp[1];

      w = w == 0 ? kMask : w - 1;
      delay[w] = channel_1;
      delay[w ^ kOtherHalf] = channel_2;
      float first[3], second[3];
      for (int j = 0; j < 3; ++j) {
        const int32_t a = (w + n[j]) & kMask;
        const int32_t b = (w + n[j] + 1) & kMask;
        first[j] = delay[a] + (delay[b] - delay[a]) * r[j];
        second[j] =
            delay[a ^ kOtherHalf] + (delay[b ^ kOtherHalf] - delay[a ^ kOtherHalf]) * r[j];
      }
      const float wet_1 = 0.33f * (first[0] + first[1] + second[2]);
      const float wet_2 = 0.33f * (second[0] + second[1] + first[2]);
      out[i] = wet_1 * amount + channel_1 * dry;
      aux[i] = wet_2 * amount + channel_2 * dry;
    }
  }
  for (int c = 0; c < 2; ++c) {
    dsplib::FlushQuietInPlace(filters[c].lowpass, filters[c].bandpass);
    filter_[c] = filters[c];
  }
  write_index_ = w;
  slow_phase_ = slow_phase;
  fast_phase_ = fast_phase;
}

}  // namespace osc
