/*
 * Turns one packed voice of 128 bytes into a Patch, and writes the packed bytes of a default
 * voice. The packed layout is six 17-byte operator blocks at offsets 0 to 101, followed by the
 * global fields at offsets 102 to 127. Unpack reads each bit-packed byte into separate Patch
 * fields. PackInitVoice writes the same layout, so Unpack can read its output.
 */
#include "sixop/FmPatch.h"

#include <cstring>

namespace osc {
namespace fm {

namespace {

// Clears bit 7 first and then caps the value at 99. For example, 0xE4 becomes 0x64, which is 100,
// and that is returned as 99.
inline uint8_t Clamp99(uint8_t byte) {
  const uint8_t v = byte & 0x7f;
  return v > 99 ? 99 : v;
}

// Only caps the value, it does not mask, so each caller masks the bit field before calling it.
inline uint8_t AtMost(uint8_t v, uint8_t limit) { return v > limit ? limit : v; }

}  // namespace

void Patch::Unpack(const uint8_t* packed) {
  for (int i = 0; i < 6; ++i) {
    // Operator i starts at byte 17 * i, so operator 5 covers bytes 85 to 101.
    const uint8_t* b = packed + 17 * i;
    Operator& o = op[i];
    for (int k = 0; k < 4; ++k) {
      o.rate[k] = Clamp99(b[k]);
      o.level[k] = Clamp99(b[4 + k]);
    }
    o.break_point = Clamp99(b[8]);
    o.left_depth = Clamp99(b[9]);
    o.right_depth = Clamp99(b[10]);
    // Byte 11 holds both curves: bits 0-1 are the left curve and bits 2-3 are the right curve.
    o.left_curve = b[11] & 3;
    o.right_curve = (b[11] >> 2) & 3;
    o.rate_scaling = b[12] & 7;
    // The 4-bit field can hold 15, but it is capped at 14 so detune stays in 0..14 around the
    // centre value 7.
    o.detune = AtMost((b[12] >> 3) & 15, 14);
    o.amp_mod_sensitivity = b[13] & 3;
    o.velocity_sensitivity = (b[13] >> 2) & 7;
    o.level_out = Clamp99(b[14]);
    // Byte 15 holds two fields: bit 0 is the mode and bits 1-5 are the coarse value.
    o.mode = b[15] & 1;
    o.coarse = (b[15] >> 1) & 31;
    o.fine = Clamp99(b[16]);
  }
  for (int k = 0; k < 4; ++k) {
    pitch_envelope_rate[k] = Clamp99(packed[102 + k]);
    pitch_envelope_level[k] = Clamp99(packed[106 + k]);
  }
  algorithm = packed[110] & 31;
  feedback = packed[111] & 7;
  reset_phase = (packed[111] >> 3) & 1;
  modulations.rate = Clamp99(packed[112]);
  modulations.delay = Clamp99(packed[113]);
  modulations.pitch_mod_depth = Clamp99(packed[114]);
  modulations.amp_mod_depth = Clamp99(packed[115]);
  modulations.reset = packed[116] & 1;
  modulations.waveform = AtMost((packed[116] >> 1) & 7, 5);
  modulations.pitch_mod_sensitivity = (packed[116] >> 4) & 7;
  transpose = AtMost(packed[117] & 0x7f, 48);
  for (int k = 0; k < 10; ++k) name[k] = packed[118 + k] & 0x7f;
  // Unpack always enables all six operators (bits 0-5), whatever the bytes say.
  active_operators = 0x3f;
}

void PackInitVoice(uint8_t* packed) {
  // Zeroing first leaves every byte that is not written below at 0, such as bytes 9-11, 13 and 16
  // of each operator.
  std::memset(packed, 0, kPackedVoiceSize);
  for (int i = 0; i < 6; ++i) {
    uint8_t* b = packed + 17 * i;
    b[0] = b[1] = b[2] = b[3] = 99;
    b[4] = b[5] = b[6] = 99;
    b[7] = 0;
    b[8] = 39;
    b[12] = 7 << 3;             // detune centre
    b[14] = i == 5 ? 99 : 0;    // only the last operator (the DX7's operator 1) sounds
    b[15] = 1 << 1;             // ratio 1
  }
  for (int k = 0; k < 4; ++k) {
    packed[102 + k] = 99;
    packed[106 + k] = 50;
  }
  packed[110] = 0;
  packed[111] = 1 << 3;  // oscillator key sync
  packed[112] = 35;
  // Sets the reset bit and a pitch-mod sensitivity of 3, and leaves the waveform bits (1-3) at 0.
  packed[116] = 1 | (3 << 4);
  packed[117] = 24;
  // Copies exactly 10 characters with no terminator, filling bytes 118 to 127.
  std::memcpy(packed + 118, "INIT VOICE", 10);
}

}  // namespace fm
}  // namespace osc
