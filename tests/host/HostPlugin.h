#pragma once

// The built VST3 as a host holds it: loading the bundle, finding our
// parameters among the wrapper's, and checking what a render produced.
// Shared by the host tests and the host benchmarks.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace quorvexhost {

constexpr int kOurParameterCount = 223;

// How JUCE's VST3 wrapper turns a string ID into a VST3 parameter ID.
inline juce::String vst3IdFor(const juce::String& id) {
  return juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
}

// The plug-in of the bundle at `bundle`, or nothing with the reason in `error`.
inline std::unique_ptr<juce::AudioPluginInstance> openPlugin(const juce::String& bundle, double rate, int block,
                                                             juce::String& error) {
  juce::AudioPluginFormatManager manager;
  manager.addFormat(new juce::VST3PluginFormat());
  juce::OwnedArray<juce::PluginDescription> found;
  manager.getFormat(0)->findAllTypesForFile(found, juce::File(bundle).getFullPathName());
  if (found.isEmpty()) {
    error = "no plug-in found in " + juce::File(bundle).getFullPathName();
    return nullptr;
  }
  return manager.createPluginInstance(*found[0], rate, block, error);
}

// Our own parameters come first; the wrapper appends "Bypass" and the hidden
// MIDI-controller parameters.
inline juce::Array<juce::AudioProcessorParameter*> ourParameters(juce::AudioPluginInstance& p) {
  juce::Array<juce::AudioProcessorParameter*> result;
  const auto all = p.getParameters();
  for (int i = 0; i < juce::jmin(kOurParameterCount, all.size()); ++i) result.add(all[i]);
  return result;
}

inline juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& p, const juce::String& id) {
  const auto vstId = vst3IdFor(id);
  for (auto* param : p.getParameters())
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(param))
      if (hosted->getParameterID() == vstId) return param;
  return nullptr;
}

struct RenderCheck {
  bool finite = true;
  bool denormalFree = true;
  float peak = 0.0f;

  void scan(const juce::AudioBuffer<float>& b) {
    for (int c = 0; c < b.getNumChannels(); ++c)
      for (int i = 0; i < b.getNumSamples(); ++i) {
        const float v = b.getSample(c, i);
        if (!std::isfinite(v))
          finite = false;
        else if (v != 0.0f && std::fabs(v) < FLT_MIN)
          denormalFree = false;
        peak = juce::jmax(peak, std::fabs(v));
      }
  }
};

}  // namespace quorvexhost
