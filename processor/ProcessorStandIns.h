/*
 * Holds the processor's shared string tables and the data of its automation and user-data
 * managers. Name lookups are either constant tables or function-local statics that are built once
 * on first call, so references to them stay valid for the whole program. AutomationManager and
 * UserDataManager both keep a reference to the same AudioProcessorValueTreeState, so that tree
 * must outlive both. Each of the four UserDataField members is bound to that tree under its own
 * fixed name.
 */
#pragma once

// Minimal local versions of the processor's shared tables and managers, used
// only until their real classes are on this branch. Delete this file (and its
// .cpp) then, and include the real headers from PluginProcessor.h instead.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// ---- name tables --------------------------------------------------------

const std::vector<juce::String> parameterNames = {
    "Osc Engine", "Osc Output", "Global Polyphony", "Global Gain", "Osc Ramp Time",
    "Global Standalone BPM", "Automation Phase Feedback", "Global Automation Len",
    "Global Autom Active", "Global Animations Level", "Arpeggiator", "Arp Rate", "Arp Mode",
    "Arp Octave", "Arp Skip", "Osc Frequency", "Osc Harmonics", "Osc Timbre", "Osc Morph",
    "Osc UseOctaves", "Osc Timbre Mod", "Osc Fm Mod", "Osc Morph Mod", "Osc LPG Color",
    "Osc LPG Decay", "Osc Vel Mod Amount", "Osc Vel Vol Amount", "Osc Attack", "Osc Decay",
    "Osc Sustain", "Osc Release", "Keyb PitchBend Range Up", "Keyb PitchBend Range Down",
    "Keyb PitchBend", "Keyb ModWheel", "Keyb Note Hold", "FX Selection", "Filter On",
    "Filter Freq", "Filter Reso", "Dist Model", "Dist Input", "Dist Strenght", "Dist Mix",
    "FX Modulation Select", "FX Modulation Mix", "Chorus Rate", "Chorus Depth",
    "Chorus Feedback", "Phaser Rate", "Phaser Depth", "Phaser Feedback", "Phaser Frequency",
    "Delay Time", "Delay Feedback", "Delay Spread", "Delay Mix", "Delay Synced",
    "Delay SyncedTime", "Reverb Time", "Reverb Damping", "Reverb Mix", "Reverb Diffusion",
    "Limiter On", "LFO 1 Enabled", "LFO 1 Frequency", "LFO 1 Type", "LFO 1 Retrigger",
    "LFO 1 Sync", "LFO 1 Sync Fraction", "LFO 1 Phase", "LFO 1 Fade In", "LFO 1 X Pos",
    "LFO 1 Y Pos", "LFO 2 Enabled", "LFO 2 Frequency", "LFO 2 Type", "LFO 2 Retrigger",
    "LFO 2 Sync", "LFO 2 Sync Fraction", "LFO 2 Phase", "LFO 2 Fade In", "LFO 2 X Pos",
    "LFO 2 Y Pos", "LFO 3 Enabled", "LFO 3 Frequency", "LFO 3 Type", "LFO 3 Retrigger",
    "LFO 3 Sync", "LFO 3 Sync Fraction", "LFO 3 Phase", "LFO 3 Fade In", "LFO 3 X Pos",
    "LFO 3 Y Pos", "LFO 4 Enabled", "LFO 4 Frequency", "LFO 4 Type", "LFO 4 Retrigger",
    "LFO 4 Sync", "LFO 4 Sync Fraction", "LFO 4 Phase", "LFO 4 Fade In", "LFO 4 X Pos",
    "LFO 4 Y Pos", "LFO Freq Amount", "LFO Freq X Pos", "LFO Freq Y Pos",
    "LFO Harmonics Amount", "LFO Harmonics X Pos", "LFO Harmonics Y Pos", "LFO Timbre Amount",
    "LFO Timbre X Pos", "LFO Timbre Y Pos", "LFO Morph Amount", "LFO Morph X Pos",
    "LFO Morph Y Pos", "LFO Cutoff Amount", "LFO Cutoff X Pos", "LFO Cutoff Y Pos",
    "LFO Pan Amount", "LFO Pan X Pos", "LFO Pan Y Pos", "MPE Keys", "MPE pitchBendToFrequency",
    "MPE pitchBendToHarmo", "MPE pitchBendToTimbre", "MPE pitchBendToMorph",
    "MPE pitchBendToFilter", "MPE pitchBendToLfo1Speed", "MPE pitchBendToEngine",
    "MPE pitchBendToGain", "MPE pressureToFrequency", "MPE pressureToHarmo",
    "MPE pressureToTimbre", "MPE pressureToMorph", "MPE pressureToFilter",
    "MPE pressureToLfo1Speed", "MPE pressureToEngine", "MPE pressureToGain",
    "MPE timbreCC74ToFrequency", "MPE timbreCC74ToHarmo", "MPE timbreCC74ToTimbre",
    "MPE timbreCC74ToMorph", "MPE timbreCC74ToFilter", "MPE timbreCC74ToLfo1Speed",
    "MPE timbreCC74ToEngine", "MPE timbreCC74ToGain"};

