// A lane that arrives with a state plays back through the render into its
// "Aut-" twin, at the loop's step timing and with the mod wheel's depth.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

namespace {

void setPlain(PluginProcessor& p, const juce::String& id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

float plain(PluginProcessor& p, const juce::String& id) {
  return p.getValueTreeState().getRawParameterValue(id)->load();
}

TEST(AutomationEndToEnd, LaneFromStatePlaysIntoItsTwin) {
  constexpr double rate = 48000.0;
  constexpr int block = 375;  // one step at 120 BPM and 48 kHz
  PluginProcessor p;
  p.setPlayConfigDetails(0, 2, rate, block);
  p.prepareToPlay(rate, block);

  auto doc = p.createStateDocument();
  juce::StringArray steps;
  for (int i = 0; i < 256; ++i) steps.add(juce::String::formatted("%.3f", (i % 64) / 64.0));
  doc->setAttribute(AutomationManager::attributeNameFor("Osc Timbre"), steps.joinIntoString(", "));
  ASSERT_TRUE(p.applyStateDocument(*doc));

  setPlain(p, "Global Standalone BPM", 120.0f);
  setPlain(p, "Osc Timbre", 0.9f);
  setPlain(p, "Keyb ModWheel", 1.0f);
  setPlain(p, "Global Autom Active", 1.0f);

  juce::AudioBuffer<float> buffer(2, block);
  juce::MidiBuffer midi;
  std::vector<float> twin;
  for (int b = 0; b < 200; ++b) {
    p.processBlock(buffer, midi);
    twin.push_back(plain(p, "Aut-Osc Timbre"));
  }
  // The twin walks the recorded ramp, one step per 375 samples.
  int rising = 0;
  for (size_t i = 1; i < twin.size(); ++i)
    if (twin[i] > twin[i - 1]) ++rising;
  EXPECT_GT(rising, 150) << "twin does not follow the lane";
  for (float v : twin) EXPECT_LE(v, 63.0f / 64.0f + 1e-3f);

  // Half depth mixes lane and control.
  setPlain(p, "Keyb ModWheel", 0.5f);
  p.processBlock(buffer, midi);
  const float mixed = plain(p, "Aut-Osc Timbre");
  EXPECT_GE(mixed, 0.45f - 1e-3f);  // 0.5 * 0.9 + 0.5 * lane >= 0.45
}

}  // namespace
