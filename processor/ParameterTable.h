/*
 * Defines every fixed parameter as one constexpr row and derives everything else from the rows at
 * compile time. Row builders (Float, Choice, Bool, Int, LfoShape) fill in the host-facing fields.
 * Chained modifiers each copy the row and set one more field: label, host automation, twin,
 * dispatch target or list position. From the rows the file computes the parameterNames order, each
 * twin's host index, the twin count and named row constants. static_asserts reject a table with
 * duplicate or unstorable IDs, gaps in list positions, or a choice default outside its choices.
 */
#pragma once

// Every fixed parameter of the instrument, written once: what the host sees
// (ID, display name, kind, range, default, label, whether it may automate it),
// whether the parameter gets an "Aut-" automation twin, where a change of it
// is dispatched, and its place in `parameterNames`. The layout, the ID lists,
// the cached values, the twins and the dispatch are all derived from this
// table. Rows are in host order, which is also the order of the automation
// lanes; the twins follow the 147 rows, in `parameterNames` order.
//
// The IDs are stored in hosts' projects and presets: never change one.

#include <array>
#include <cstdint>
#include <string_view>

#include "EngineSlots.h"
#include "VoiceParamId.h"

namespace quorvex::params {

// Picks the JUCE class makeParameter builds: Float, Choice, Bool and Int map to their JUCE types,
// and LfoShape to a float with the shared shape range and shape-name texts.
enum class Kind : uint8_t {
  Float,
  Choice,
  Bool,
  Int,
  LfoShape,  // a float sharing the LFO shape range and its shape-name texts
};

// Where a change is dispatched (PluginProcessor::dispatchParameter). To send a
// parameter somewhere new: add a name here, put it in the parameter's row
// with .to(), and add its case to the switch in dispatchParameter; the
// compiler then points at any switch that misses it. The argument a row
// passes is noted where a target takes one.
enum class Target : uint8_t {
  // The default for any row that never calls .to().
  None,
  PlayModes,  // "Global Polyphony", "Arpeggiator" and "Arp Mode" are re-checked together
  MpeKeys,
  ArpRate,
  ArpOctave,
  ArpSkip,
  // In the table only "Global Automation Len" uses this target.
  AutomationLength,
  // Used by "Global Autom Active".
  AutomationActive,
  // Used by "Keyb ModWheel".
  AutomationDepth,
  Engine,  // the voices' engine, then the user data of an engine that takes it
  Voice,   // argument: the tevra::VoiceParamId
  VelocityVolume,
  VelocityLpg,
  NoteHold,
  PitchBend,
  PitchBendRangeUp,
  PitchBendRangeDown,
  OutputGain,
  LimiterOn,
  // Example: "MPE pressureToMorph" passes 11 = 1 * 8 + 3, meaning source 1 (pressure) and
  // destination 3 (morph). Bend rows use 0..7, pressure rows 8..15 and CC74 rows 16..23.
  MpeRouting,  // argument: source * 8 + destination
  LfoFrequency,  // these seven: argument is the LFO, 0..3
  LfoShape,
  LfoRetrigger,
  LfoSync,
  LfoSyncFraction,
  LfoPhase,
  LfoFadeIn,
  LfoAmount,  // argument: the XY destination, 0..5 (Freq, Timbre, Morph, Harmonics, Cutoff, Pan)
  FilterOn,
  FilterCutoff,
  FilterResonance,
  DistInput,
  DistMix,
  DistStrength,
  DistModel,
  ModulationSelect,
  ModulationMix,
  ChorusRate,
  ChorusDepth,
  ChorusFeedback,
  PhaserRate,
  PhaserDepth,
  PhaserFrequency,
  PhaserFeedback,
  // Example: "Delay SyncedTime" passes DelaySetting::Division, which is 4.
  Delay,  // argument: which of the six delay settings (DelaySetting); the delay takes all six
  ReverbTime,
  ReverbDamping,
  ReverbMix,
  ReverbDiffusion,
};

// The six settings the delay takes together, in the order of its setter.
struct DelaySetting {
  // Time is 0 through Synced 5, and kCount is 6, so the Delay rows pass arguments 0..5.
  enum : int { Time, Feedback, Spread, Mix, Division, Synced, kCount };
};

// Points at a static array of texts together with its length; rows that are not choices keep
// {nullptr, 0}.
struct Choices {
  const char* const* items = nullptr;
  int count = 0;
};

struct Parameter {
  // Stored in hosts' documents. The checks below require each ID to be distinct, non-empty, free
  // of '_' and not to start with "Aut-".
  const char* id;
  const char* name;
  Kind kind;
  // Only Float rows pass skew to their range. Choice rows get 0..count - 1, Bool rows 0..1 and Int
  // rows their bounds, all set by the builders.
  float start, end, step, skew;  // Float, Int and LfoShape; a choice spans 0..count - 1
  float defaultValue;            // plain value; a choice's index, 0 or 1 for a bool
  Choices choices;
  const char* label = "";
  // Read by makeParameter only for Float rows.
  bool hostAutomatable = true;
  // A row with this set gets a hidden "Aut-" float parameter placed after all 147 rows; 76 rows
  // set it.
  bool hasTwin = false;
  Target target = Target::None;
  // int8_t holds -128..127; the MPE rows pass up to 23.
  int8_t arg = 0;
  // A row left at -1, or two rows sharing a position, leaves a slot in kRowsInListOrder empty,
  // because 147 rows fill 147 slots; listPositionsAreAPermutation then fails.
  int16_t listPosition = -1;  // index in parameterNames