// Read as note lengths, with d for dotted and t for triplet, the entries run from longest to
// shortest: 1/4d (3/8 of a whole) comes after 1/2 and before 1/2t (1/3), so the index grows as the
// note shortens.
const juce::StringArray lfoSyncFractions = {"8",    "4",    "2",   "2/1t", "1/1",   "1/2d",
                                            "1/2",  "1/4d", "1/2t", "1/4", "1/8d",  "1/4t",
                                            "1/8",  "1/16d", "1/8t", "1/16", "1/32", "1/64"};

// Static accessors only; each returns a reference to a function-local static that is built once on
// first call and shared by every caller.
struct LFOConfig {
  // Index 0 through 3 names LFO 1 through LFO 4.
  static const std::array<juce::String, 4>& getLFOEnabledNames() {
    static const std::array<juce::String, 4> names{"LFO 1 Enabled", "LFO 2 Enabled",
                                                   "LFO 3 Enabled", "LFO 4 Enabled"};
    return names;
  }
  // Entry i here and entry i of getYParamNames name the same target. Their order (Freq, Timbre,
  // Morph, Harmonics, Cutoff, Pan) differs from the order of these names in parameterNames, so an
  // index into these lists is not an offset into that table.
  static const std::vector<juce::String>& getXParamNames() {
    static const std::vector<juce::String> names{"LFO Freq X Pos",      "LFO Timbre X Pos",
                                                 "LFO Morph X Pos",     "LFO Harmonics X Pos",
                                                 "LFO Cutoff X Pos",    "LFO Pan X Pos"};
    return names;
  }
  static const std::vector<juce::String>& getYParamNames() {
    static const std::vector<juce::String> names{"LFO Freq Y Pos",      "LFO Timbre Y Pos",
                                                 "LFO Morph Y Pos",     "LFO Harmonics Y Pos",
                                                 "LFO Cutoff Y Pos",    "LFO Pan Y Pos"};
    return names;
  }
};

// ---- automation lanes ---------------------------------------------------

struct AutomationLane {
  juce::String parameterID;
  // Neither pointer is owned, since the lane has no destructor, and both start as null.
  std::atomic<float>* sourceValue = nullptr;
  std::atomic<float>* twinValue = nullptr;
  bool hasData = false;
  bool recording = false;
  uint32_t recordedSteps = 0;
  // Each lane holds 1024 floats inline, zero-filled by the braces, so one lane takes over 4 KB.
  std::array<float, 1024> values{};
  float outputValue = 0.0f;
  bool justLoaded = false;
};

// With 155 lanes of 1024 floats each, the lanes alone take 155 × 4096 = 634,880 bytes inline. That
// makes a manager large to copy or to put on the stack.
class AutomationManager {
 public:
  static constexpr int kNumLanes = 155;
  explicit AutomationManager(juce::AudioProcessorValueTreeState& tree) : apvts(tree) {}

  void setRecordingLength(float bars);
  void storeAutomationsInPreset(juce::XmlElement* root);
  void loadAutomationsFromPreset(juce::XmlElement* root);
  void resetLanes();

  juce::AudioProcessorValueTreeState& apvts;
  // The only atomic member; every other field is a plain value with no synchronisation of its own.
  std::atomic<bool> playbackActive{false};
  int lengthInBars = 1;
  std::array<AutomationLane, kNumLanes> lanes{};
  uint32_t currentStep = 0;
  float depth = 0.0f;
  bool editing = false;
  bool saving = false;
};

// ---- user data ----------------------------------------------------------

class UserDataField {
 public:
  // The name is taken by value and moved into fieldName, so a temporary argument is not copied a
  // second time.
  UserDataField(juce::AudioProcessorValueTreeState& tree, juce::String name)
      : valueTreeState(tree), fieldName(std::move(name)) {}
  // The block is taken by value, so each call copies all 4096 bytes.
  void setData(std::array<uint8_t, 4096> block);
  void loadData();

  juce::AudioProcessorValueTreeState& valueTreeState;
  juce::String fieldName;
  std::array<uint8_t, 4096> data{};
  bool hasData = false;
};

class UserDataManager {
 public:
  // All four fields share the one tree and differ only in the name each is bound to.
  explicit UserDataManager(juce::AudioProcessorValueTreeState& tree)
      : fmBank0(tree, "FM_BANK_0"), fmBank1(tree, "FM_BANK_1"), fmBank2(tree, "FM_BANK_2"),
        wavetable(tree, "WAVETABLE") {}
  void setDX7PatchNames(int bank, const std::array<uint8_t, 4096>& bankData);
  juce::String getPatchName(int bank, int voice) const;

  UserDataField fmBank0, fmBank1, fmBank2, wavetable;
  // Three banks of 32 names each, indexed [bank][voice].
  std::array<std::array<juce::String, 32>, 3> patchNames;
  juce::CriticalSection lock;
};

// ---- delay-sync migration ------------------------------------------------

struct DelaySyncStateMigration {
  // Static and takes the element by reference, so it edits a state tree in place without an
  // instance.
  static void migrateLegacyIndicesInStateXml(juce::XmlElement& element);
};
