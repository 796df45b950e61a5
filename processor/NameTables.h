#pragma once

// The fixed vocabulary of the instrument: parameter IDs in their canonical
// order, LFO tempo-sync labels and the LFO corners of the modulation pad.
// Built once during static initialisation and only read afterwards, so they
// need no locks. The panels' knob labels and help texts are in
// editor/PanelTexts.h.

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <vector>

#include "ParameterTable.h"

// The 147 fixed parameter IDs, from the parameter table. The processor registers
// its listeners and primes its parameters in this order, which differs from the
// layout order.
inline const std::vector<juce::String> parameterNames = [] {
  std::vector<juce::String> ids;
  for (const int row : quorvex::params::kRowsInListOrder)
    ids.emplace_back(quorvex::params::kFixedParameters[row].id);
  return ids;
}();

// IDs that get no "Aut-" twin. PluginProcessor::excludedParametersFromAutomations
// is this list; it is only ever searched, so its order carries no meaning.
inline const std::vector<juce::String> kExcludedParametersFromAutomations = [] {
  std::vector<juce::String> ids;
  for (const int row : quorvex::params::kRowsInListOrder)
    if (!quorvex::params::kFixedParameters[row].hasTwin)
      ids.emplace_back(quorvex::params::kFixedParameters[row].id);
  return ids;
}();

// True when the ID gets an "Aut-" twin (whole, case-sensitive comparison).
inline bool hasAutomationTwin(const juce::String& parameterID) {
  return std::none_of(kExcludedParametersFromAutomations.begin(),
                      kExcludedParametersFromAutomations.end(),
                      [&](const juce::String& e) { return e == parameterID; });
}

// Choices of the "LFO n Sync Fraction" parameters; the index is the sync-fraction index.
inline const juce::StringArray lfoSyncFractions(quorvex::params::kLfoSyncFractions,
                                                static_cast<int>(std::size(quorvex::params::kLfoSyncFractions)));

// Index into a table of `size` entries from a stored or automated value, which may be
// anything a host or an old document sends.
inline int clampedTableIndex(int index, int size) noexcept {
  return size <= 0 ? 0 : std::clamp(index, 0, size - 1);
}

// Sync-fraction index from a parameter's plain value (rounded, then clamped to 0..17).
inline int lfoSyncFractionIndex(float value) noexcept {
  if (std::isnan(value)) return 0;
  const float limited = std::clamp(value, 0.0f, 17.0f);
  return clampedTableIndex(static_cast<int>(limited + 0.5f), 18);
}

struct LFOUtils {
  struct Corner {
    float x;
    float y;
  };
  // Corners of the XY modulation pad owned by LFO 1..4, in pad coordinates (y up).
  static constexpr std::array<Corner, 4> lfoPositions{Corner{0.0f, 1.0f}, Corner{1.0f, 1.0f}, Corner{0.0f, 0.0f},
                                                      Corner{1.0f, 0.0f}};
};
