/*
 * Builds the host parameter set from the fixed parameter table: one JUCE parameter per row, chosen
 * by the row's kind, followed by one hidden float twin for each row marked for automation. It also
 * defines the LFO-shape range shared by the shape parameters, plus attributes that show and parse
 * a shape by name. getParameterNamesAndAutomationNames lists the fixed IDs in parameterNames
 * order, then the twin IDs in that same order. createParameters takes its twins from that list, so
 * they reach the host in the order kTwinIndex numbers them.
 */
#include <cmath>
#include <memory>

#include "ParameterTable.h"
#include "PluginProcessor.h"

namespace {

namespace params = quorvex::params;

// Six names; the integer part of a shape parameter's value indexes this list.
const juce::StringArray kLfoShapeNames{"Sine", "Triangle", "RampUp", "RampDown", "Pulse", "S&H"};

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const params::Parameter& p) {
  // Every parameter gets version hint 1.
  const juce::ParameterID id{p.id, 1};
  switch (p.kind) {
    case params::Kind::Float: {
      auto attributes = juce::AudioParameterFloatAttributes().withAutomatable(p.hostAutomatable);
      // Skipped when the label text is empty (its first character is 0).
      if (*p.label != 0) attributes = attributes.withLabel(p.label);
      return std::make_unique<juce::AudioParameterFloat>(
          id, p.name, juce::NormalisableRange<float>(p.start, p.end, p.step, p.skew, false),
          p.defaultValue, attributes);
    }
    case params::Kind::LfoShape:
      return std::make_unique<juce::AudioParameterFloat>(id, p.name,
                                                         PluginProcessor::LfoShapeConfig::lfoParamRange,
                                                         p.defaultValue, PluginProcessor::lfo_type_attributes);
    case params::Kind::Choice:
      // A choice's stored default is its index.
      return std::make_unique<juce::AudioParameterChoice>(
          id, p.name, juce::StringArray(p.choices.items, p.choices.count),
          static_cast<int>(p.defaultValue));
    case params::Kind::Bool:
      return std::make_unique<juce::AudioParameterBool>(id, p.name, p.defaultValue != 0.0f);
    case params::Kind::Int:
      return std::make_unique<juce::AudioParameterInt>(id, p.name, static_cast<int>(p.start),
                                                       static_cast<int>(p.end),
                                                       static_cast<int>(p.defaultValue));
  }
  // Reached only when kind holds a value the enum does not name.
  return nullptr;
}

}  // namespace

const std::vector<juce::String> PluginProcessor::excludedParametersFromAutomations =
    kExcludedParametersFromAutomations;

const juce::NormalisableRange<float> PluginProcessor::LfoShapeConfig::lfoParamRange{
    params::kLfoShapeStart, params::kLfoShapeEnd, params::kLfoShapeStep, 1.0f};

const juce::AudioParameterFloatAttributes PluginProcessor::lfo_type_attributes =
    juce::AudioParameterFloatAttributes()
        .withLabel(":1")
        .withStringFromValueFunction([](float value, int) {
          // Truncates: 0.5 shows "Sine", 2.7 shows "RampUp", 5.5 shows "S&H". Non-finite or
          // out-of-range values show "Sine".
          const int index = std::isfinite(value) ? (int)value : 0;
          return kLfoShapeNames[index < 0 || index > 5 ? 0 : index];
        })
        .withValueFromStringFunction([](const juce::String& text) {
          // Exact, case-sensitive match; text that is not a shape name gives 0.
          const int index = kLfoShapeNames.indexOf(text, false);
          return index < 0 ? 0.0f : (float)index;
        });

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameters() {
  juce::AudioProcessorValueTreeState::ParameterLayout layout;
  // Host indices follow table row order: row i is parameter i.
  for (const auto& p : params::kFixedParameters) layout.add(makeParameter(p));

  // Automation twins: construction range 0..1; the processor gives each the
  // range of its source once the tree exists.
  for (const auto& id : getParameterNamesAndAutomationNames())
    if (id.startsWith("Aut-"))
      layout.add(std::make_unique<juce::AudioParameterFloat>(
          juce::ParameterID{id, 1}, id, juce::NormalisableRange<float>(0.0f, 1.0f, 0.01f, 1.0f, false),
          0.0f, juce::AudioParameterFloatAttributes().withAutomatable(false)));
  return layout;
}

std::vector<juce::String> PluginProcessor::getParameterNamesAndAutomationNames() {
  std::vector<juce::String> ids;
  // kNumParameters counts fixed rows plus twins, which is exactly the list's final size.
  ids.reserve(static_cast<size_t>(params::kNumParameters));
  for (const int row : params::kRowsInListOrder) ids.emplace_back(params::kFixedParameters[row].id);
  // Twins are listed in parameterNames order, not row order, which matches kTwinIndex.
  for (const int row : params::kRowsInListOrder)
    if (params::kFixedParameters[row].hasTwin) ids.push_back("Aut-" + juce::String(params::kFixedParameters[row].id));
  return ids;
}
