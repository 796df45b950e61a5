#pragma once

// The icons of the six modulation destinations, taken from the editor's
// embedded data, in LFOConfig's destination order.

#include "processor/LFOConfig.h"

#include <array>

class LfoIcons {
 public:
  // One embedded SVG: its bytes and size. Null and 0 while the icon is not embedded.
  struct IconEntry {
    const char* data;
    int size;
  };

  static const std::array<IconEntry, LFOConfig::kNumDestinations>& getLFOIcons();
  // Names of the embedded SVG resources behind getLFOIcons, by destination.
  static const std::array<const char*, LFOConfig::kNumDestinations>& getLFOIconResourceNames();

  LfoIcons() = delete;
};
