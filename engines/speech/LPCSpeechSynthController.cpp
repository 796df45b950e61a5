#include "speech/LPCSpeechSynthController.h"

#include <algorithm>
#include <cmath>

#include "dsplib/Denormals.h"
#include "dsplib/Pitch.h"
#include "dsplib/Polyblep.h"
#include "speech/LPCSpeechSynthWordBank.h"

namespace osc {

namespace {

constexpr LPCSpeechSynth::Frame kSilentFrame = {};

// Frame i of a set of n, held at the last one; an empty set is silent.
inline const LPCSpeechSynth::Frame& FrameAt(const LPCSpeechSynth::Frame* set, int n, int i) {
  if (n <= 0) return kSilentFrame;
  return set[std::min(i, n - 1)];
}

constexpr float kPhonemeScanSpan = 3.9999f;
// 25 ms per frame at D = 1.
constexpr float kFramesPerSecond = 40.0f;
// Synthesis ticks run at 8 kHz at formant shift 0.5: R / 6 per 48 kHz sample.
constexpr float kTicksPerSampleAt48k = 1.0f / 6.0f;

}  // namespace

void LPCSpeechSynthController::Init(LPCSpeechSynthWordBank* word_bank) {
  clock_phase_ = 0.0f;
  sample_[0] = sample_[1] = 0.0f;
  next_sample_[0] = next_sample_[1] = 0.0f;
  gain_ = 0.0f;
  synth_.Init();
  playback_frame_ = -1;
  last_playback_frame_ = -1;
  remaining_frame_samples_ = 0;
  word_bank_ = word_bank;
  sequence_in_bank_ = false;
}

void LPCSpeechSynthController::Render(bool free_running, bool trigger, int bank,
                                      float frequency, float prosody_amount, float speed,
                                      float address, float formant_shift, float gain,
                                      float* excitation, float* output, size_t size) {
  address = std::clamp(address, 0.0f, 1.0f);
  formant_shift = std::clamp(formant_shift, 0.0f, 1.0f);
  frequency = std::max(frequency, 0.0f);

  const float rate_ratio =
      dsplib::PitchRatioFromSemitones((formant_shift - 0.5f) * 36.0f) * 48000.0f / sample_rate_;
  // Frames lengthen as the clock slows, so words keep roughly their length.
  float c = 0.0f;
  if (formant_shift < 0.4f) c = (0.4f - formant_shift) * 45.0f;
  else if (formant_shift > 0.6f) c = (0.6f - formant_shift) * 45.0f;
  const float duration_ratio =
      dsplib::PitchRatioFromSemitones(std::clamp(-24.0f * speed + c, -128.0f, 127.0f));

  const bool use_bank = bank >= 0;
  const LPCSpeechSynth::Frame* set = phonemes_;
  int num_frames = kNumPhonemes;
  float scan_span = kPhonemeScanSpan;
  if (use_bank) {
    if (word_bank_->Load(bank)) EndSequence();
    set = word_bank_->frames();
    num_frames = word_bank_->num_frames();
    scan_span = static_cast<float>(num_frames) - 1.0001f;
  }
  // A word's frame indices mean nothing in the phoneme table and the other
  // way round: switching sets mid-sequence returns to blending.
  if (playback_frame_ != -1 && sequence_in_bank_ != use_bank) EndSequence();

  if (trigger) {
    if (use_bank) {
      const int words = word_bank_->num_words();
      if (words > 0) {
        const int w = std::min(static_cast<int>(static_cast<float>(words) * address), words - 1);
        playback_frame_ = word_bank_->word_boundaries()[w];
        last_playback_frame_ = word_bank_->word_boundaries()[w + 1] - 1;
        if (last_playback_frame_ < playback_frame_) EndSequence();
      } else {
        EndSequence();
      }
    } else {
      const int n = static_cast<int>((7.0f * frequency + 3.0f * formant_shift + address) * 8.0f);
      const int r = n % 10;
      playback_frame_ = r + 5;
      last_playback_frame_ = r + 6;
    }
    sequence_in_bank_ = use_bank;
    remaining_frame_samples_ = 0;
  }

  if (playback_frame_ != -1 && remaining_frame_samples_ == 0) {
    // At blend 0 the right-hand neighbour has no say; not reading it keeps a
    // held last frame inside the store.
    const LPCSpeechSynth::Frame& frame = set[playback_frame_];
    synth_.PlayFrame(frame, frame, 0.0f);
    remaining_frame_samples_ = static_cast<uint64_t>(duration_ratio * sample_rate_ /
                                                     kFramesPerSecond);
    ++playback_frame_;
    if (playback_frame_ >= last_playback_frame_) {
      if (free_running || !use_bank) EndSequence();
      else playback_frame_ = last_playback_frame_;
    }
  } else if (playback_frame_ == -1 && remaining_frame_samples_ == 0) {
    const float x = std::max(scan_span * address, 0.0f);
    const int i = static_cast<int>(x);
    synth_.PlayFrame(FrameAt(set, num_frames, i), FrameAt(set, num_frames, i + 1),
                     x - static_cast<float>(i));
  }
  remaining_frame_samples_ = remaining_frame_samples_ > size ? remaining_frame_samples_ - size : 0;

  if (size == 0) return;
  // Above the output rate (22.05 kHz with the clock at its fastest) the
  // synthesiser is held to one tick per sample.
  const float clock_increment = std::min(rate_ratio * kTicksPerSampleAt48k, 1.0f);
  const float pitch_factor = frequency / (rate_ratio * 100.0f / 47872.34f);
  const float gain_increment = (gain - gain_) / static_cast<float>(size);

  for (size_t i = 0; i < size; ++i) {
    gain_ += gain_increment;
    clock_phase_ += clock_increment;
    float this_sample[2];
    if (clock_phase_ >= 1.0f) {
      clock_phase_ -= 1.0f;
      float tick[2];
      synth_.Tick(pitch_factor, prosody_amount, &tick[0], &tick[1]);
      const float t = clock_phase_ / clock_increment;
      for (int ch = 0; ch < 2; ++ch) {
        const float d = tick[ch] - sample_[ch];
        this_sample[ch] = next_sample_[ch] + d * dsplib::StepCorrectionCurrent(t);
        next_sample_[ch] = tick[ch] + d * dsplib::StepCorrectionFollowing(t);
        sample_[ch] = tick[ch];
      }
    } else {
      for (int ch = 0; ch < 2; ++ch) {
        this_sample[ch] = next_sample_[ch];
        next_sample_[ch] = sample_[ch];
      }
    }
    excitation[i] = gain_ * this_sample[0];
    output[i] = gain_ * this_sample[1];
  }
  synth_.FlushTinyState();
  for (int ch = 0; ch < 2; ++ch) dsplib::FlushQuietInPlace(sample_[ch], next_sample_[ch]);
}

}  // namespace osc
