/*
 * Gathers the engine classes a voice slot can hold under one namespace, clamps the index of a
 * built-in six-operator bank, and supplies setter wrappers that call an engine's own setter only
 * when it has one.
 */
#pragma once

// The engine class held in each slot of the voice.

#include <cstdint>
#include <utility>

#include "AdditiveEngine.h"
#include "ChiptuneEngine.h"
#include "ChordEngine.h"
#include "FMEngine.h"
#include "GrainEngine.h"
#include "ModalEngine.h"
#include "NoiseEngine.h"
#include "ParticleEngine.h"
#include "PhaseDistortionEngine.h"
#include "StringEngine.h"
#include "StringMachineEngine.h"
#include "SwarmEngine.h"
#include "VirtualAnalogEngine.h"
#include "VirtualAnalogVCFEngine.h"
#include "WaveTerrainEngine.h"
#include "WaveshapingEngine.h"
#include "WavetableEngine.h"
#include "drums/BassDrumEngine.h"
#include "drums/HiHatEngine.h"
#include "drums/SnareDrumEngine.h"
#include "sixop/FmPatchesTable.h"
#include "sixop/SixOpEngine.h"
#include "speech/SpeechEngine.h"

namespace tevra::slot_types {

using VirtualAnalogEngine = osc::VirtualAnalogEngine;
using WaveshapingEngine = osc::WaveshapingEngine;
using FMEngine = osc::FMEngine;
using GrainEngine = osc::GrainEngine;
using AdditiveEngine = osc::AdditiveEngine;
using WavetableEngine = osc::WavetableEngine;
using ChordEngine = osc::ChordEngine;
using SpeechEngine = osc::SpeechEngine;
using SwarmEngine = osc::SwarmEngine;
using NoiseEngine = osc::NoiseEngine;
using ParticleEngine = osc::ParticleEngine;
using StringEngine = osc::StringEngine;
using ModalEngine = osc::ModalEngine;
using BassDrumEngine = osc::BassDrumEngine;
using SnareDrumEngine = osc::SnareDrumEngine;
using HiHatEngine = osc::HiHatEngine;
using VirtualAnalogVCFEngine = osc::VirtualAnalogVCFEngine;
using PhaseDistortionEngine = osc::PhaseDistortionEngine;
using SixOpEngine = osc::SixOpEngine;
using WaveTerrainEngine = osc::WaveTerrainEngine;
using StringMachineEngine = osc::StringMachineEngine;
using ChiptuneEngine = osc::ChiptuneEngine;

// Built-in bank of six-operator slot 2, 3 or 4 (index 0..2).
inline const uint8_t* BuiltInSixOpBank(int index) {
  // Any index is clamped into 0..2, so -1 reads bank 0 and 7 reads bank 2.
  return osc::fm_patches_table[index < 0 ? 0 : (index > 2 ? 2 : index)];
}

// The speech and chiptune engines take a few settings besides their
// parameters; for the other engines these calls vanish.
template <typename E>
auto SetProsodyDepth(E& e, float v, int) -> decltype(e.setProsodyDepth(v), void()) {
  // Chosen when E has setProsodyDepth(float): only then does the trailing return type form, and an
  // int third argument matches this overload exactly.
  e.setProsodyDepth(v);
}
// Fallback for every other engine: from an int argument it needs a conversion to long, so it loses
// whenever the overload above exists, and it does nothing.
template <typename E>
void SetProsodyDepth(E&, float, long) {}

// The same dispatch for the word rate.
template <typename E>
auto SetWordRate(E& e, float v, int) -> decltype(e.setWordRate(v), void()) {
  e.setWordRate(v);
}
template <typename E>
void SetWordRate(E&, float, long) {}

// The same dispatch for the chip envelope; an engine without setChipEnvelope gets the empty
// overload below.
template <typename E>
auto SetChipEnvelope(E& e, float v, int) -> decltype(e.setChipEnvelope(v), void()) {
  e.setChipEnvelope(v);
}
template <typename E>
void SetChipEnvelope(E&, float, long) {}

}  // namespace tevra::slot_types
