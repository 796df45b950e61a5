#pragma once

namespace tevra {

// The voice parameters the processor writes into every voice, by index.
enum class VoiceParamId : int {
  Engine = 0,
  Output,
  Frequency,
  Harmonics,
  Timbre,
  Morph,
  NoteHold,
  LpgColor,
  LpgDecay,
  Attack,
  Decay,
  Sustain,
  Release,
  TimbreMod,
  FmMod,
  MorphMod,
  RampTime,
  kCount
};

constexpr int kNumVoiceParams = static_cast<int>(VoiceParamId::kCount);

}  // namespace tevra
