#pragma once

#include <cstddef>

namespace osc {

constexpr int kNumEngineSlots = 24;
constexpr size_t kEngineArenaSize = 16384;
constexpr size_t kEngineBlockSize = 12;

// Per internal slot: the output settings the voice applies and what the rest
// of the instrument needs to know of the engine. A negative gain asks the
// voice to run that output through its peak limiter with the magnitude as
// input gain.
struct EngineSlot {
  const char* name;
  int user_index;
  float main_gain;
  float aux_gain;
  bool enveloped;
  // The DX7 bank (0-2) a six-operator slot plays, else -1.
  int dx7_bank;
  // Plays the user wavetable when one is imported.
  bool takes_wavetable;
  // Excited by the note and rings out on its own: the voice's ADSR and
  // low-pass gate do not shape it.
  bool struck;
};

constexpr EngineSlot kEngineSlots[kNumEngineSlots] = {
    {"Virt. Analog VCF", 16, 1.0f, 1.0f, false, -1, false, false},
    {"Phase Distortion", 17, 0.7f, 0.7f, false, -1, false, false},
    {"6 OP FM 1", 18, 1.0f, 1.0f, true, 0, false, false},
    {"6 OP FM 2", 19, 1.0f, 1.0f, true, 1, false, false},
    {"6 OP FM 3", 20, 1.0f, 1.0f, true, 2, false, false},
    {"Wave Terrain", 21, 0.7f, 0.7f, false, -1, false, false},
    {"String Machine", 22, 0.8f, 0.8f, false, -1, false, false},
    {"Chiptune", 23, 0.5f, 0.5f, false, -1, false, false},
    {"Virtual Analog", 0, 0.8f, 0.8f, false, -1, false, false},
    {"Waveshaping", 1, 0.7f, 0.6f, false, -1, false, false},
    {"2 OP FM", 2, 0.6f, 0.6f, false, -1, false, false},
    {"Granular Formant", 3, 0.7f, 0.6f, false, -1, false, false},
    {"Additive", 4, 0.8f, 0.8f, false, -1, false, false},
    {"Wavetable", 5, 0.6f, 0.6f, false, -1, true, false},
    {"Chords", 6, 0.8f, 0.8f, false, -1, false, false},
    {"Speech", 7, -0.7f, 0.8f, false, -1, false, false},
    {"Granular Cloud", 8, -3.0f, 1.0f, false, -1, false, false},
    {"Filtered Noise", 9, -1.0f, -1.0f, false, -1, false, false},
    {"Particle Noise", 10, -2.0f, 1.0f, false, -1, false, false},
    {"String Model", 11, -1.0f, 0.8f, true, -1, false, true},
    {"Modal Resonator", 12, -1.0f, 0.8f, true, -1, false, true},
    {"Bass Drum", 13, 0.8f, 0.8f, true, -1, false, true},
    {"Snare Drum", 14, 0.8f, 0.8f, true, -1, false, true},
    {"Hi-Hat", 15, 0.8f, 0.8f, true, -1, false, true},
};

constexpr int kUserToInternal[kNumEngineSlots] = {
    8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
    0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kInternalToUser[kNumEngineSlots] = {
    16, 17, 18, 19, 20, 21, 22, 23, 0, 1, 2, 3, 4, 5, 6, 7,
    8, 9, 10, 11, 12, 13, 14, 15};

// Out-of-range engine numbers (from a lane, a state or the host) are clamped
// before they index the tables.
constexpr int ClampEngineIndex(int index) {
  return index < 0 ? 0 : (index >= kNumEngineSlots ? kNumEngineSlots - 1 : index);
}
constexpr int UserToInternal(int user) { return kUserToInternal[ClampEngineIndex(user)]; }
constexpr int InternalToUser(int internal) {
  return kInternalToUser[ClampEngineIndex(internal)];
}

constexpr const EngineSlot& SlotOfUser(int user) { return kEngineSlots[UserToInternal(user)]; }

constexpr bool IsSixOpSlot(int internal) { return kEngineSlots[ClampEngineIndex(internal)].dx7_bank >= 0; }

// By user-facing engine number (the engine selector's order, the value of
// "Osc Engine"), as the processor and the editor speak of engines.
constexpr int Dx7BankOfUser(int user) { return SlotOfUser(user).dx7_bank; }
constexpr bool TakesWavetable(int user) { return SlotOfUser(user).takes_wavetable; }
constexpr bool TakesUserData(int user) { return TakesWavetable(user) || Dx7BankOfUser(user) >= 0; }
constexpr bool IsStruck(int user) { return SlotOfUser(user).struck; }

// The engines the code has to single out, by user number.
namespace user_engine {
constexpr int kWavetable = 5;
constexpr int kSpeech = 7;
constexpr int kWaveTerrain = 21;
constexpr int kChiptune = 23;
}  // namespace user_engine

namespace detail {
constexpr bool SameName(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}
}  // namespace detail
static_assert(detail::SameName(SlotOfUser(user_engine::kWavetable).name, "Wavetable"));
static_assert(detail::SameName(SlotOfUser(user_engine::kSpeech).name, "Speech"));
static_assert(detail::SameName(SlotOfUser(user_engine::kWaveTerrain).name, "Wave Terrain"));
static_assert(detail::SameName(SlotOfUser(user_engine::kChiptune).name, "Chiptune"));

}  // namespace osc
