#pragma once

// What each frozen file in this folder holds: the values, lanes and user data
// a restore must bring back. The files themselves never change (see
// README.md); this table only describes them.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace frozen {

// A parameter as written into the file and as it must read after a restore
// (they differ only where a restore migrates).
struct Value {
  const char* id;
  float written;
  float restored;
};
inline Value same(const char* id, float plain) { return {id, plain, plain}; }

enum class LanePattern {
  Ramp,            // (step % 100) / 100
  Semitones,       // (step % 48) - 24
  SyncIndex,       // step % 12, current division order
  LegacySyncIndex, // step % 12 written in the old order, restored remapped
  Wave,            // 0.5 + 0.4 sin(2 pi step / 64), to three decimals
};

struct Lane {
  const char* id;
  LanePattern pattern;
};

constexpr int kOldSyncIndexToNew[12] = {0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10};

inline float laneStep(LanePattern pattern, int step, bool restored) {
  switch (pattern) {
    case LanePattern::Ramp: return static_cast<float>(step % 100) / 100.0f;
    case LanePattern::Semitones: return static_cast<float>(step % 48 - 24);
    case LanePattern::SyncIndex: return static_cast<float>(step % 12);
    case LanePattern::LegacySyncIndex:
      return static_cast<float>(restored ? kOldSyncIndexToNew[step % 12] : step % 12);
    case LanePattern::Wave: {
      const double v = 0.5 + 0.4 * std::sin(2.0 * 3.14159265358979323846 * step / 64.0);
      return static_cast<float>(std::floor(v * 1000.0 + 0.5) / 1000.0);
    }
  }
  return 0.0f;
}

// The four user-data fields in their order: FM banks 0, 1, 2, then the
// wavetable. Their bytes follow a pattern per field; each DX7 bank's voices
// carry the names "F<field> Voice<nn>".
constexpr int kFieldEngine[4] = {18, 19, 20, 5};

inline std::string patchName(int field, int voice) {
  char name[16];
  std::snprintf(name, sizeof name, "F%d Voice%02d", field, voice);
  return name;
}

inline uint8_t userDataByte(int field, int index) {
  if (field < 3) {
    const int offset = index % 128;
    if (offset >= 118) return static_cast<uint8_t>(patchName(field, index / 128)[static_cast<size_t>(offset - 118)]);
  }
  return static_cast<uint8_t>(index * (2 * field + 3) + 17 * field + (index >> 8));
}

struct File {
  const char* name;        // in tests/frozen
  bool isPreset;           // a preset file (XML text), else a host state
  const char* presetName;  // the current preset name after the restore
  int bars;                // loop length
  std::vector<Value> values;
  std::vector<Lane> lanes;
  bool userData[4];        // which fields hold their pattern
};

inline const std::vector<File>& files() {
  static const std::vector<File> table = {
      {"additive_1bar.state", false, "Frozen Additive", 1,
       {same("Osc Engine", 4), same("Osc Harmonics", 0.321f), same("Osc Timbre", 0.654f),
        same("Global Gain", -6.5f), same("Osc Release", 1.25f), same("Filter Freq", 0.3f),
        same("Global Automation Len", 0), same("Global Autom Active", 1)},
       {{"Osc Timbre", LanePattern::Ramp}, {"Osc Frequency", LanePattern::Semitones}},
       {false, false, false, false}},
      {"sixop_2bars_userdata.state", false, "Frozen Six Op", 2,
       {same("Osc Engine", 19), same("Osc Harmonics", 0.5f), same("Delay SyncedTime", 5),
        same("Delay Mix", 0.25f), same("Osc Attack", 0.2f), same("Global Automation Len", 1),
        same("Global Autom Active", 1)},
       {{"Osc Harmonics", LanePattern::Wave}, {"Delay SyncedTime", LanePattern::SyncIndex}},
       {true, true, true, true}},
      {"va_4bars.state", false, "Frozen VA", 4,
       {same("Osc Engine", 0), same("Global Polyphony", 0), same("Arp Mode", 3), same("LFO 3 Enabled", 1),
        same("LFO 2 Frequency", 3.5f), same("MPE pressureToTimbre", 0.5f), same("Keyb Note Hold", 1),
        same("Global Automation Len", 2), same("Global Autom Active", 0)},
       {{"Osc Morph", LanePattern::Ramp}, {"LFO 2 Frequency", LanePattern::Wave}},
       {false, false, false, true}},
      {"wavetable_2bars.qvex", true, "wavetable_2bars", 2,
       {same("Osc Engine", 5), same("Osc Morph", 0.75f), same("Reverb Mix", 0.4f),
        same("Global Automation Len", 1), same("Global Autom Active", 1)},
       {{"Osc Timbre", LanePattern::Wave}},
       {false, false, false, true}},
      // Saved before the synced delay divisions were put in order of length:
      // no "rezoro4DelaySyncOrderV1" marker, the old division indices.
      {"legacy_delay_sync.qvex", true, "legacy_delay_sync", 1,
       {same("Osc Engine", 1), {"Delay SyncedTime", 1, 2}, same("Delay Synced", 1), same("Delay Mix", 0.5f),
        same("Global Automation Len", 0), same("Global Autom Active", 1)},
       {{"Delay SyncedTime", LanePattern::LegacySyncIndex}, {"Osc Timbre", LanePattern::Ramp}},
       {false, false, false, false}},
  };
  return table;
}

}  // namespace frozen
