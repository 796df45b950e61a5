/*
 * Maps each modulation destination to its embedded SVG bytes. Each one is looked up by resource
 * name once, on first use, and cached in function-local statics.
 */
#include "LfoIcons.h"

#include "EditorBinaryData.h"

const std::array<const char*, LFOConfig::kNumDestinations>& LfoIcons::getLFOIconResourceNames() {
  static const std::array<const char*, LFOConfig::kNumDestinations> names{
      "LFO_FREQ_svg", "LFO_TIMBRE_svg", "LFO_MORPH_svg", "LFO_HARMO_svg", "LFO_FILTER_svg", "LFO_STEREO_svg"};
  return names;
}

const std::array<LfoIcons::IconEntry, LFOConfig::kNumDestinations>& LfoIcons::getLFOIcons() {
  static const std::array<IconEntry, LFOConfig::kNumDestinations> icons = [] {
    std::array<IconEntry, LFOConfig::kNumDestinations> result{};
    for (size_t d = 0; d < result.size(); ++d) {
      result[d] = {nullptr, 0};
      int size = 0;
      // A name not found in the embedded data leaves that entry as null and 0, which callers check
      // before drawing.
      if (const char* data = EditorData::getNamedResource(getLFOIconResourceNames()[d], size)) result[d] = {data, size};
    }
    return result;
  }();
  return icons;
}
