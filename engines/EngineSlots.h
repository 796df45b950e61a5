#pragma once

#include <cstddef>

namespace osc {

constexpr int kNumEngineSlots = 24;
constexpr size_t kEngineArenaSize = 16384;
constexpr size_t kEngineBlockSize = 12;

// Per internal slot: the output settings the voice applies. A negative gain
// asks the voice to run that output through its peak limiter with the
// magnitude as input gain.
struct EngineSlot {
  const char* name;
  int user_index;
  float main_gain;
  float aux_gain;
  bool enveloped;
};

constexpr EngineSlot kEngineSlots[kNumEngineSlots] = {
    {"Virt. Analog VCF", 16, 1.0f, 1.0f, false},
    {"Phase Distortion", 17, 0.7f, 0.7f, false},
    {"6 OP FM 1", 18, 1.0f, 1.0f, true},
    {"6 OP FM 2", 19, 1.0f, 1.0f, true},
    {"6 OP FM 3", 20, 1.0f, 1.0f, true},
    {"Wave Terrain", 21, 0.7f, 0.7f, false},
    {"String Machine", 22, 0.8f, 0.8f, false},
    {"Chiptune", 23, 0.5f, 0.5f, false},
    {"Virtual Analog", 0, 0.8f, 0.8f, false},
    {"Waveshaping", 1, 0.7f, 0.6f, false},
    {"2 OP FM", 2, 0.6f, 0.6f, false},
    {"Granular Formant", 3, 0.7f, 0.6f, false},
    {"Additive", 4, 0.8f, 0.8f, false},
    {"Wavetable", 5, 0.6f, 0.6f, false},
    {"Chords", 6, 0.8f, 0.8f, false},
    {"Speech", 7, -0.7f, 0.8f, false},
    {"Granular Cloud", 8, -3.0f, 1.0f, false},
    {"Filtered Noise", 9, -1.0f, -1.0f, false},
    {"Particle Noise", 10, -2.0f, 1.0f, false},
    {"String Model", 11, -1.0f, 0.8f, true},
    {"Modal Resonator", 12, -1.0f, 0.8f, true},
    {"Bass Drum", 13, 0.8f, 0.8f, true},
    {"Snare Drum", 14, 0.8f, 0.8f, true},
    {"Hi-Hat", 15, 0.8f, 0.8f, true},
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

constexpr bool IsSixOpSlot(int internal) { return internal >= 2 && internal <= 4; }

}  // namespace osc
