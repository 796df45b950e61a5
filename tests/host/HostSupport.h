#pragma once

// What the host's tests share: loading the built VST3 bundle, finding our
// parameters among the wrapper's, and checking what a render produced.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace quorvexhost {

constexpr int kOurParameterCount = 223;

inline juce::StringArray expectedParameterIds() {
  juce::StringArray ids;
  ids.addLines(juce::File(QUORVEX_PARAMETER_IDS_FILE).loadFileAsString());
  ids.removeEmptyStrings();
  return ids;
}

// How JUCE's VST3 wrapper turns a string ID into a VST3 parameter ID.
inline juce::String vst3IdFor(const juce::String& id) {
  return juce::String(static_cast<juce::uint32>(id.hashCode()) & 0x7fffffffu);
}

inline std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double rate = 48000.0, int block = 512) {
  juce::AudioPluginFormatManager manager;
  manager.addFormat(new juce::VST3PluginFormat());
  auto* format = manager.getFormat(0);
  juce::OwnedArray<juce::PluginDescription> found;
  const auto bundle = juce::File(juce::String(QUORVEX_VST3_BUNDLE)).getFullPathName();
  format->findAllTypesForFile(found, bundle);
  if (found.isEmpty()) {
    ADD_FAILURE() << "no plug-in found in " << bundle;
    return nullptr;
  }
  juce::String error;
  auto instance = manager.createPluginInstance(*found[0], rate, block, error);
  EXPECT_TRUE(instance != nullptr) << error;
  return instance;
}

inline juce::PluginDescription describe() {
  juce::VST3PluginFormat format;
  juce::OwnedArray<juce::PluginDescription> found;
  format.findAllTypesForFile(found, juce::File(juce::String(QUORVEX_VST3_BUNDLE)).getFullPathName());
  return found.isEmpty() ? juce::PluginDescription() : *found[0];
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
        if (!std::isfinite(v)) finite = false;
        else if (v != 0.0f && std::fabs(v) < FLT_MIN) denormalFree = false;
        peak = juce::jmax(peak, std::fabs(v));
      }
  }
};

}  // namespace quorvexhost
