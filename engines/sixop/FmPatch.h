#pragma once

#include <cstddef>
#include <cstdint>

namespace osc {
namespace fm {

constexpr size_t kPackedVoiceSize = 128;
constexpr size_t kBankSize = 4096;
constexpr int kPatchesPerBank = 32;

// One unpacked voice of a DX7-format bank. Plain bytes only: the engine keeps
// 32 of these in its arena, so the layout must stay exactly 156 bytes.
struct Patch {
  struct Operator {
    uint8_t rate[4];
    uint8_t level[4];
    uint8_t break_point;
    uint8_t left_depth;
    uint8_t right_depth;
    uint8_t left_curve;
    uint8_t right_curve;
    uint8_t rate_scaling;
    uint8_t amp_mod_sensitivity;
    uint8_t velocity_sensitivity;
    uint8_t level_out;
    uint8_t mode;
    uint8_t coarse;
    uint8_t fine;
    uint8_t detune;
  };

  struct Lfo {
    uint8_t rate;
    uint8_t delay;
    uint8_t pitch_mod_depth;
    uint8_t amp_mod_depth;
    uint8_t reset;
    uint8_t waveform;
    uint8_t pitch_mod_sensitivity;
  };

  Operator op[6];
  uint8_t pitch_envelope_rate[4];
  uint8_t pitch_envelope_level[4];
  uint8_t algorithm;
  uint8_t feedback;
  uint8_t reset_phase;
  Lfo modulations;
  uint8_t transpose;
  uint8_t name[10];
  uint8_t active_operators;

  // Accepts any 128 bytes: bit 7 is ignored and every field is masked or
  // clamped into its range, so a garbled bank still plays.
  void Unpack(const uint8_t* packed);
};

static_assert(sizeof(Patch) == 156, "the patch table is 32 x 156 bytes of the arena");

// The classic initial voice (one sine carrier) packed into 128 bytes; the
// engine plays a bank of these when it is given no data.
void PackInitVoice(uint8_t* packed);

}  // namespace fm
}  // namespace osc
