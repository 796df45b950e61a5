#include <cmath>
#include <memory>

#include "PluginProcessor.h"
#include "engines/EngineSlots.h"

namespace {

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using Range = juce::NormalisableRange<float>;

const juce::StringArray kLfoShapeNames{"Sine", "Triangle", "RampUp", "RampDown", "Pulse", "S&H"};

juce::ParameterID pid(const juce::String& id) { return juce::ParameterID{id, 1}; }

Range range(float start, float end, float step, float skew = 1.0f) {
  return Range(start, end, step, skew, false);
}

void addFloat(Layout& layout, const juce::String& id, const juce::String& name, Range r,
              float def, bool automatable = true, const juce::String& label = {}) {
  auto attributes = juce::AudioParameterFloatAttributes().withAutomatable(automatable);
  if (label.isNotEmpty()) attributes = attributes.withLabel(label);
  layout.add(std::make_unique<juce::AudioParameterFloat>(pid(id), name, r, def, attributes));
}

void addChoice(Layout& layout, const juce::String& id, const juce::String& name,
               const juce::StringArray& choices, int def) {
  layout.add(std::make_unique<juce::AudioParameterChoice>(pid(id), name, choices, def));
}

void addBool(Layout& layout, const juce::String& id, const juce::String& name, bool def) {
  layout.add(std::make_unique<juce::AudioParameterBool>(pid(id), name, def));
}

void addInt(Layout& layout, const juce::String& id, const juce::String& name, int lo, int hi,
            int def) {
  layout.add(std::make_unique<juce::AudioParameterInt>(pid(id), name, lo, hi, def));
}

// The "Osc Engine" choices in user-facing order, named as in the slot table.
juce::StringArray engineNames() {
  juce::StringArray names;
  for (int u = 0; u < osc::kNumEngineSlots; ++u) names.add(osc::kEngineSlots[osc::UserToInternal(u)].name);
  return names;
}


}  // namespace

const std::vector<juce::String> PluginProcessor::excludedParametersFromAutomations =
    kExcludedParametersFromAutomations;

const juce::NormalisableRange<float> PluginProcessor::LfoShapeConfig::lfoParamRange{0.5f, 5.5f,
                                                                                   0.01f, 1.0f};

