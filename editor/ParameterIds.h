/*
 * Maps each parameter name to the ID string held in the fixed parameter table, once and at compile
 * time. Each constant is inline constexpr, so of() runs during compilation and the result is a
 * plain pointer into the table. Being a constant expression, that pointer can only refer to
 * storage of static duration, so it stays valid for the whole program. The constant names drop the
 * spaces of the names they look up, as KeybPitchBendRangeUp does for "Keyb PitchBend Range Up".
 */
#pragma once

// The parameter IDs the editor and its panels use, taken from the parameter
// table: an ID that names no parameter does not compile.

#include <string_view>

#include "processor/ParameterTable.h"

namespace pid {

// Looks a name up with rowOf and returns that row's id field instead of the argument, so callers
// hold the table's own string. The string_view need not outlive the call, because only the row
// number is taken from it.
constexpr const char* of(std::string_view id) {
  return quorvex::params::kFixedParameters[quorvex::params::rowOf(id)].id;
}

// Each constant is inline, so it is one object shared by every file that includes this header.
inline constexpr const char* ReverbMix = of("Reverb Mix");
inline constexpr const char* LimiterOn = of("Limiter On");
inline constexpr const char* KeybPitchBendRangeUp = of("Keyb PitchBend Range Up");
inline constexpr const char* KeybPitchBendRangeDown = of("Keyb PitchBend Range Down");
// Looks up the bend amount itself, beside its two range rows just above.
inline constexpr const char* KeybPitchBend = of("Keyb PitchBend");
inline constexpr const char* GlobalGain = of("Global Gain");
inline constexpr const char* FXModulationMix = of("FX Modulation Mix");
inline constexpr const char* DistMix = of("Dist Mix");
inline constexpr const char* DelayMix = of("Delay Mix");
inline constexpr const char* ArpMode = of("Arp Mode");
inline constexpr const char* ArpOctave = of("Arp Octave");
inline constexpr const char* ArpRate = of("Arp Rate");
inline constexpr const char* ArpSkip = of("Arp Skip");
inline constexpr const char* Arpeggiator = of("Arpeggiator");
inline constexpr const char* AutomationPhaseFeedback = of("Automation Phase Feedback");
inline constexpr const char* ChorusDepth = of("Chorus Depth");
inline constexpr const char* ChorusFeedback = of("Chorus Feedback");
inline constexpr const char* ChorusRate = of("Chorus Rate");
inline constexpr const char* DelayFeedback = of("Delay Feedback");
inline constexpr const char* DelaySpread = of("Delay Spread");
// DelaySynced and DelaySyncedTime look up two separate names; the second has no space before Time.
inline constexpr const char* DelaySynced = of("Delay Synced");
inline constexpr const char* DelaySyncedTime = of("Delay SyncedTime");
inline constexpr const char* DelayTime = of("Delay Time");
inline constexpr const char* DistInput = of("Dist Input");
inline constexpr const char* DistModel = of("Dist Model");
inline constexpr const char* DistStrenght = of("Dist Strenght");
inline constexpr const char* FXModulationSelect = of("FX Modulation Select");
inline constexpr const char* FXSelection = of("FX Selection");
inline constexpr const char* FilterFreq = of("Filter Freq");
inline constexpr const char* FilterOn = of("Filter On");
inline constexpr const char* FilterReso = of("Filter Reso");
inline constexpr const char* GlobalAutomActive = of("Global Autom Active");
inline constexpr const char* GlobalAutomationLen = of("Global Automation Len");
inline constexpr const char* GlobalAnimationsLevel = of("Global Animations Level");
inline constexpr const char* GlobalStandaloneBPM = of("Global Standalone BPM");
inline constexpr const char* KeybModWheel = of("Keyb ModWheel");
inline constexpr const char* KeybNoteHold = of("Keyb Note Hold");
// Each of the four LFOs has a Frequency and a Type constant, and the number follows a space in the
// looked-up name.
inline constexpr const char* LFO1Frequency = of("LFO 1 Frequency");
inline constexpr const char* LFO1Type = of("LFO 1 Type");
inline constexpr const char* LFO2Frequency = of("LFO 2 Frequency");
inline constexpr const char* LFO2Type = of("LFO 2 Type");
inline constexpr const char* LFO3Frequency = of("LFO 3 Frequency");
inline constexpr const char* LFO3Type = of("LFO 3 Type");
inline constexpr const char* LFO4Frequency = of("LFO 4 Frequency");
inline constexpr const char* LFO4Type = of("LFO 4 Type");
inline constexpr const char* MPEKeys = of("MPE Keys");
inline constexpr const char* OscAttack = of("Osc Attack");
inline constexpr const char* OscDecay = of("Osc Decay");
inline constexpr const char* OscEngine = of("Osc Engine");
inline constexpr const char* OscFrequency = of("Osc Frequency");
inline constexpr const char* OscHarmonics = of("Osc Harmonics");
inline constexpr const char* OscLPGColor = of("Osc LPG Color");
inline constexpr const char* OscLPGDecay = of("Osc LPG Decay");
inline constexpr const char* OscMorph = of("Osc Morph");
inline constexpr const char* OscOutput = of("Osc Output");
inline constexpr const char* OscRelease = of("Osc Release");
inline constexpr const char* OscSustain = of("Osc Sustain");
inline constexpr const char* OscTimbre = of("Osc Timbre");
inline constexpr const char* OscUseOctaves = of("Osc UseOctaves");
inline constexpr const char* OscRampTime = of("Osc Ramp Time");
inline constexpr const char* OscVelModAmount = of("Osc Vel Mod Amount");
inline constexpr const char* OscVelVolAmount = of("Osc Vel Vol Amount");
inline constexpr const char* PhaserDepth = of("Phaser Depth");
inline constexpr const char* PhaserFeedback = of("Phaser Feedback");
inline constexpr const char* PhaserRate = of("Phaser Rate");
inline constexpr const char* ReverbDamping = of("Reverb Damping");
inline constexpr const char* ReverbDiffusion = of("Reverb Diffusion");
inline constexpr const char* ReverbTime = of("Reverb Time");

}  // namespace pid
