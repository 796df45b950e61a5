/*
 * Recomputes the string machine's per-sample loop directly, so the stretch test can run it beside
 * StringMachineEngine and compare the output bits. Init takes the chord tables and a 1024-float
 * delay line from the allocator, then calls Reset, which clears the chord state, the delay line
 * and the write index. Each Render clamps and smooths the controls and picks a chord. Four
 * divide-down voices then fill out and aux, and two state-variable low-passes and a three-tap
 * ensemble run over every sample. Filter state, both phases and the write index are kept in
 * members between calls, so blocks of any size chain into one continuous run.
 */
#pragma once

// The string machine's sample loop as it stood before the taps' delays were
// worked out once per stretch of unchanged sine indices, kept to check the
// engine against bit for bit. swap_taps exchanges the second and third taps,
// to show the check notices a tap mix-up.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ChordBank.h"
#include "DivideDownOscillator.h"
#include "Engine.h"
#include "dsplib/BufferAllocator.h"
#include "dsplib/Clamp.h"
#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Tables.h"

namespace enginetest {

class StringMachineReference : public osc::Engine {
 public:
  static constexpr int kNumVoices = 4;
  static constexpr size_t kDelaySize = 1024;
  // When set, taps 1 and 2 read each other's phase offsets and tap 0 keeps its own.
  bool swap_taps = false;

  void Init(dsplib::BufferAllocator* allocator) override {
    chords_.Init(allocator);
    // Reset checks the pointer before clearing, so a null delay line is skipped there.
    delay_ = allocator->Allocate<float>(kDelaySize);
    for (auto& voice : voices_) voice.Init();
    Reset();
  }
  void Reset() override {
    chords_.Reset();
    if (delay_ != nullptr) std::memset(delay_, 0, kDelaySize * sizeof(float));
    write_index_ = 0;
  }
  void LoadUserData(const uint8_t*) override {}