  // Each modifier returns an edited copy, so a row is one chained constexpr expression and no row
  // is changed after it is built.
  constexpr Parameter withLabel(const char* text) const { auto p = *this; p.label = text; return p; }
  constexpr Parameter noHostAutomation() const { auto p = *this; p.hostAutomatable = false; return p; }
  constexpr Parameter twin() const { auto p = *this; p.hasTwin = true; return p; }
  // The argument is narrowed to int8_t.
  constexpr Parameter to(Target t, int argument = 0) const {
    auto p = *this;
    p.target = t;
    p.arg = static_cast<int8_t>(argument);
    return p;
  }
  // Overload for voice rows: the VoiceParamId's integer value becomes arg.
  constexpr Parameter to(Target t, tevra::VoiceParamId voiceParameter) const {
    return to(t, static_cast<int>(voiceParameter));
  }
  constexpr Parameter listAt(int position) const {
    auto p = *this;
    p.listPosition = static_cast<int16_t>(position);
    return p;
  }
};

// ---- choice texts ----

// "Osc Engine" choices: the engines in user-facing order, named as in the slot table.
inline constexpr std::array<const char*, osc::kNumEngineSlots> kEngineNames = [] {
  // Slot u in user order is mapped to its internal slot, so the choice index is the user-facing
  // position and the text is that slot's name.
  std::array<const char*, osc::kNumEngineSlots> names{};
  for (int u = 0; u < osc::kNumEngineSlots; ++u)
    names[static_cast<size_t>(u)] = osc::kEngineSlots[osc::UserToInternal(u)].name;
  return names;
}();

// "Osc UseOctaves" defaults to index 1, "Octave".
inline constexpr const char* kOctaveModes[] = {"Free", "Octave"};
// "Global Polyphony" defaults to index 1, "Poly".
inline constexpr const char* kPolyphonyModes[] = {"Mono", "Poly"};
// "Osc Output" defaults to index 0, "A".
inline constexpr const char* kOutputs[] = {"A", "B", "A+B", "A/B"};
// "Arp Rate" defaults to index 1, "1/16".
inline constexpr const char* kArpRates[] = {"1/32", "1/16", "1/8", "1/4"};
// Seven modes; "Arp Mode" defaults to index 0, "up".
inline constexpr const char* kArpModes[] = {"up",     "down",   "up/down+", "up/down-",
                                            "played", "random", "chord"};
// Six pages; "FX Selection" defaults to index 0, "Filter".
inline constexpr const char* kFxPages[] = {"Filter", "Distort", "Modulate", "Delay", "Reverb", "LFO"};
// "Dist Model" defaults to index 1, "Pow".
inline constexpr const char* kDistortionModels[] = {"Tanh", "Pow", "Dwsp", "BitCrsh", "Sine"};
// Both texts are "Mode": only the index carries meaning.
inline constexpr const char* kModulationModes[] = {"Mode", "Mode"};
// Shortest first: 1/16 is a quarter beat and 1/2d is three beats. DelaySyncStateMigration maps
// indices from older documents onto this order.
inline constexpr const char* kDelayDivisions[] = {"1/16", "1/8t", "1/16d", "1/8", "1/4t", "1/8d",
                                                  "1/4",  "1/2t", "1/4d",  "1/2", "1/1t", "1/2d"};
// Index 1 turns the LFO on and names it. Only LFO 1 defaults to on (index 1); LFOs 2..4 default to
// "Off".
inline constexpr const char* kLfo1Enabled[] = {"Off", "LFO 1"};
inline constexpr const char* kLfo2Enabled[] = {"Off", "LFO 2"};
inline constexpr const char* kLfo3Enabled[] = {"Off", "LFO 3"};
inline constexpr const char* kLfo4Enabled[] = {"Off", "LFO 4"};
// Each "LFO n Retrigger" defaults to index 0, "ReTrig".
inline constexpr const char* kLfoRetriggerModes[] = {"ReTrig", "1Shot", "Free"};
// The index is the sync-fraction index the LFOs turn into a rate.
inline constexpr const char* kLfoSyncFractions[] = {"8",   "4",    "2",    "2/1t", "1/1",   "1/2d",
                                                    "1/2", "1/4d", "1/2t", "1/4",  "1/8d",  "1/4t",
                                                    "1/8", "1/16d", "1/8t", "1/16", "1/32", "1/64"};
// Three choices for 1, 2 and 4 bars; the default index 1 means 2 bars.
inline constexpr const char* kAutomationLengths[] = {"1", "2", "4"};
// "Global Animations Level" defaults to index 1, "Input".
inline constexpr const char* kAnimationLevels[] = {"Off", "Input", "Autom"};

// The range every "LFO n Type" parameter shares; the integer part is the shape.
inline constexpr float kLfoShapeStart = 0.5f;
inline constexpr float kLfoShapeEnd = 5.5f;
// Fine step, so that a twin or lane can glide across the range while the truncated shape stays
// put.
inline constexpr float kLfoShapeStep = 0.01f;

// ---- row builders ----

constexpr Parameter Float(const char* id, const char* name, float start, float end, float step,
                          float defaultValue, float skew = 1.0f) {
  // The argument order differs from Parameter's: here defaultValue comes before skew. A Float
  // given no skew is linear (1).
  return {id, name, Kind::Float, start, end, step, skew, defaultValue, {}};
}
// N comes from the array type, so a choice's count cannot drift from its texts: kArpRates has 4
// texts, giving a range of 0..3 with step 1.
template <size_t N>
constexpr Parameter Choice(const char* id, const char* name, const char* const (&items)[N],
                           int defaultIndex) {
  return {id, name, Kind::Choice, 0.0f, float(N - 1), 1.0f, 1.0f, float(defaultIndex),
          {items, static_cast<int>(N)}};
}
// Same as the overload above, for std::array texts such as kEngineNames.
template <size_t N>
constexpr Parameter Choice(const char* id, const char* name, const std::array<const char*, N>& items,
                           int defaultIndex) {
  return {id, name, Kind::Choice, 0.0f, float(N - 1), 1.0f, 1.0f, float(defaultIndex),
          {items.data(), static_cast<int>(N)}};
}
// A true default is stored as 1 and a false one as 0; the range is 0..1.
constexpr Parameter Bool(const char* id, const char* name, bool defaultValue) {
  return {id, name, Kind::Bool, 0.0f, 1.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f, {}};
}
// Bounds and default are stored as floats and cast back by makeParameter; "Keyb PitchBend"'s
// -8192..8192 is exact in float.
constexpr Parameter Int(const char* id, const char* name, int lo, int hi, int defaultValue) {
  return {id, name, Kind::Int, float(lo), float(hi), 1.0f, 1.0f, float(defaultValue), {}};
}
// Every shape row gets the shared range and the ":1" label, the same label lfo_type_attributes
// uses.
constexpr Parameter LfoShape(const char* id, const char* name, float defaultValue) {
  return Parameter{id, name, Kind::LfoShape, kLfoShapeStart, kLfoShapeEnd, kLfoShapeStep, 1.0f,
                   defaultValue, {}}
      .withLabel(":1");
}

// ---- the table ----

namespace table {
using T = Target;
using V = tevra::VoiceParamId;

// Each row: what the host sees, then twin, dispatch and place in parameterNames.
inline constexpr Parameter kRows[] = {
    Float("Global Gain", "Gain", -60.0f, 6.0f, 0.1f, 0.0f)
        .withLabel("dB").twin().to(T::OutputGain).listAt(3),
    Choice("Osc Engine", "Engine", kEngineNames, 0)
        .twin().to(T::Engine).listAt(0),
    Float("Osc Ramp Time", "Ramp Time", 0.0f, 1.0f, 0.001f, 0.1f)
        .noHostAutomation().to(T::Voice, V::RampTime).listAt(4),
    Float("Osc Frequency", "OSC Frequency", -48.0f, 48.0f, 0.01f, 0.0f)
        .twin().to(T::Voice, V::Frequency).listAt(15),
    Choice("Osc UseOctaves", "OSC Octave", kOctaveModes, 1)
        .twin().listAt(19),
    Float("Osc Harmonics", "OSC Harmonics", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::Voice, V::Harmonics).listAt(16),
    Float("Osc Timbre", "OSC Timbre", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::Voice, V::Timbre).listAt(17),
    Float("Osc Morph", "OSC Morph", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::Voice, V::Morph).listAt(18),
    Choice("Global Polyphony", "OSC Poly", kPolyphonyModes, 1)
        .twin().to(T::PlayModes).listAt(2),
    Choice("Osc Output", "Output", kOutputs, 0)
        .to(T::Voice, V::Output).listAt(1),
    Float("Osc LPG Decay", "LPG Decay", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::Voice, V::LpgDecay).listAt(24),
    Float("Osc Timbre Mod", "LPG Timbre", -1.0f, 1.0f, 0.001f, 0.0f)
        .twin().to(T::Voice, V::TimbreMod).listAt(20),
    Float("Osc Fm Mod", "LPG FM", -1.0f, 1.0f, 0.001f, 0.0f)
        .twin().to(T::Voice, V::FmMod).listAt(21),
    Float("Osc Morph Mod", "LPG Morph", -1.0f, 1.0f, 0.001f, 0.0f)
        .twin().to(T::Voice, V::MorphMod).listAt(22),
    Float("Osc LPG Color", "LPG Color", 0.0f, 1.0f, 0.001f, 0.8f)
        .twin().to(T::Voice, V::LpgColor).listAt(23),
    Float("Osc Attack", "ADSR Attack", 0.005f, 3.0f, 0.001f, 0.01f, 0.5f)
        .twin().to(T::Voice, V::Attack).listAt(27),
    Float("Osc Decay", "ADSR Decay", 0.01f, 3.0f, 0.001f, 0.3f, 0.5f)
        .twin().to(T::Voice, V::Decay).listAt(28),
    Float("Osc Sustain", "ADSR Sustain", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::Voice, V::Sustain).listAt(29),
    Float("Osc Release", "ADSR Release", 0.0f, 7.0f, 0.001f, 0.1f, 0.5f)
        .twin().to(T::Voice, V::Release).listAt(30),
    Float("Osc Vel Mod Amount", "Velo LPG Mod", 0.0f, 1.0f, 0.001f, 0.0f)
        .noHostAutomation().to(T::VelocityLpg).listAt(25),
    Float("Osc Vel Vol Amount", "Velo Volume", 0.0f, 1.0f, 0.001f, 0.8f)
        .noHostAutomation().to(T::VelocityVolume).listAt(26),
    Int("Keyb PitchBend Range Up", "PBend Up", 0, 12, 2)
        .to(T::PitchBendRangeUp).listAt(31),
    Int("Keyb PitchBend Range Down", "PBend Down", 0, 12, 2)
        .to(T::PitchBendRangeDown).listAt(32),
    Int("Keyb PitchBend", "Pitch Bend", -8192, 8192, 0)
        .to(T::PitchBend).listAt(33),
    Float("Keyb ModWheel", "Mod Wheel", 0.0f, 1.0f, 0.001f, 0.0f)
        .to(T::AutomationDepth).listAt(34),
    Bool("Keyb Note Hold", "Note Hold", false)
        .twin().to(T::NoteHold).listAt(35),
    Bool("Arpeggiator", "Arp On", false)
        .twin().to(T::PlayModes).listAt(10),
    Choice("Arp Rate", "Arp Rate", kArpRates, 1)
        .twin().to(T::ArpRate).listAt(11),
    Choice("Arp Mode", "Arp Mode", kArpModes, 0)
        .twin().to(T::PlayModes).listAt(12),
    Int("Arp Octave", "Arp Octave", 0, 8, 0)
        .twin().to(T::ArpOctave).listAt(13),
    Int("Arp Skip", "Arp Skip", 0, 8, 0)
        .twin().to(T::ArpSkip).listAt(14),
    Choice("FX Selection", "FX Selection", kFxPages, 0)
        .listAt(36),
    Choice("Dist Model", "Dist Model", kDistortionModels, 1)
        .twin().to(T::DistModel).listAt(40),
    Float("Dist Input", "Dist Input Gain", 1.0f, 4.0f, 0.001f, 2.0f)
        .twin().to(T::DistInput).listAt(41),
    Float("Dist Strenght", "Dist Strength", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::DistStrength).listAt(42),
    Float("Dist Mix", "Dist Mix", 0.0f, 1.0f, 0.001f, 0.0f)
        .twin().to(T::DistMix).listAt(43),
    Bool("Filter On", "Filter On", true)
        .twin().to(T::FilterOn).listAt(37),
    Float("Filter Freq", "Filter Frequency", 0.0f, 1.0f, 0.001f, 0.5f)
        .twin().to(T::FilterCutoff).listAt(38),
    Float("Filter Reso", "Filter Resonance", 1.0f, 5.0f, 0.01f, 3.0f)
        .twin().to(T::FilterResonance).listAt(39),
    Choice("FX Modulation Select", "FX Modulation Select", kModulationModes, 0)
        .twin().to(T::ModulationSelect).listAt(44),
    Float("FX Modulation Mix", "Modulation Mix", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::ModulationMix).listAt(45),
    Float("Chorus Rate", "Chorus Rate", 0.1f, 5.0f, 0.01f, 1.0f, 0.5f)
        .twin().to(T::ChorusRate).listAt(46),
    Float("Chorus Depth", "Chorus Depth", 0.0f, 1.0f, 0.01f, 0.2f)
        .twin().to(T::ChorusDepth).listAt(47),
    Float("Chorus Feedback", "Chorus Feedback", 0.0f, 0.95f, 0.01f, 0.2f)
        .twin().to(T::ChorusFeedback).listAt(48),
    Float("Phaser Rate", "Phaser Rate", 0.1f, 6.0f, 0.01f, 1.0f, 0.5f)
        .twin().to(T::PhaserRate).listAt(49),
    Float("Phaser Depth", "Phaser Depth", 0.0f, 1.0f, 0.01f, 0.2f)
        .twin().to(T::PhaserDepth).listAt(50),
    Float("Phaser Frequency", "Phaser Freq", 100.0f, 5000.0f, 0.01f, 1300.0f)
        .twin().to(T::PhaserFrequency).listAt(52),
    Float("Phaser Feedback", "Phaser Feedback", 0.0f, 0.7f, 0.01f, 0.4f)
        .twin().to(T::PhaserFeedback).listAt(51),
    Float("Delay Time", "Delay Time", 2.0f, 2000.0f, 1.0f, 100.0f, 0.5f)
        .twin().to(T::Delay, DelaySetting::Time).listAt(53),
    Float("Delay Feedback", "Delay Feedback", 0.0f, 0.95f, 0.01f, 0.5f)
        .twin().to(T::Delay, DelaySetting::Feedback).listAt(54),
    Float("Delay Spread", "Delay Spread", 0.0f, 1.0f, 0.01f, 0.7f)
        .twin().to(T::Delay, DelaySetting::Spread).listAt(55),
    Float("Delay Mix", "Delay Mix", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::Delay, DelaySetting::Mix).listAt(56),
    Bool("Delay Synced", "Delay Synced", true)
        .twin().to(T::Delay, DelaySetting::Synced).listAt(57),
    Choice("Delay SyncedTime", "Delay Synced Time", kDelayDivisions, 0)
        .twin().to(T::Delay, DelaySetting::Division).listAt(58),
    Float("Reverb Time", "Reverb Time", 0.0f, 1.0f, 0.01f, 0.8f)
        .twin().to(T::ReverbTime).listAt(59),
    Float("Reverb Damping", "Reverb Damp", 0.0f, 1.0f, 0.01f, 0.8f)
        .twin().to(T::ReverbDamping).listAt(60),
    Float("Reverb Diffusion", "Reverb Spread", 0.0f, 0.9f, 0.01f, 0.5f)
        .twin().to(T::ReverbDiffusion).listAt(62),
    Float("Reverb Mix", "Reverb Mix", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::ReverbMix).listAt(61),
    Bool("Limiter On", "Limiter On", true)
        .twin().to(T::LimiterOn).listAt(63),
    Choice("LFO 1 Enabled", "LFO 1 Enabled", kLfo1Enabled, 1)
        .listAt(64),
    Float("LFO 1 Frequency", "LFO 1 Frequency", 0.02f, 20.0f, 0.001f, 1.0f, 0.3f)
        .twin().to(T::LfoFrequency, 0).listAt(65),
    LfoShape("LFO 1 Type", "LFO 1 Type", 0.5f)
        .twin().to(T::LfoShape, 0).listAt(66),
    Choice("LFO 1 Retrigger", "LFO 1 Retrigger", kLfoRetriggerModes, 0)
        .to(T::LfoRetrigger, 0).listAt(67),
    Bool("LFO 1 Sync", "LFO 1 Sync", false)
        .to(T::LfoSync, 0).listAt(68),
    Choice("LFO 1 Sync Fraction", "LFO 1 Sync Fraction", kLfoSyncFractions, 6)
        .twin().to(T::LfoSyncFraction, 0).listAt(69),
    Float("LFO 1 Fade In", "LFO 1 Fade In", 0.0f, 30.0f, 0.01f, 0.0f, 0.5f)
        .to(T::LfoFadeIn, 0).listAt(71),
    Float("LFO 1 Phase", "LFO 1 Phase", 0.0f, 1.0f, 0.001f, 0.0f)
        .to(T::LfoPhase, 0).listAt(70),
    Float("LFO 1 X Pos", "LFO 1 X Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .noHostAutomation().twin().listAt(72),
    Float("LFO 1 Y Pos", "LFO 1 Y Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .noHostAutomation().twin().listAt(73),
    Choice("LFO 2 Enabled", "LFO 2 Enabled", kLfo2Enabled, 0)
        .listAt(74),
    Float("LFO 2 Frequency", "LFO 2 Frequency", 0.02f, 20.0f, 0.001f, 2.0f, 0.3f)
        .twin().to(T::LfoFrequency, 1).listAt(75),
    LfoShape("LFO 2 Type", "LFO 2 Type", 1.0f)
        .twin().to(T::LfoShape, 1).listAt(76),
    Choice("LFO 2 Retrigger", "LFO 2 Retrigger", kLfoRetriggerModes, 0)
        .to(T::LfoRetrigger, 1).listAt(77),
    Bool("LFO 2 Sync", "LFO 2 Sync", false)
        .to(T::LfoSync, 1).listAt(78),
    Choice("LFO 2 Sync Fraction", "LFO 2 Sync Fraction", kLfoSyncFractions, 8)
        .twin().to(T::LfoSyncFraction, 1).listAt(79),
    Float("LFO 2 Fade In", "LFO 2 Fade In", 0.0f, 30.0f, 0.01f, 0.0f, 0.5f)
        .to(T::LfoFadeIn, 1).listAt(81),
    Float("LFO 2 Phase", "LFO 2 Phase", 0.0f, 1.0f, 0.001f, 0.0f)
        .to(T::LfoPhase, 1).listAt(80),
    Float("LFO 2 X Pos", "LFO 2 X Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .noHostAutomation().twin().listAt(82),
    Float("LFO 2 Y Pos", "LFO 2 Y Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .noHostAutomation().twin().listAt(83),
    Choice("LFO 3 Enabled", "LFO 3 Enabled", kLfo3Enabled, 0)
        .listAt(84),
    Float("LFO 3 Frequency", "LFO 3 Frequency", 0.02f, 20.0f, 0.001f, 4.0f, 0.3f)
        .twin().to(T::LfoFrequency, 2).listAt(85),
    LfoShape("LFO 3 Type", "LFO 3 Type", 2.0f)
        .twin().to(T::LfoShape, 2).listAt(86),
    Choice("LFO 3 Retrigger", "LFO 3 Retrigger", kLfoRetriggerModes, 0)
        .to(T::LfoRetrigger, 2).listAt(87),
    Bool("LFO 3 Sync", "LFO 3 Sync", false)
        .to(T::LfoSync, 2).listAt(88),
    Choice("LFO 3 Sync Fraction", "LFO 3 Sync Fraction", kLfoSyncFractions, 11)
        .twin().to(T::LfoSyncFraction, 2).listAt(89),
    Float("LFO 3 Fade In", "LFO 3 Fade In", 0.0f, 30.0f, 0.01f, 0.0f, 0.5f)
        .to(T::LfoFadeIn, 2).listAt(91),
    Float("LFO 3 Phase", "LFO 3 Phase", 0.0f, 1.0f, 0.001f, 0.0f)
        .to(T::LfoPhase, 2).listAt(90),
    Float("LFO 3 X Pos", "LFO 3 X Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .noHostAutomation().twin().listAt(92),
    Float("LFO 3 Y Pos", "LFO 3 Y Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .noHostAutomation().twin().listAt(93),
    Choice("LFO 4 Enabled", "LFO 4 Enabled", kLfo4Enabled, 0)
        .listAt(94),
    Float("LFO 4 Frequency", "LFO 4 Frequency", 0.02f, 20.0f, 0.001f, 8.0f, 0.3f)
        .twin().to(T::LfoFrequency, 3).listAt(95),
    LfoShape("LFO 4 Type", "LFO 4 Type", 3.0f)
        .twin().to(T::LfoShape, 3).listAt(96),
    Choice("LFO 4 Retrigger", "LFO 4 Retrigger", kLfoRetriggerModes, 0)
        .to(T::LfoRetrigger, 3).listAt(97),
    Bool("LFO 4 Sync", "LFO 4 Sync", false)
        .to(T::LfoSync, 3).listAt(98),
    Choice("LFO 4 Sync Fraction", "LFO 4 Sync Fraction", kLfoSyncFractions, 15)
        .twin().to(T::LfoSyncFraction, 3).listAt(99),
    Float("LFO 4 Fade In", "LFO 4 Fade In", 0.0f, 30.0f, 0.01f, 0.0f, 0.5f)
        .to(T::LfoFadeIn, 3).listAt(101),
    Float("LFO 4 Phase", "LFO 4 Phase", 0.0f, 1.0f, 0.001f, 0.0f)
        .to(T::LfoPhase, 3).listAt(100),
    Float("LFO 4 X Pos", "LFO 4 X Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .noHostAutomation().twin().listAt(102),
    Float("LFO 4 Y Pos", "LFO 4 Y Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .noHostAutomation().twin().listAt(103),
    Float("LFO Freq Amount", "LFO Freq Amount", 0.0f, 60.0f, 0.1f, 0.0f, 0.5f)
        .twin().to(T::LfoAmount, 0).listAt(104),
    Float("LFO Freq X Pos", "LFO Freq X Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .listAt(105),
    Float("LFO Freq Y Pos", "LFO Freq Y Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .listAt(106),
    Float("LFO Timbre Amount", "LFO Timbre Amount", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::LfoAmount, 1).listAt(110),
    Float("LFO Timbre X Pos", "LFO Timbre X Pos", 0.0f, 1.0f, 0.01f, 0.35f)
        .listAt(111),
    Float("LFO Timbre Y Pos", "LFO Timbre Y Pos", 0.0f, 1.0f, 0.01f, 0.65f)
        .listAt(112),
    Float("LFO Morph Amount", "LFO Morph Amount", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::LfoAmount, 2).listAt(113),
    Float("LFO Morph X Pos", "LFO Morph X Pos", 0.0f, 1.0f, 0.01f, 0.45f)
        .listAt(114),
    Float("LFO Morph Y Pos", "LFO Morph Y Pos", 0.0f, 1.0f, 0.01f, 0.55f)
        .listAt(115),
    Float("LFO Harmonics Amount", "LFO Harmonics Amount", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::LfoAmount, 3).listAt(107),
    Float("LFO Harmonics X Pos", "LFO Harmonics X Pos", 0.0f, 1.0f, 0.01f, 0.55f)
        .listAt(108),
    Float("LFO Harmonics Y Pos", "LFO Harmonics Y Pos", 0.0f, 1.0f, 0.01f, 0.45f)
        .listAt(109),
    Float("LFO Cutoff Amount", "LFO Cutoff Amount", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::LfoAmount, 4).listAt(116),
    Float("LFO Cutoff X Pos", "LFO Cutoff X Pos", 0.0f, 1.0f, 0.01f, 0.65f)
        .listAt(117),
    Float("LFO Cutoff Y Pos", "LFO Cutoff Y Pos", 0.0f, 1.0f, 0.01f, 0.35f)
        .listAt(118),
    Float("LFO Pan Amount", "LFO Pan Amount", 0.0f, 1.0f, 0.01f, 0.0f)
        .twin().to(T::LfoAmount, 5).listAt(119),
    Float("LFO Pan X Pos", "LFO Pan X Pos", 0.0f, 1.0f, 0.01f, 0.75f)
        .listAt(120),
    Float("LFO Pan Y Pos", "LFO Pan Y Pos", 0.0f, 1.0f, 0.01f, 0.25f)
        .listAt(121),
    Bool("MPE Keys", "MPE Enabled", false)
        .to(T::MpeKeys).listAt(122),
    Float("MPE pitchBendToFrequency", "MPE Pitchbend to Frequency", -48.0f, 48.0f, 1.0f, 0.0f)
        .to(T::MpeRouting, 0).listAt(123),
    Float("MPE pitchBendToHarmo", "MPE Pitchbend to Harmo", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 1).listAt(124),
    Float("MPE pitchBendToTimbre", "MPE Pitchbend to Timbre", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 2).listAt(125),
    Float("MPE pitchBendToMorph", "MPE Pitchbend to Morph", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 3).listAt(126),
    Float("MPE pitchBendToFilter", "MPE Pitchbend to Filter", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 4).listAt(127),
    Float("MPE pitchBendToLfo1Speed", "MPE Pitchbend to LFO 1 Speed", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 5).listAt(128),
    Float("MPE pitchBendToEngine", "MPE Pitchbend to Engine", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 6).listAt(129),
    Float("MPE pitchBendToGain", "MPE Pitchbend to Gain", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 7).listAt(130),
    Float("MPE pressureToFrequency", "MPE Pressure to Frequency", -48.0f, 48.0f, 1.0f, 0.0f)
        .to(T::MpeRouting, 8).listAt(131),
    Float("MPE pressureToHarmo", "MPE Pressure to Harmo", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 9).listAt(132),
    Float("MPE pressureToTimbre", "MPE Pressure to Timbre", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 10).listAt(133),
    Float("MPE pressureToMorph", "MPE Pressure to Morph", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 11).listAt(134),
    Float("MPE pressureToFilter", "MPE Pressure to Filter", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 12).listAt(135),
    Float("MPE pressureToLfo1Speed", "MPE Pressure to LFO 1 Speed", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 13).listAt(136),
    Float("MPE pressureToEngine", "MPE Pressure to Engine", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 14).listAt(137),
    Float("MPE pressureToGain", "MPE Pressure to Gain", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 15).listAt(138),
    Float("MPE timbreCC74ToFrequency", "MPE Timbre/CC74 to Frequency", -48.0f, 48.0f, 1.0f, 0.0f)
        .to(T::MpeRouting, 16).listAt(139),
    Float("MPE timbreCC74ToHarmo", "MPE Timbre/CC74 to Harmo", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 17).listAt(140),
    Float("MPE timbreCC74ToTimbre", "MPE Timbre/CC74 to Timbre", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 18).listAt(141),
    Float("MPE timbreCC74ToMorph", "MPE Timbre/CC74 to Morph", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 19).listAt(142),
    Float("MPE timbreCC74ToFilter", "MPE Timbre/CC74 to Filter", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 20).listAt(143),
    Float("MPE timbreCC74ToLfo1Speed", "MPE Timbre/CC74 to LFO 1 Speed", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 21).listAt(144),
    Float("MPE timbreCC74ToEngine", "MPE Timbre/CC74 to Engine", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 22).listAt(145),
    Float("MPE timbreCC74ToGain", "MPE Timbre/CC74 to Gain", -1.0f, 1.0f, 0.001f, 0.0f)
        .to(T::MpeRouting, 23).listAt(146),
    Float("Global Standalone BPM", "BPM", 30.0f, 300.0f, 0.05f, 120.0f)
        .noHostAutomation().listAt(5),
    Float("Automation Phase Feedback", "Autom Phase", 0.0f, 1.0f, 0.00001f, 0.0f)
        .noHostAutomation().listAt(6),
    Bool("Global Autom Active", "Automate", false)
        .to(T::AutomationActive).listAt(8),
    Choice("Global Automation Len", "Autom Len", kAutomationLengths, 1)
        .to(T::AutomationLength).listAt(7),
    Choice("Global Animations Level", "Animations Level", kAnimationLevels, 1)
        .listAt(9),
};
}  // namespace table

inline constexpr auto& kFixedParameters = table::kRows;
// 147, enforced by the static_assert below.
inline constexpr int kNumFixedParameters = static_cast<int>(std::size(kFixedParameters));

// Row of an ID, for use in constant expressions: an ID that names no row
// does not compile.
constexpr int rowOf(std::string_view id) {
  // Linear search over the rows; the named constants in row:: run it at compile time.
  for (int i = 0; i < kNumFixedParameters; ++i)
    if (id == kFixedParameters[i].id) return i;
  // A throw during constant evaluation is not a constant expression, so a constexpr use with an
  // unknown ID fails to compile. At run time it throws a const char*.
  throw "no parameter has this ID";
}

// A plain value from outside the tree (a lane read from a state file) held
// inside its row's range before it reaches the sound; the tree clamps its own.
constexpr float clampToRow(int row, float value) {
  // A row index outside the table passes the value through unchanged.
  if (row < 0 || row >= kNumFixedParameters) return value;
  const auto& p = kFixedParameters[row];
  // Example: "Filter Reso" spans 1..5, so 7 becomes 5, 0.2 becomes 1 and 3 stays 3.
  return value < p.start ? p.start : (value > p.end ? p.end : value);
}

// Counts rows with hasTwin; the result feeds kNumParameters and is checked against 76.
constexpr int countTwins() {
  int n = 0;
  for (const auto& p : kFixedParameters) n += p.hasTwin ? 1 : 0;
  return n;
}
inline constexpr int kNumTwins = countTwins();
// 147 + 76 = 223 host parameters.
inline constexpr int kNumParameters = kNumFixedParameters + kNumTwins;

// Rows in parameterNames order.
inline constexpr std::array<int16_t, kNumFixedParameters> kRowsInListOrder = [] {
  // The inverse of listPosition: rows[position] = row. A position outside 0..146 is ignored and
  // leaves its slot at -1.
  std::array<int16_t, kNumFixedParameters> rows{};
  for (auto& r : rows) r = -1;
  for (int i = 0; i < kNumFixedParameters; ++i) {
    const int position = kFixedParameters[i].listPosition;
    if (position >= 0 && position < kNumFixedParameters)
      rows[static_cast<size_t>(position)] = static_cast<int16_t>(i);
  }
  return rows;
}();

// Host index of each row's twin, -1 for a row without one.
inline constexpr std::array<int16_t, kNumFixedParameters> kTwinIndex = [] {
  // Twin host indices start at 147 and follow parameterNames order, the same order
  // createParameters adds them in. List position 0 is "Osc Engine", which has a twin, so it gets
  // 147. Position 1, "Osc Output", has none. "Global Polyphony" at position 2 gets 148, and
  // "Global Gain" at position 3 gets 149.
  std::array<int16_t, kNumFixedParameters> index{};
  for (auto& i : index) i = -1;
  int next = kNumFixedParameters;
  for (const int16_t row : kRowsInListOrder)
    if (row >= 0 && kFixedParameters[row].hasTwin)
      index[static_cast<size_t>(row)] = static_cast<int16_t>(next++);
  return index;
}();

namespace checks {
// Pairwise comparison of every ID, done once at compile time.
constexpr bool idsAreDistinctAndStorable() {
  for (int i = 0; i < kNumFixedParameters; ++i) {
    const std::string_view id = kFixedParameters[i].id;
    // Lane attributes spell spaces as "_"; twins are "Aut-" + ID.
    if (id.empty() || id.find('_') != std::string_view::npos || id.substr(0, 4) == "Aut-") return false;
    for (int j = i + 1; j < kNumFixedParameters; ++j)
      if (id == kFixedParameters[j].id) return false;
  }
  return true;
}
// Holds only when every slot was filled, meaning each row has a distinct position in 0..146.
constexpr bool listPositionsAreAPermutation() {
  for (const int16_t row : kRowsInListOrder)
    if (row < 0) return false;
  return true;
}
// A Choice row's default index must be below its text count; for example, an index of 4 on the
// four kOutputs texts fails.
constexpr bool choiceDefaultsAreChoices() {
  for (const auto& p : kFixedParameters)
    if (p.kind == Kind::Choice &&
        !(p.defaultValue >= 0.0f && p.defaultValue < static_cast<float>(p.choices.count)))
      return false;
  return true;
}
}  // namespace checks

// Adding or removing a row fails here until the count is updated along with everything sized from
// it.
static_assert(kNumFixedParameters == 147, "the host sees 147 fixed parameters");
// Giving a row a twin or taking one away changes this count and the host index of every later
// twin.
static_assert(kNumTwins == 76, "76 of them have an automation twin");
static_assert(checks::idsAreDistinctAndStorable());
static_assert(checks::listPositionsAreAPermutation());
static_assert(checks::choiceDefaultsAreChoices());

// Rows the code reads or sets by name.
namespace row {
// Each constant is evaluated through rowOf at compile time, so renaming an ID breaks the build at
// its line here.
inline constexpr int OscEngine = rowOf("Osc Engine");
inline constexpr int GlobalPolyphony = rowOf("Global Polyphony");
inline constexpr int Arpeggiator = rowOf("Arpeggiator");
inline constexpr int ArpMode = rowOf("Arp Mode");
inline constexpr int OscVelVolAmount = rowOf("Osc Vel Vol Amount");
inline constexpr int OscVelModAmount = rowOf("Osc Vel Mod Amount");
inline constexpr int KeybPitchBend = rowOf("Keyb PitchBend");
inline constexpr int KeybModWheel = rowOf("Keyb ModWheel");
inline constexpr int MpeKeys = rowOf("MPE Keys");
inline constexpr int MpePitchBendToGain = rowOf("MPE pitchBendToGain");
inline constexpr int MpePressureToGain = rowOf("MPE pressureToGain");
inline constexpr int MpeTimbreToGain = rowOf("MPE timbreCC74ToGain");
inline constexpr int GlobalStandaloneBpm = rowOf("Global Standalone BPM");
inline constexpr int AutomationPhaseFeedback = rowOf("Automation Phase Feedback");
inline constexpr int GlobalAutomActive = rowOf("Global Autom Active");
inline constexpr int GlobalAutomationLen = rowOf("Global Automation Len");
}  // namespace row

// What Init sets on top of the parameter defaults: the MPE routing page's
// defaults (bend over four octaves, CC74 on timbre, pressure on morph), in the
// order the page applies them.
struct PlainSetting {
  // Plain value set by ID, not normalised.
  const char* id;
  float value;
};
// Applied in this order: the three routings first, then the three gain routings set to 0.
inline constexpr PlainSetting kMpeRoutingDefaults[] = {
    {"MPE pitchBendToFrequency", 48.0f}, {"MPE timbreCC74ToTimbre", 1.0f}, {"MPE pressureToMorph", 1.0f},
    {"MPE pitchBendToGain", 0.0f},       {"MPE timbreCC74ToGain", 0.0f},   {"MPE pressureToGain", 0.0f},
};

}  // namespace quorvex::params
