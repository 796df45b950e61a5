/*
 * Helpers shared by the processor tests: setting and reading parameters in plain units, patterned
 * 4096-byte user-data blocks, saving and restoring state through the host calls, wrapping document
 * text in the framework's binary envelope and reading it back as XML, and taking a lane's index
 * from its parameter's index.
 */
#pragma once

#include <string>

#include "PluginProcessor.h"
#include "StateEnvelope.h"

namespace testutil {

inline void set(PluginProcessor& p, const juce::String& id, float plain) {
  auto* param = p.parameters.getParameter(id);
  // Converted to 0..1 and sent as a change the host is told about.
  param->setValueNotifyingHost(param->convertTo0to1(plain));
}

inline float get(PluginProcessor& p, const juce::String& id) {
  return p.parameters.getRawParameterValue(id)->load();
}

// A user-data block whose bytes run seed, seed + stride, ... (mod 256).
inline std::array<uint8_t, 4096> userDataPattern(uint8_t seed, size_t stride = 7) {
  std::array<uint8_t, 4096> block{};
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(seed + i * stride);
  return block;
}

inline juce::MemoryBlock save(PluginProcessor& p) {
  juce::MemoryBlock block;
  p.getStateInformation(block);
  return block;
}

inline void load(PluginProcessor& p, const juce::MemoryBlock& block) {
  p.setStateInformation(block.getData(), (int)block.getSize());
}

// A sentinel that no real length takes, meaning the text's own size is used.
constexpr long long kTrueLength = -(1LL << 40);

// The framework's envelope around a document text, with its true length
// field unless another is given.
inline juce::MemoryBlock envelope(const std::string& text, long long declaredLength = kTrueLength) {
  return declaredLength == kTrueLength ? quorvextest::envelope(text.data(), text.size())
                                       : quorvextest::envelope(text.data(), text.size(), declaredLength);
}

inline std::unique_ptr<juce::XmlElement> documentOf(const juce::MemoryBlock& block) {
  return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int)block.getSize());
}

// Lanes are indexed in parameter order.
inline int laneIndex(PluginProcessor& p, const juce::String& id) {
  return p.parameters.getParameter(id)->getParameterIndex();
}

}  // namespace testutil