  void Render(const osc::EngineParameters& parameters, float* out, float* aux, size_t size,
              bool*) override {
    // An empty block returns before the smoother, chord selection or any phase moves, so the state
    // stays as it was.
    if (size == 0) return;
    const float morph = dsplib::Clamp(parameters.morph, 0.0f, 1.0f);
    const float timbre = dsplib::Clamp(parameters.timbre, 0.0f, 1.0f);
    // One-pole smoothing stepped once per block: each call closes a tenth of the gap, so a step of
    // morph from 0 to 1 reads 0.1, 0.19, 0.271 over three blocks.
    morph_smoothed_ += (morph - morph_smoothed_) * 0.1f;
    const int chord = chords_.SelectChord(parameters.harmonics);

    // Scales the smoothed morph onto the 11 registration rows; 9.999 keeps x just below 10, the
    // index of the last row. Morph 0.55 gives x = 5.49945.
    const float x = std::max(0.0f, morph_smoothed_) * 9.999f;
    float registration[osc::DivideDownOscillator::kNumRegistrations];
    osc::DivideDownOscillator::InterpolateRegistration(registrations, 11, x, registration);

    // Each channel receives two voices, so both buffers start from zero.
    std::memset(out, 0, size * sizeof(float));
    std::memset(aux, 0, size * sizeof(float));

    const float f0 = dsplib::NoteToCyclesPerSample(parameters.pitch, sample_rate) * 0.998f;
    float frequencies[kNumVoices], gains[kNumVoices];
    for (int k = 0; k < kNumVoices; ++k) {
      frequencies[k] = chords_.ratio(chord, k) * f0;
      // Fades a voice out as it nears 1/8 cycle per sample: full 0.25 up to 3/32, zero from 1/8. A
      // voice at 0.109 gets 0.25 × (4 − 3.488) = 0.128.
      gains[k] = 0.25f * dsplib::Clamp(4.0f - 32.0f * frequencies[k], 0.0f, 1.0f);
    }
    // Notes 1 and 3 on the first channel, 2 and 4 on the second.
    float* const outs[kNumVoices] = {out, aux, out, aux};
    osc::DivideDownOscillator::RenderFour(voices_, frequencies, gains, registration, outs, size);

    // Channel filters: about 2^(10 timbre) above the note.
    const float cutoff = f0 * 2.2f * dsplib::PitchRatioFromSemitones(timbre * 120.0f);
    // Both cutoffs are capped at 0.158 cycles per sample before the 2π scaling; the second
    // channel's cutoff is 1.5 times the first's until the cap.
    filter_[0].f = 6.28318531f * std::min(cutoff, 0.158f);
    filter_[1].f = 6.28318531f * std::min(1.5f * cutoff, 0.158f);
    filter_[0].damping = filter_[1].damping = 1.0f;
    // Ensemble: three modulated taps per channel, one of them crossed over.
    ensemble_amount_ = 2.0f * std::fabs(timbre - 0.5f);
    ensemble_depth_ = 0.35f + 0.65f * timbre;
    const float amount = ensemble_amount_;
    const float depth = ensemble_depth_;
    // Dry gain falls from 1 to 0.5 as the amount rises.
    const float dry = 1.0f - amount / 2.0f;
    float* delay = delay_;
    int32_t w = write_index_;
    uint32_t slow_phase = slow_phase_;
    uint32_t fast_phase = fast_phase_;
    // Filters and ensemble in one loop, so that the ensemble's reads fill the
    // wait on the filters' recurrences; on copies that stay in registers, as
    // out and aux might alias members.
    Filter filters[2] = {filter_[0], filter_[1]};
    for (size_t i = 0; i < size; ++i) {
      float lp[2];
      const float in[2] = {out[i], aux[i]};
      for (int c = 0; c < 2; ++c) {
        Filter& filter = filters[c];
        // Order matters for the bit check: lowpass advances on the previous bandpass, highpass
        // then uses the new lowpass, and bandpass integrates that highpass.
        filter.lowpass += filter.f * filter.bandpass;
        const float highpass = in[c] - filter.damping * filter.bandpass - filter.lowpass;
        filter.bandpass += filter.f * highpass;
        lp[c] = filter.lowpass;
      }
      // Each channel takes in a third of the other before the ensemble.
      const float channel_1 = 0.66f * lp[0] + 0.33f * lp[1];
      const float channel_2 = 0.33f * lp[0] + 0.66f * lp[1];

      // The write index moves downward and wraps from 0 to 1023, so w + n is the slot written n
      // samples ago.
      w = w == 0 ? kMask : w - 1;
      slow_phase += kSlowIncrement;
      fast_phase += kFastIncrement;
      delay[w] = channel_1;
      // Channel 2 goes to the slot half the buffer away. Delays reach at most 369 samples, under
      // 512, so reads never land on a slot the other channel has since overwritten.
      delay[w ^ kOtherHalf] = channel_2;
      float first[3], second[3];
      for (int j = 0; j < 3; ++j) {
        // For sine values in [−1, 1], a tap's delay swings around 192 samples by up to 176 ×
        // depth. At depth 1 that spans 16 to 368, always positive, so the int cast below truncates
        // down.
        const float m = 160.0f * depth * Sine(slow_phase + Tap(j)) +
                        16.0f * depth * Sine(fast_phase + Tap(j));
        const float d = 192.0f + m;
        const int32_t n = static_cast<int32_t>(d);
        // r is the fraction between slots a and b, used for linear interpolation.
        const float r = d - static_cast<float>(n);
        const int32_t a = (w + n) & kMask;
        const int32_t b = (w + n + 1) & kMask;
        first[j] = delay[a] + (delay[b] - delay[a]) * r;
        second[j] = delay[a ^ kOtherHalf] + (delay[b ^ kOtherHalf] - delay[a ^ kOtherHalf]) * r;
      }
      // Taps 0 and 1 read a channel's own history and tap 2 reads the other's. Swapping the
      // offsets of taps 1 and 2 therefore changes which modulation is crossed over.
      const float wet_1 = 0.33f * (first[0] + first[1] + second[2]);
      const float wet_2 = 0.33f * (second[0] + second[1] + first[2]);
      out[i] = wet_1 * amount + channel_1 * dry;
      aux[i] = wet_2 * amount + channel_2 * dry;
    }
    for (int c = 0; c < 2; ++c) {
      // Filter states pass through FlushQuietInPlace once per block, after the loop, and only then
      // are written back to the members.
      dsplib::FlushQuietInPlace(filters[c].lowpass, filters[c].bandpass);
      filter_[c] = filters[c];
    }
    write_index_ = w;
    slow_phase_ = slow_phase;
    fast_phase_ = fast_phase;
  }

 private:
  struct Filter {
    float f = 0.0f;
    float damping = 1.0f;
    float lowpass = 0.0f;
    float bandpass = 0.0f;
  };
  // Six registration weights per row, interpolated by morph; each row sums to 1.
  static constexpr float registrations[11][6] = {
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
  static constexpr uint32_t kSlowIncrement = 67289u;
  static constexpr uint32_t kFastIncrement = 589980u;
  static constexpr uint32_t kTapOffset[3] = {0u, 1417339207u, 2834678415u};
  static constexpr int32_t kMask = kDelaySize - 1;
  static constexpr int32_t kOtherHalf = kDelaySize / 2;
  // The top 9 bits of the 32-bit phase index the table at 0 to 511, with no interpolation.
  static float Sine(uint32_t phase) { return osc::lut_sine[phase >> 23]; }
  // With swap_taps, j of 1 or 2 becomes 3 − j.
  uint32_t Tap(int j) const { return kTapOffset[swap_taps && j > 0 ? 3 - j : j]; }

  osc::ChordBank chords_;
  int32_t write_index_ = 0;
  float* delay_ = nullptr;
  float ensemble_amount_ = 0.0f;
  float ensemble_depth_ = 0.0f;
  uint32_t slow_phase_ = 0;
  uint32_t fast_phase_ = 0;
  osc::DivideDownOscillator voices_[kNumVoices];
  Filter filter_[2];
  float morph_smoothed_ = 0.0f;
};

}  // namespace enginetest