const juce::AudioParameterFloatAttributes PluginProcessor::lfo_type_attributes =
    juce::AudioParameterFloatAttributes()
        .withLabel(":1")
        .withStringFromValueFunction([](float value, int) {
          const int index = std::isfinite(value) ? (int)value : 0;
          return kLfoShapeNames[index < 0 || index > 5 ? 0 : index];
        })
        .withValueFromStringFunction([](const juce::String& text) {
          const int index = kLfoShapeNames.indexOf(text, false);
          return index < 0 ? 0.0f : (float)index;
        });

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameters() {
  Layout l;
  addFloat(l, "Global Gain", "Gain", range(-60.0f, 6.0f, 0.1f), 0.0f, true, "dB");
  addChoice(l, "Osc Engine", "Engine", engineNames(), 0);
  addFloat(l, "Osc Ramp Time", "Ramp Time", range(0.0f, 1.0f, 0.001f), 0.1f, false);
  addFloat(l, "Osc Frequency", "OSC Frequency", range(-48.0f, 48.0f, 0.01f), 0.0f);
  addChoice(l, "Osc UseOctaves", "OSC Octave", {"Free", "Octave"}, 1);
  addFloat(l, "Osc Harmonics", "OSC Harmonics", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Osc Timbre", "OSC Timbre", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Osc Morph", "OSC Morph", range(0.0f, 1.0f, 0.001f), 0.5f);
  addChoice(l, "Global Polyphony", "OSC Poly", {"Mono", "Poly"}, 1);
  addChoice(l, "Osc Output", "Output", {"A", "B", "A+B", "A/B"}, 0);
  addFloat(l, "Osc LPG Decay", "LPG Decay", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Osc Timbre Mod", "LPG Timbre", range(-1.0f, 1.0f, 0.001f), 0.0f);
  addFloat(l, "Osc Fm Mod", "LPG FM", range(-1.0f, 1.0f, 0.001f), 0.0f);
  addFloat(l, "Osc Morph Mod", "LPG Morph", range(-1.0f, 1.0f, 0.001f), 0.0f);
  addFloat(l, "Osc LPG Color", "LPG Color", range(0.0f, 1.0f, 0.001f), 0.8f);
  addFloat(l, "Osc Attack", "ADSR Attack", range(0.005f, 3.0f, 0.001f, 0.5f), 0.01f);
  addFloat(l, "Osc Decay", "ADSR Decay", range(0.01f, 3.0f, 0.001f, 0.5f), 0.3f);
  addFloat(l, "Osc Sustain", "ADSR Sustain", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Osc Release", "ADSR Release", range(0.0f, 7.0f, 0.001f, 0.5f), 0.1f);
  addFloat(l, "Osc Vel Mod Amount", "Velo LPG Mod", range(0.0f, 1.0f, 0.001f), 0.0f, false);
  addFloat(l, "Osc Vel Vol Amount", "Velo Volume", range(0.0f, 1.0f, 0.001f), 0.8f, false);
  addInt(l, "Keyb PitchBend Range Up", "PBend Up", 0, 12, 2);
  addInt(l, "Keyb PitchBend Range Down", "PBend Down", 0, 12, 2);
  addInt(l, "Keyb PitchBend", "Pitch Bend", -8192, 8192, 0);
  addFloat(l, "Keyb ModWheel", "Mod Wheel", range(0.0f, 1.0f, 0.001f), 0.0f);
  addBool(l, "Keyb Note Hold", "Note Hold", false);
  addBool(l, "Arpeggiator", "Arp On", false);
  addChoice(l, "Arp Rate", "Arp Rate", {"1/32", "1/16", "1/8", "1/4"}, 1);
  addChoice(l, "Arp Mode", "Arp Mode",
            {"up", "down", "up/down+", "up/down-", "played", "random", "chord"}, 0);
  addInt(l, "Arp Octave", "Arp Octave", 0, 8, 0);
  addInt(l, "Arp Skip", "Arp Skip", 0, 8, 0);
  addChoice(l, "FX Selection", "FX Selection",
            {"Filter", "Distort", "Modulate", "Delay", "Reverb", "LFO"}, 0);
  addChoice(l, "Dist Model", "Dist Model", {"Tanh", "Pow", "Dwsp", "BitCrsh", "Sine"}, 1);
  addFloat(l, "Dist Input", "Dist Input Gain", range(1.0f, 4.0f, 0.001f), 2.0f);
  addFloat(l, "Dist Strenght", "Dist Strength", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Dist Mix", "Dist Mix", range(0.0f, 1.0f, 0.001f), 0.0f);
  addBool(l, "Filter On", "Filter On", true);
  addFloat(l, "Filter Freq", "Filter Frequency", range(0.0f, 1.0f, 0.001f), 0.5f);
  addFloat(l, "Filter Reso", "Filter Resonance", range(1.0f, 5.0f, 0.01f), 3.0f);
  addChoice(l, "FX Modulation Select", "FX Modulation Select", {"Mode", "Mode"}, 0);
  addFloat(l, "FX Modulation Mix", "Modulation Mix", range(0.0f, 1.0f, 0.01f), 0.0f);
  addFloat(l, "Chorus Rate", "Chorus Rate", range(0.1f, 5.0f, 0.01f, 0.5f), 1.0f);
  addFloat(l, "Chorus Depth", "Chorus Depth", range(0.0f, 1.0f, 0.01f), 0.2f);
  addFloat(l, "Chorus Feedback", "Chorus Feedback", range(0.0f, 0.95f, 0.01f), 0.2f);
  addFloat(l, "Phaser Rate", "Phaser Rate", range(0.1f, 6.0f, 0.01f, 0.5f), 1.0f);
  addFloat(l, "Phaser Depth", "Phaser Depth", range(0.0f, 1.0f, 0.01f), 0.2f);
  addFloat(l, "Phaser Frequency", "Phaser Freq", range(100.0f, 5000.0f, 0.01f), 1300.0f);
  addFloat(l, "Phaser Feedback", "Phaser Feedback", range(0.0f, 0.7f, 0.01f), 0.4f);
  addFloat(l, "Delay Time", "Delay Time", range(2.0f, 2000.0f, 1.0f, 0.5f), 100.0f);
  addFloat(l, "Delay Feedback", "Delay Feedback", range(0.0f, 0.95f, 0.01f), 0.5f);
  addFloat(l, "Delay Spread", "Delay Spread", range(0.0f, 1.0f, 0.01f), 0.7f);
  addFloat(l, "Delay Mix", "Delay Mix", range(0.0f, 1.0f, 0.01f), 0.0f);
  addBool(l, "Delay Synced", "Delay Synced", true);
  addChoice(l, "Delay SyncedTime", "Delay Synced Time",
            {"1/16", "1/8t", "1/16d", "1/8", "1/4t", "1/8d", "1/4", "1/2t", "1/4d", "1/2",
             "1/1t", "1/2d"},
            0);
  addFloat(l, "Reverb Time", "Reverb Time", range(0.0f, 1.0f, 0.01f), 0.8f);
  addFloat(l, "Reverb Damping", "Reverb Damp", range(0.0f, 1.0f, 0.01f), 0.8f);
  addFloat(l, "Reverb Diffusion", "Reverb Spread", range(0.0f, 0.9f, 0.01f), 0.5f);
  addFloat(l, "Reverb Mix", "Reverb Mix", range(0.0f, 1.0f, 0.01f), 0.0f);
  addBool(l, "Limiter On", "Limiter On", true);

  struct LfoDefaults {
    float frequency;
    int syncFraction;
    float x, y;
  };
  const LfoDefaults lfoDefaults[4] = {
      {1.0f, 6, 0.25f, 0.75f}, {2.0f, 8, 0.75f, 0.75f}, {4.0f, 11, 0.25f, 0.25f}, {8.0f, 15, 0.75f, 0.25f}};
  for (int n = 1; n <= 4; ++n) {
    const auto& d = lfoDefaults[n - 1];
    const juce::String p = "LFO " + juce::String(n) + " ";
    addChoice(l, p + "Enabled", p + "Enabled", {"Off", "LFO " + juce::String(n)}, n == 1 ? 1 : 0);
    addFloat(l, p + "Frequency", p + "Frequency", range(0.02f, 20.0f, 0.001f, 0.3f), d.frequency);
    const float typeDefault = juce::jlimit(LfoShapeConfig::lfoParamRange.start,
                                          LfoShapeConfig::lfoParamRange.end, (float)(n - 1));
    l.add(std::make_unique<juce::AudioParameterFloat>(pid(p + "Type"), p + "Type",
                                                      LfoShapeConfig::lfoParamRange, typeDefault,
                                                      lfo_type_attributes));
    addChoice(l, p + "Retrigger", p + "Retrigger", {"ReTrig", "1Shot", "Free"}, 0);
    addBool(l, p + "Sync", p + "Sync", false);
    addChoice(l, p + "Sync Fraction", p + "Sync Fraction", lfoSyncFractions, d.syncFraction);
    addFloat(l, p + "Fade In", p + "Fade In", range(0.0f, 30.0f, 0.01f, 0.5f), 0.0f);
    addFloat(l, p + "Phase", p + "Phase", range(0.0f, 1.0f, 0.001f), 0.0f);
    addFloat(l, p + "X Pos", p + "X Pos", range(0.0f, 1.0f, 0.01f), d.x, false);
    addFloat(l, p + "Y Pos", p + "Y Pos", range(0.0f, 1.0f, 0.01f), d.y, false);
  }

  struct Destination {
    const char* name;
    float x, y;
  };
  const Destination destinations[6] = {{"Freq", 0.25f, 0.75f},      {"Timbre", 0.35f, 0.65f},
                                       {"Morph", 0.45f, 0.55f},     {"Harmonics", 0.55f, 0.45f},
                                       {"Cutoff", 0.65f, 0.35f},    {"Pan", 0.75f, 0.25f}};
  for (const auto& d : destinations) {
    const juce::String p = juce::String("LFO ") + d.name + " ";
    const bool isFreq = juce::String(d.name) == "Freq";
    addFloat(l, p + "Amount", p + "Amount",
             isFreq ? range(0.0f, 60.0f, 0.1f, 0.5f) : range(0.0f, 1.0f, 0.01f), 0.0f);
    addFloat(l, p + "X Pos", p + "X Pos", range(0.0f, 1.0f, 0.01f), d.x);
    addFloat(l, p + "Y Pos", p + "Y Pos", range(0.0f, 1.0f, 0.01f), d.y);
  }

  addBool(l, "MPE Keys", "MPE Enabled", false);
  const char* sources[3][2] = {{"pitchBend", "MPE Pitchbend to "},
                               {"pressure", "MPE Pressure to "},
                               {"timbreCC74", "MPE Timbre/CC74 to "}};
  const char* targets[8][2] = {{"Frequency", "Frequency"}, {"Harmo", "Harmo"},
                               {"Timbre", "Timbre"},       {"Morph", "Morph"},
                               {"Filter", "Filter"},       {"Lfo1Speed", "LFO 1 Speed"},
                               {"Engine", "Engine"},       {"Gain", "Gain"}};
  for (const auto& s : sources)
    for (const auto& t : targets) {
      const bool isFrequency = juce::String(t[0]) == "Frequency";
      addFloat(l, juce::String("MPE ") + s[0] + "To" + t[0], juce::String(s[1]) + t[1],
               isFrequency ? range(-48.0f, 48.0f, 1.0f) : range(-1.0f, 1.0f, 0.001f), 0.0f);
    }

  addFloat(l, "Global Standalone BPM", "BPM", range(30.0f, 300.0f, 0.05f), 120.0f, false);
  addFloat(l, "Automation Phase Feedback", "Autom Phase", range(0.0f, 1.0f, 0.00001f), 0.0f, false);
  addBool(l, "Global Autom Active", "Automate", false);
  addChoice(l, "Global Automation Len", "Autom Len", {"1", "2", "4"}, 1);
  addChoice(l, "Global Animations Level", "Animations Level", {"Off", "Input", "Autom"}, 1);

  // Automation twins: construction range 0..1; the processor gives each the
  // range of its source once the tree exists.
  for (const auto& id : parameterNames)
    if (hasAutomationTwin(id))
      addFloat(l, "Aut-" + id, "Aut-" + id, range(0.0f, 1.0f, 0.01f), 0.0f, false);
  return l;
}

std::vector<juce::String> PluginProcessor::getParameterNamesAndAutomationNames() {
  std::vector<juce::String> ids(parameterNames.begin(), parameterNames.end());
  for (const auto& id : parameterNames)
    if (hasAutomationTwin(id)) ids.push_back("Aut-" + id);
  return ids;
}
