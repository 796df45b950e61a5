#pragma once

// The golden renders: which sounds are pinned. Every row plays the same
// phrase (below) through the whole processor at every rate and block size of
// the matrix; a row chooses the engine and may add parameter settings and
// MIDI events of its own (effects, LFOs, MPE expression, the arpeggiator).
//
// Adding a row adds cases without a recorded fingerprint: the golden test
// fails until tools/regen_goldens.sh records them.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace golden {

// A parameter set to a plain value (in the parameter's own units, e.g. dB,
// seconds, a choice index) through the parameter tree, as a host does.
struct Setting {
  const char* id;
  float plain;
};

// Something that happens at a time in the phrase: a MIDI message (up to
// three bytes, channel included in the status byte) at its exact sample, or
// a parameter change, applied before the host block that holds that sample.
struct Event {
  double seconds = 0.0;
  int numBytes = 0;
  uint8_t bytes[3] = {};
  const char* id = nullptr;
  float plain = 0.0f;
};

inline Event midi(double seconds, uint8_t status, uint8_t data1, uint8_t data2) {
  Event e;
  e.seconds = seconds;
  e.numBytes = (status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0 ? 2 : 3;
  e.bytes[0] = status;
  e.bytes[1] = data1;
  e.bytes[2] = data2;
  return e;
}
inline Event noteOn(double seconds, int note, int velocity, int channel = 1) {
  return midi(seconds, static_cast<uint8_t>(0x90 | (channel - 1)), static_cast<uint8_t>(note),
              static_cast<uint8_t>(velocity));
}
inline Event noteOff(double seconds, int note, int channel = 1) {
  return midi(seconds, static_cast<uint8_t>(0x80 | (channel - 1)), static_cast<uint8_t>(note), 64);
}
inline Event change(double seconds, const char* id, float plain) {
  Event e;
  e.seconds = seconds;
  e.id = id;
  e.plain = plain;
  return e;
}

struct Row {
  std::string name;  // letters, digits and '_': part of the case names
  int userEngine;    // "Osc Engine" choice
  std::vector<Setting> settings = {};  // after the phrase's own, before preparing
  std::vector<Event> events = {};      // on top of the phrase's own
};

// Seed of the arpeggiator's random mode in every render.
constexpr uint32_t kArpeggiatorSeed = 20240611u;

// Two MPE notes on channels 2 and 3 over the phrase, each moving its own
// pitch bend, pressure and controller 74.
inline std::vector<Event> mpeEvents() {
  std::vector<Event> e = {noteOn(0.05, 64, 100, 2), noteOn(0.40, 71, 90, 3), noteOff(1.30, 64, 2),
                          noteOff(1.60, 71, 3)};
  constexpr int kSteps = 40;
  for (int k = 0; k <= kSteps; ++k) {
    const double u = static_cast<double>(k) / kSteps;
    const double t = 0.06 + 1.2 * u;
    const int bend = static_cast<int>(8192 + 8191 * std::sin(6.0 * u));
    e.push_back(midi(t, 0xe1, static_cast<uint8_t>(bend & 0x7f), static_cast<uint8_t>(bend >> 7)));
    e.push_back(midi(t, 0xd1, static_cast<uint8_t>(127 * u), 0));
    e.push_back(midi(t + 0.01, 0xb2, 74, static_cast<uint8_t>(127 * (1.0 - u))));
    e.push_back(midi(t + 0.02, 0xd2, static_cast<uint8_t>(64 + 63 * std::sin(9.0 * u)), 0));
  }
  return e;
}

inline const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"virtual_analog", 0},
      {"waveshaping", 1},
      {"two_op_fm", 2},
      {"granular_formant", 3},
      {"additive", 4},
      {"wavetable", 5},
      {"chords", 6},
      {"speech", 7},
      {"granular_cloud", 8},
      {"filtered_noise", 9},
      {"particle_noise", 10},
      {"string_model", 11},
      {"modal_resonator", 12},
      {"bass_drum", 13},
      {"snare_drum", 14},
      {"hi_hat", 15},
      {"va_vcf", 16},
      {"phase_distortion", 17},
      {"six_op_1", 18},
      {"six_op_2", 19},
      {"six_op_3", 20},
      {"wave_terrain", 21},
      {"string_machine", 22},
      {"chiptune", 23},
      // The voice filter and the output stage, each alone, then all at once.
      // Changes in the phrase move the filter through its crossfade, switch
      // the distortion model (its fade), glide the delay time and ramp the gain.
      {"filter_sweep", 0, {{"Filter Freq", 0.2f}, {"Filter Reso", 4.0f}},
       {change(0.5, "Filter Freq", 0.8f), change(1.0, "Filter Freq", 0.47f)}},
      {"distortion", 0, {{"Dist Mix", 0.7f}, {"Dist Model", 0.0f}, {"Dist Strenght", 0.6f}},
       {change(0.6, "Dist Model", 3.0f), change(1.2, "Dist Model", 4.0f)}},
      {"chorus", 2, {{"FX Modulation Mix", 0.5f}, {"Chorus Depth", 0.6f}, {"Chorus Feedback", 0.4f}}},
      {"phaser", 2,
       {{"FX Modulation Select", 1.0f}, {"FX Modulation Mix", 0.6f}, {"Phaser Rate", 2.0f},
        {"Phaser Depth", 0.8f}, {"Phaser Frequency", 800.0f}, {"Phaser Feedback", 0.6f}}},
      {"delay_synced", 4,
       {{"Delay Mix", 0.5f}, {"Delay SyncedTime", 3.0f}, {"Delay Feedback", 0.6f}, {"Delay Spread", 0.8f}}},
      {"delay_free", 4,
       {{"Delay Mix", 0.4f}, {"Delay Synced", 0.0f}, {"Delay Time", 130.0f}, {"Delay Spread", 0.3f}},
       {change(1.0, "Delay Time", 300.0f)}},
      {"reverb", 17, {{"Reverb Mix", 0.5f}, {"Reverb Time", 0.9f}, {"Reverb Damping", 0.4f},
                      {"Reverb Diffusion", 0.7f}}},
      {"output_gain", 16, {{"Limiter On", 0.0f}, {"Global Gain", 6.0f}},
       {change(0.8, "Global Gain", -12.0f), change(1.3, "Global Gain", 0.0f)}},
      {"limiter_hot", 16, {{"Global Gain", 6.0f}}},
      {"whole_chain", 16,
       {{"Filter Freq", 0.3f}, {"Dist Mix", 0.4f}, {"Dist Model", 2.0f}, {"FX Modulation Mix", 0.4f},
        {"Delay Mix", 0.3f}, {"Reverb Mix", 0.3f}, {"Global Gain", 3.0f}},
       {change(1.1, "FX Modulation Select", 1.0f)}},
      // Four LFOs on all six destinations: every shape, free and synced,
      // one-shot, free-running and fading in, with a phase change on the way.
      {"lfos", 0,
       {{"LFO 2 Enabled", 1.0f}, {"LFO 3 Enabled", 1.0f}, {"LFO 4 Enabled", 1.0f},
        {"LFO 1 Type", 0.5f}, {"LFO 1 Frequency", 3.0f},
        {"LFO 2 Type", 5.0f}, {"LFO 2 Sync", 1.0f}, {"LFO 2 Sync Fraction", 15.0f},
        {"LFO 3 Type", 1.0f}, {"LFO 3 Frequency", 0.7f}, {"LFO 3 Retrigger", 1.0f}, {"LFO 3 Phase", 0.25f},
        {"LFO 4 Type", 4.0f}, {"LFO 4 Frequency", 6.0f}, {"LFO 4 Retrigger", 2.0f}, {"LFO 4 Fade In", 0.5f},
        {"LFO Freq Amount", 0.5f}, {"LFO Timbre Amount", 0.3f}, {"LFO Morph Amount", 0.3f},
        {"LFO Harmonics Amount", 0.2f}, {"LFO Cutoff Amount", 0.5f}, {"LFO Pan Amount", 0.6f},
        {"LFO Morph X Pos", 0.9f}, {"LFO Pan Y Pos", 0.1f}},
       {change(0.8, "LFO 1 Phase", 0.5f), change(1.1, "LFO 2 Sync Fraction", 12.0f)}},
      // MPE: the phrase on channel 1 and two notes of their own on channels 2
      // and 3, each with its own bend, pressure and timbre.
      {"mpe", 2,
       {{"MPE Keys", 1.0f}, {"MPE pitchBendToFrequency", 2.0f}, {"MPE pressureToTimbre", 0.4f},
        {"MPE timbreCC74ToMorph", 0.5f}, {"MPE pressureToGain", 0.5f}, {"MPE timbreCC74ToHarmo", 0.2f},
        {"MPE pitchBendToLfo1Speed", 0.5f}, {"MPE pressureToFilter", 0.6f}, {"LFO Freq Amount", 0.3f}},
       mpeEvents()},
      // The arpeggiator: random notes (from a fixed seed) over two octaves
      // with rests, and up/down in mono mode.
      {"arp_random", 16,
       {{"Arpeggiator", 1.0f}, {"Arp Mode", 5.0f}, {"Arp Octave", 1.0f}, {"Arp Skip", 2.0f}, {"Arp Rate", 0.0f}}},
      {"arp_updown_mono", 1,
       {{"Arpeggiator", 1.0f}, {"Arp Mode", 2.0f}, {"Arp Octave", 2.0f}, {"Arp Rate", 1.0f},
        {"Global Polyphony", 0.0f}},
       {change(1.0, "Arp Mode", 6.0f)}},
  };
  return table;
}

