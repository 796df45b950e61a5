#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sixop/FmAlgorithms.h"
#include "sixop/FmEnvelope.h"
#include "sixop/FmOperator.h"
#include "sixop/FmPatch.h"

namespace osc {
namespace fm {

// Piecewise-linear power of two: the integer (127 + y) * 2^23 read as the
// bits of a float. Used for the envelope rate multipliers.
inline float Pow2Bits(float y) {
  // Keep the exponent field inside the normal range for any input.
  if (!(y > -126.0f)) y = -126.0f;
  if (y > 127.0f) y = 127.0f;
  const int32_t bits = static_cast<int32_t>((127.0f + y) * 8388608.0f);
  float result;
  std::memcpy(&result, &bits, sizeof(result));
  return result;
}

// Fast power of two with a quadratic mantissa; the level-to-amplitude curve.
inline float FastPow2(float y) {
  // Below 2^-125 the exponent field would wrap; the amplitude is silent there.
  if (!(y > -125.0f)) return 0.0f;
  if (y > 64.0f) y = 64.0f;
  int32_t n = static_cast<int32_t>(y);
  if (y < 0.0f) n -= 1;
  const float f = y - static_cast<float>(n);
  float r = (0.3435f * f + 0.6565f) * f + 1.0f;
  int32_t bits;
  std::memcpy(&bits, &r, sizeof(bits));
  bits += n * (1 << 23);
  std::memcpy(&r, &bits, sizeof(r));
  return r;
}

// The bits of a float: cached values are reused only for the same bits.
inline uint32_t BitsOf(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

// Frequency ratio of a number of semitones, reduced by decades of 120
// semitones into the range of the pitch tables.
float SemitonesToRatioReduced(float semitones);

// Scaled output level of the 0-99 level scale.
int ScaleLevel(int level);

class FMLfo {
 public:
  void Reset(float one_hz);
  void Set(const Patch::Lfo& settings);
  // Advances by n samples.
  void Step(float n);
  // Jumps to sample t after the note start (the free-running mode).
  void Scrub(float t);
  void RestartPhase() { phase = 0.0f; }
  void RestartDelay() { delay_phase = 0.0f; }

  float Waveform(float p) const;

  float phase = 0.0f;
  float frequency = 0.1f;
  float delay_phase = 0.0f;
  float delay_increment[2] = {0.1f, 0.1f};
  float value = 0.0f;
  float random_value = 0.0f;
  float one_hz = 0.0f;
  float amp_mod_depth = 0.0f;
  float pitch_mod_depth = 0.0f;
  int32_t waveform = 0;
  bool reset_phase = false;
  int32_t integral_phase = 0;
};

class FMVoice {
 public:
  struct Parameters {
    bool scrub = false;
    bool gate = false;
    float note = 48.0f;
    float velocity = 0.5f;
    float timbre = 0.5f;
    float morph = 0.5f;
  };

  // rate is the engine's internal rate.
  void Reset(const Algorithms<6>* algorithms, float rate);

  void LoadPatch(const Patch* patch);
  void ForgetPatch() { current_patch_ = nullptr; }

  // LFO outputs from the value, delay and depths of an LFO (this voice's own
  // or the one of the voice it shares a patch with).
  void SetLfoOutputs(const FMLfo& source);

  // One rendering turn of n samples (0 is allowed: latches and patch loads
  // happen, nothing moves). buses: the four sample buses of the turn.
  void Render(float* const buses[4], size_t n);

  // Render in two steps, for voices of several engines rendered together:
  // Prepare takes the turn's controls (false: no operator renders this
  // turn), RenderCalls runs the operators. With feedback_out, the chain
  // closed by the feedback loop is not run but its n samples are taken from
  // there (rendered by BeginFeedback, FeedbackLanes and EndFeedback).
  bool Prepare(size_t n);
  void RenderCalls(float* const buses[4], size_t n, const float* feedback_out);

  // The operator that starts the feedback chain of the current patch's
  // algorithm, its length in n (1..3); false when there is none.
  bool FindFeedbackCall(int* first, int* n) const;
  template <int n>
  void BeginFeedback(FeedbackChain<n>& chain, int first, size_t size) const {
    chain.Begin(&operator_[first], &block_frequency_[first], &block_amplitude_[first],
                feedback_state_, patch_->feedback, size);
  }
  template <int n>
  void EndFeedback(const FeedbackChain<n>& chain, int first) {
    chain.End(&operator_[first], feedback_state_);
  }

  const Patch* patch() const { return current_patch_; }
  FMLfo& lfo() { return lfo_; }
  const FMLfo& lfo() const { return lfo_; }
  Parameters& parameters() { return parameters_; }

  // Read-outs for tests and tools.
  const Envelope<4, true>& operator_envelope(int i) const { return operator_envelope_[i]; }
  const Envelope<4, false>& pitch_envelope() const { return pitch_envelope_; }
  const Operator& op(int i) const { return operator_[i]; }
  float frequency_ratio(int i) const { return ratios_[i]; }
  float level_headroom(int i) const { return level_headroom_[i]; }
  float level(int i) const { return level_[i]; }
  float velocity_factor() const { return velocity_factor_; }
  float latched_note() const { return latched_note_; }
  bool patch_changed() const { return patch_changed_; }
  float lfo_pitch_mod() const { return lfo_pitch_mod_; }
  float lfo_amp_mod() const { return lfo_amp_mod_; }
  float note_frequency() const { return note_frequency_; }

 private:
  void DeriveSettings();
  // The terms of each operator that hold for a note: its envelope rate
  // scaling and its level offset by keyboard scaling and velocity.
  void DeriveNoteTerms();
  void DeriveAmplitudeModulation();

  const Patch* current_patch_ = nullptr;
  FMLfo lfo_;

  const Algorithms<6>* algorithms_ = nullptr;
  float rate_ = 47872.34f;
  float one_hz_ = 1.0f / 47872.34f;
  float base_frequency_ = 55.0f / 47872.34f;
  bool previous_gate_ = false;
  Operator operator_[6];
  Envelope<4, true> operator_envelope_[6];
  Envelope<4, false> pitch_envelope_;
  float velocity_factor_ = 10.0f;
  float latched_note_ = 48.0f;
  float ratios_[6] = {};
  float level_headroom_[6] = {};
  float level_[6] = {};
  float feedback_state_[2] = {};
  const Patch* patch_ = nullptr;
  bool patch_changed_ = true;

  Parameters parameters_;

  float lfo_pitch_mod_ = 0.0f;
  float lfo_amp_mod_ = 0.0f;
  float note_frequency_ = 0.0f;

  // Cached while their inputs hold (see Render).
  bool note_terms_valid_ = false;
  float rate_multiplier_[6] = {};
  float note_offset_[6] = {};
  float pitch_semitones_ = 0.0f;
  float pitch_ratio_ = 1.0f;
  float am_source_ = 0.0f;
  float am_by_sensitivity_[4] = {};
  float amplitude_exponent_[6] = {};
  float amplitude_[6] = {};
  // The turn's operator frequencies and amplitudes, from Prepare.
  float block_frequency_[6] = {};
  float block_amplitude_[6] = {};
};

}  // namespace fm
}  // namespace osc
