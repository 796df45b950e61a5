#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "StringVoice.h"

namespace osc {

// Three strings take the notes in turn, so a new note leaves the previous
// ones ringing. Main: the strings; aux: their filtered excitation. The
// engine shapes its own amplitude: plucks decay, bowing sustains.
class StringEngine final : public Engine {
 public:
  static constexpr int kNumVoices = 3;
  // The excitation buffer's length: longer calls are rendered in passes.
  static constexpr size_t kMaxBlock = StringVoice::kMaxBlock;
  static constexpr int kHistoryLength = 16;

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override;
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  int active_voice() const { return active_voice_; }
  const StringVoice& voice(int index) const { return voices_[index]; }
  float voice_frequency(int index) const { return voice_frequency_[index]; }
  const float* excitation_buffer() const { return excitation_; }
  const float* frequency_history() const { return history_; }
  // Off renders silent strings too (the same sound, for comparing).
  void set_skip_idle_strings(bool skip) { skip_idle_strings_ = skip; }
  // Off runs every string step the general way (the same sound, for
  // comparing).
  void set_shortcuts(bool on) { shortcuts_ = on; }

 private:
  void RenderBlock(const EngineParameters& parameters, float* out, float* aux, size_t size);

  StringVoice voices_[kNumVoices];
  float voice_frequency_[kNumVoices] = {0.01f, 0.01f, 0.01f};
  int32_t history_index_ = 0;
  float* history_ = nullptr;
  int32_t active_voice_ = 2;
  float* excitation_ = nullptr;
  bool skip_idle_strings_ = true;
  bool shortcuts_ = true;
  StringVoice::Controls controls_;
};

}  // namespace osc