// Every row is rendered at each rate with each host block size: one block
// size a multiple of the 12-sample internal block (written directly), one
// not (written 12 samples late).
constexpr double kRates[] = {44100.0, 48000.0};
constexpr int kBlockSizes[] = {96, 512};

constexpr double kPhraseSeconds = 2.2;

// Settings every row starts from: a release long enough to hear.
inline std::vector<Setting> phraseSettings() {
  return {{"Osc Release", 0.4f}};
}

// Four notes at different velocities, a second strike of a sounding note, a
// one-second sweep of harmonics, timbre and morph, then every note released
// and the tails rendered.
inline std::vector<Event> phraseEvents() {
  std::vector<Event> e = {
      noteOn(0.000, 48, 100), noteOn(0.020, 55, 70), noteOn(0.150, 60, 127), noteOn(0.300, 67, 40),
      noteOff(0.700, 55),     noteOn(0.900, 60, 90), noteOn(1.000, 72, 110),
      noteOff(1.400, 48),     noteOff(1.400, 60),    noteOff(1.450, 67),      noteOff(1.500, 72),
  };
  constexpr int kSteps = 50;
  for (int k = 0; k <= kSteps; ++k) {
    const double u = static_cast<double>(k) / kSteps;
    const double t = 0.2 + 1.0 * u;
    // Quantised to the parameters' 0.001 steps so every build lands on the
    // same values.
    auto q = [](double x) { return static_cast<float>(static_cast<int>(x * 1000.0 + 0.5)) / 1000.0f; };
    e.push_back(change(t, "Osc Harmonics", q(0.1 + 0.8 * u)));
    e.push_back(change(t, "Osc Timbre", q(0.9 - 0.8 * u)));
    e.push_back(change(t, "Osc Morph", q(u < 0.5 ? 2.0 * u : 2.0 - 2.0 * u)));
  }
  return e;
}

struct Case {
  std::string name;  // row_rate_bBlock, e.g. additive_48000_b512
  const Row* row;
  double sampleRate;
  int blockSize;
};

inline std::vector<Case> cases() {
  std::vector<Case> all;
  for (const auto& row : rows())
    for (double rate : kRates)
      for (int block : kBlockSizes)
        all.push_back({row.name + "_" + std::to_string(static_cast<int>(rate)) + "_b" + std::to_string(block),
                       &row, rate, block});
  return all;
}

}  // namespace golden
