#pragma once

#include <cstddef>
#include <cstdint>

#include "Engine.h"
#include "speech/LPCSpeechSynthController.h"
#include "speech/LPCSpeechSynthWordBank.h"
#include "speech/NaiveSpeechSynth.h"
#include "speech/SAMSpeechSynth.h"

namespace osc {

// Harmonics travels from formant filtering through the three-formant model
// to the LPC vowels, then through the LPC vowels once more and the five word
// banks; morph picks the vowel, blend or word, timbre the kind of voice.
class SpeechEngine : public Engine {
 public:
  static constexpr size_t kMaxBlockSize = 24;

  // Steps through the word-bank range with hysteresis.
  struct BankQuantizer {
    int32_t num_steps = 6;
    float hysteresis = 0.1f;
    float scale = 6.0f;
    float offset = -0.5f;
    int32_t index = 0;

    int Process(float value);
  };

  void Init(dsplib::BufferAllocator* allocator) override;
  void Reset() override { word_bank_.Reset(); }
  void LoadUserData(const uint8_t*) override {}
  void Render(const EngineParameters& parameters, float* out, float* aux, size_t size,
              bool* already_enveloped) override;
  void SetSampleRate(float rate) override;

  // Written by the voice before each render: how much of the words' own
  // pitch contour remains, and how fast words are spoken.
  void setProsodyDepth(float amount) { prosody_amount_ = amount; }
  void setWordRate(float speed) { speed_ = speed; }

  const BankQuantizer& quantizer() const { return quantizer_; }
  const LPCSpeechSynthController& lpc() const { return lpc_; }
  const LPCSpeechSynthWordBank& word_bank() const { return word_bank_; }
  const NaiveSpeechSynth& naive() const { return naive_; }
  const SAMSpeechSynth& sam() const { return sam_; }

 private:
  void RenderChunk(const EngineParameters& parameters, float* out, float* aux, size_t size,
                   bool* already_enveloped);

  BankQuantizer quantizer_;
  NaiveSpeechSynth naive_;
  SAMSpeechSynth sam_;
  LPCSpeechSynthController lpc_;
  LPCSpeechSynthWordBank word_bank_;
  float* sam_excitation_ = nullptr;
  float* sam_output_ = nullptr;
  float prosody_amount_ = 0.0f;
  float speed_ = 0.0f;
};

}  // namespace osc
