/*
 * Builds byte banks for the six-operator tests. Pack writes a Patch record into the 128-byte
 * packed layout. Record makers give a plain one-carrier patch and a busier one derived from a slot
 * index, and MakeBank packs one record per slot into a full bank. Filled and seeded banks supply
 * raw bytes with no record behind them. Tests unpack all of these through the real code, so any
 * layout change here must match the unpacking.
 */
#pragma once

// Hand-made six-operator banks for the engine tests: a patch record is packed
// back into the 128-byte bank layout, so the tests exercise the real unpacking.

#include <cstdint>
#include <cstring>
#include <vector>

#include "sixop/FmPatch.h"

namespace sixoptest {

using osc::fm::Patch;

// b must hold kPackedVoiceSize bytes, and the memset clears every byte no field writes. Fields are
// not masked, so each must already fit its bit width or it spills into the field packed beside it.
inline void Pack(const Patch& p, uint8_t* b) {
  std::memset(b, 0, osc::fm::kPackedVoiceSize);
  for (int i = 0; i < 6; ++i) {
    const Patch::Operator& o = p.op[i];
    // Operators take 17 bytes each in index order, filling bytes 0 to 101, and the voice-wide
    // fields follow from 102 up to the name at 118 to 127.
    uint8_t* x = b + 17 * i;
    for (int k = 0; k < 4; ++k) {
      x[k] = o.rate[k];
      x[4 + k] = o.level[k];
    }
    x[8] = o.break_point;
    x[9] = o.left_depth;
    x[10] = o.right_depth;
    // Bit fields: curves in bits 0-1 and 2-3, rate scaling in bits 0-2 with detune above,
    // sensitivities in bits 0-1 and 2-4, and mode in bit 0 with coarse above.
    x[11] = static_cast<uint8_t>(o.left_curve | (o.right_curve << 2));
    x[12] = static_cast<uint8_t>(o.rate_scaling | (o.detune << 3));
    x[13] = static_cast<uint8_t>(o.amp_mod_sensitivity | (o.velocity_sensitivity << 2));
    x[14] = o.level_out;
    x[15] = static_cast<uint8_t>(o.mode | (o.coarse << 1));
    x[16] = o.fine;
  }
  for (int k = 0; k < 4; ++k) {
    b[102 + k] = p.pitch_envelope_rate[k];
    b[106 + k] = p.pitch_envelope_level[k];
  }
  b[110] = p.algorithm;
  b[111] = static_cast<uint8_t>(p.feedback | (p.reset_phase << 3));
  b[112] = p.modulations.rate;
  b[113] = p.modulations.delay;
  b[114] = p.modulations.pitch_mod_depth;
  b[115] = p.modulations.amp_mod_depth;
  b[116] = static_cast<uint8_t>(p.modulations.reset | (p.modulations.waveform << 1) |
                                (p.modulations.pitch_mod_sensitivity << 4));
  b[117] = p.transpose;
  std::memcpy(b + 118, p.name, 10);
}

// One carrier (operator index 5) at ratio 1, full level, flat pitch envelope.
inline Patch SinePatch(int algorithm = 31) {
  // Value-initialized, so every field not set below, such as the depths, curves and LFO depths,
  // starts at zero.
  Patch p{};
  for (auto& o : p.op) {
    for (int k = 0; k < 4; ++k) o.rate[k] = 99;
    o.level[0] = o.level[1] = o.level[2] = 99;
    o.level[3] = 0;
    o.break_point = 39;
    o.detune = 7;
    o.coarse = 1;
    // Only operator 5 reaches the output; the others stay in the patch at output level zero.
    o.level_out = 0;
  }
  p.op[5].level_out = 99;
  for (int k = 0; k < 4; ++k) {
    p.pitch_envelope_rate[k] = 99;
    p.pitch_envelope_level[k] = 50;
  }
  p.algorithm = static_cast<uint8_t>(algorithm);
  p.modulations.rate = 35;
  p.transpose = 24;
  std::memcpy(p.name, "TEST SINE ", 10);
  return p;
}

// A busier patch: every operator sounds or modulates, with feedback, level
// scaling, velocity and LFO, so that every algorithm gets real work.
inline Patch RichPatch(int k) {
  // Fields derive from k and the operator index and stay in range. For k = 13 and i = 0, rate 0 is
  // 60 + 13 % 40 = 73, rate 1 is 30 + 39 % 50 = 69 and level 1 is 70 + 13 % 29 = 83. Slot k also
  // gets algorithm k.
  Patch p = SinePatch(k & 31);
  for (int i = 0; i < 6; ++i) {
    Patch::Operator& o = p.op[i];
    o.rate[0] = static_cast<uint8_t>(60 + (k + i) % 40);
    o.rate[1] = static_cast<uint8_t>(30 + (3 * k + i) % 50);
    o.rate[2] = 40;
    o.rate[3] = static_cast<uint8_t>(20 + (k * 7 + i) % 60);
    o.level[0] = 99;
    o.level[1] = static_cast<uint8_t>(70 + (k + 2 * i) % 29);
    o.level[2] = static_cast<uint8_t>(60 + (k * 3 + i) % 39);
    o.level[3] = 0;
    o.break_point = static_cast<uint8_t>((k * 11 + i * 7) % 100);
    o.left_depth = static_cast<uint8_t>((k * 13 + i) % 100);
    o.right_depth = static_cast<uint8_t>((k * 17 + i) % 100);
    o.left_curve = static_cast<uint8_t>((k + i) & 3);
    o.right_curve = static_cast<uint8_t>((k + 2 * i) & 3);
    o.rate_scaling = static_cast<uint8_t>((k + i) & 7);
    o.amp_mod_sensitivity = static_cast<uint8_t>(i & 3);
    o.velocity_sensitivity = static_cast<uint8_t>((k + i) % 8);
    o.level_out = static_cast<uint8_t>(75 + (k * 5 + i * 3) % 25);
    // Operator 0 switches to mode 1 only when k % 9 == 4, which means k = 4, 13, 22 and 31.
    o.mode = (k % 9 == 4 && i == 0) ? 1 : 0;
    o.coarse = static_cast<uint8_t>((k + i) % 8);
    o.fine = static_cast<uint8_t>((k * i) % 20);
    o.detune = static_cast<uint8_t>((k + i) % 15);
  }
  for (int j = 0; j < 4; ++j) {
    p.pitch_envelope_rate[j] = static_cast<uint8_t>(50 + (k + j) % 50);
    p.pitch_envelope_level[j] = static_cast<uint8_t>(j == 3 ? 50 : 45 + (k + j) % 11);
  }
  p.feedback = static_cast<uint8_t>(k & 7);
  p.reset_phase = static_cast<uint8_t>(k & 1);
  p.modulations.rate = static_cast<uint8_t>((k * 9) % 100);
  p.modulations.delay = static_cast<uint8_t>((k * 5) % 100);
  p.modulations.pitch_mod_depth = static_cast<uint8_t>((k * 3) % 20);
  p.modulations.amp_mod_depth = static_cast<uint8_t>((k * 7) % 100);
  p.modulations.reset = static_cast<uint8_t>(k & 1);
  p.modulations.waveform = static_cast<uint8_t>(k % 6);
  p.modulations.pitch_mod_sensitivity = static_cast<uint8_t>(k & 7);
  return p;
}

template <typename MakePatch>
std::vector<uint8_t> MakeBank(MakePatch make) {
  std::vector<uint8_t> bank(osc::fm::kBankSize);
  for (int k = 0; k < osc::fm::kPatchesPerBank; ++k) {
    Pack(make(k), bank.data() + osc::fm::kPackedVoiceSize * k);
  }
  return bank;
}

inline std::vector<uint8_t> RichBank() { return MakeBank(RichPatch); }

inline std::vector<uint8_t> SineBank() {
  return MakeBank([](int) { return SinePatch(); });
}

// Same patches, every one of them wired by one algorithm.
inline std::vector<uint8_t> RichBankOfAlgorithm(int algorithm) {
  // Feedback is forced to 7, the largest value its three bits hold.
  return MakeBank([algorithm](int k) {
    Patch p = RichPatch(k);
    p.algorithm = static_cast<uint8_t>(algorithm);
    p.feedback = 7;
    return p;
  });
}

inline std::vector<uint8_t> FilledBank(uint8_t byte) {
  return std::vector<uint8_t>(osc::fm::kBankSize, byte);
}

inline std::vector<uint8_t> RandomBank(uint32_t seed) {
  std::vector<uint8_t> bank(osc::fm::kBankSize);
  for (auto& b : bank) {
    // A linear congruential step; bits 16 to 23 of the state become the byte, so one seed always
    // yields the same bank.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bank;
}

}  // namespace sixoptest
