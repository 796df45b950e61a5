/*
 * Builds the LFO and modulation parameter ID lists and returns references to them. The per-LFO
 * lists come from one template that writes "LFO n <suffix>" for n = 1..4. The XY position, amount
 * and destination lists are written out in full. Each getter returns a function-local static, so
 * the first call builds the list and every later call returns the same object.
 */
#include "LFOConfig.h"

#include <type_traits>

namespace {

// A fixed array already has four slots, but a vector has to be sized before it can be indexed. The
// suffix "Type" gives "LFO 1 Type" to "LFO 4 Type".
template <typename Container>
Container perLfo(const char* suffix) {
  Container c{};
  if constexpr (std::is_same_v<Container, std::vector<juce::String>>) c.resize(LFOConfig::kNumLfos);
  for (int i = 0; i < LFOConfig::kNumLfos; ++i)
    c[static_cast<size_t>(i)] = "LFO " + juce::String(i + 1) + " " + suffix;
  return c;
}

using LfoArray = std::array<juce::String, LFOConfig::kNumLfos>;
using Strings = std::vector<juce::String>;

}  // namespace

const LfoArray& LFOConfig::getLFOShapeNames() {
  // C++ initialises a function-local static exactly once, even when two threads make the first
  // call at the same moment.
  static const LfoArray names = perLfo<LfoArray>("Type");
  return names;
}

const LfoArray& LFOConfig::getLFOFreqNames() {
  static const LfoArray names = perLfo<LfoArray>("Frequency");
  return names;
}

const LfoArray& LFOConfig::getLFOEnabledNames() {
  static const LfoArray names = perLfo<LfoArray>("Enabled");
  return names;
}

const LfoArray& LFOConfig::getLFOSyncFracNames() {
  static const LfoArray names = perLfo<LfoArray>("Sync Fraction");
  return names;
}

const LfoArray& LFOConfig::getLFOSyncEnableNames() {
  // Same four IDs as getLFOSyncNames, held in an array instead of a vector.
  static const LfoArray names = perLfo<LfoArray>("Sync");
  return names;
}

const Strings& LFOConfig::getLFOSyncNames() {
  static const Strings names = perLfo<Strings>("Sync");
  return names;
}

const Strings& LFOConfig::getLFOFadeNames() {
  static const Strings names = perLfo<Strings>("Fade In");
  return names;
}

const Strings& LFOConfig::getLFOPhaseNames() {
  static const Strings names = perLfo<Strings>("Phase");
  return names;
}

const Strings& LFOConfig::getLFORetrigNames() {
  static const Strings names = perLfo<Strings>("Retrigger");
  return names;
}

// Destinations follow the same order as getModulatedParams and getParams: Freq, Timbre, Morph,
// Harmonics, Cutoff, Pan.
const Strings& LFOConfig::getXParamNames() {
  static const Strings names{"LFO Freq X Pos",  "LFO Timbre X Pos", "LFO Morph X Pos",
                             "LFO Harmonics X Pos", "LFO Cutoff X Pos", "LFO Pan X Pos"};
  return names;
}

const Strings& LFOConfig::getYParamNames() {
  static const Strings names{"LFO Freq Y Pos",  "LFO Timbre Y Pos", "LFO Morph Y Pos",
                             "LFO Harmonics Y Pos", "LFO Cutoff Y Pos", "LFO Pan Y Pos"};
  return names;
}

const std::array<juce::String, LFOConfig::kNumDestinations>& LFOConfig::getModulatedParams() {
  static const std::array<juce::String, kNumDestinations> names{
      "LFO Freq Amount",      "LFO Timbre Amount", "LFO Morph Amount",
      "LFO Harmonics Amount", "LFO Cutoff Amount", "LFO Pan Amount"};
  return names;
}

// isEngineTarget is true for the four oscillator destinations and false for cutoff and pan.
const std::vector<LFOConfig::ModulationParameter>& LFOConfig::getParams() {
  // "Global Pan" names no parameter: the pan destination has no target in the tree.
  static const std::vector<ModulationParameter> params{
      {"Osc Frequency", "FREQ", "LFO Freq Amount", true},
      {"Osc Timbre", "TIMBRE", "LFO Timbre Amount", true},
      {"Osc Morph", "MORPH", "LFO Morph Amount", true},
      {"Osc Harmonics", "HARMO", "LFO Harmonics Amount", true},
      {"Filter Freq", "FILTER", "LFO Cutoff Amount", false},
      {"Global Pan", "PAN", "LFO Pan Amount", false}};
  return params;
}
