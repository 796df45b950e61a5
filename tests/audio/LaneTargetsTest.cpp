// Every parameter with an "Aut-" twin, taken from the parameter table: a lane
// playing a value is heard exactly as the control set to that value would
// be, while the control keeps its own value. Each row renders three
// processors through the whole render: the lane playing, the control moved
// at the same moment instead, and neither; a setting of the row's target
// makes it audible where its default would hide it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "processor/PluginProcessor.h"

namespace {

namespace params = quorvex::params;

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;
constexpr int kLeadBlocks = 2;   // before the lane (or the control) takes over
// The keys go down a block after that: the LFO mix of a block comes before
// its lanes, so a lane on an LFO amount is mixed in from the next block.
constexpr int kKeysDown = kLeadBlocks + 1;
constexpr int kHeldBlocks = 30;  // keys down
constexpr int kTailBlocks = 20;  // keys up
constexpr int kChord[] = {48, 55, 64};

using Settings = std::vector<std::pair<juce::String, float>>;

// What makes a change of the row's target audible with a held chord.
Settings contextFor(const params::Parameter& row) {
  using T = params::Target;
  const juce::String id(row.id);
  const juce::String lfo = "LFO " + juce::String(row.arg + 1);
  const Settings lfoHeard = {{lfo + " Enabled", 1.0f}, {"LFO Timbre Amount", 1.0f}, {"LFO Freq Amount", 12.0f}};
  switch (row.target) {
    case T::PlayModes: return id == "Arp Mode" ? Settings{{"Arpeggiator", 1.0f}} : Settings{};
    case T::ArpRate: return {{"Arpeggiator", 1.0f}};
    case T::ArpOctave:
    case T::ArpSkip: return {{"Arpeggiator", 1.0f}, {"Arp Rate", 0.0f}};  // 1/32: a few rounds of the chord
    case T::LimiterOn: return {{"Global Gain", 6.0f}, {"Dist Mix", 1.0f}, {"Dist Input", 4.0f}};
    case T::LfoFrequency:
    case T::LfoShape: return lfoHeard;
    case T::LfoSyncFraction: {
      auto s = lfoHeard;
      s.push_back({lfo + " Sync", 1.0f});
      return s;
    }
    case T::FilterOn:
    case T::FilterResonance: return {{"Filter Freq", 0.25f}};
    case T::DistInput:
    case T::DistStrength:
    case T::DistModel: return {{"Dist Mix", 0.5f}};
    case T::ModulationSelect:
    case T::ChorusRate:
    case T::ChorusDepth:
    case T::ChorusFeedback: return {{"FX Modulation Mix", 0.5f}};
    case T::PhaserRate:
    case T::PhaserDepth:
    case T::PhaserFrequency:
    case T::PhaserFeedback: return {{"FX Modulation Mix", 0.5f}, {"FX Modulation Select", 1.0f}};
    case T::Delay:
      if (row.arg == params::DelaySetting::Mix) return {};
      if (row.arg == params::DelaySetting::Time) return {{"Delay Mix", 0.5f}, {"Delay Synced", 0.0f}};
      return {{"Delay Mix", 0.5f}};
    case T::ReverbTime:
    case T::ReverbDamping:
    case T::ReverbDiffusion: return {{"Reverb Mix", 0.5f}};
    case T::None:
    case T::MpeKeys:
    case T::AutomationLength:
    case T::AutomationActive:
    case T::AutomationDepth:
    case T::Engine:
    case T::Voice:
    case T::VelocityVolume:
    case T::VelocityLpg:
    case T::NoteHold:
    case T::PitchBend:
    case T::PitchBendRangeUp:
    case T::PitchBendRangeDown:
    case T::OutputGain:
    case T::MpeRouting:
    case T::LfoRetrigger:
    case T::LfoSync:
    case T::LfoPhase:
    case T::LfoFadeIn:
    case T::LfoAmount:
    case T::FilterCutoff:
    case T::DistMix:
    case T::ModulationMix:
    case T::ReverbMix: return {};
  }
  return {};
}

float snapped(juce::RangedAudioParameter& parameter, float plain) {
  return parameter.convertFrom0to1(parameter.convertTo0to1(plain));
}

// The control holds `from`, the lane plays `to`: another value of the
// parameter than its default. A lane of zeros loads as no lane, so `to` is
// the one of the two that is not 0.
struct Change {
  float from, to;
};

Change changeFor(const params::Parameter& row, juce::RangedAudioParameter& parameter) {
  const float span = row.end - row.start;
  float other;
  if (row.kind == params::Kind::Float || row.kind == params::Kind::LfoShape) {
    other = row.start + 0.3f * span;
    if (std::abs(other - row.defaultValue) < 0.1f * span) other = row.start + 0.7f * span;
  } else {
    other = row.defaultValue + 1.0f <= row.end ? row.defaultValue + 1.0f : row.defaultValue - 1.0f;
  }
  const float a = snapped(parameter, row.defaultValue);
  const float b = snapped(parameter, other);
  return b == 0.0f ? Change{b, a} : Change{a, b};
}

juce::RangedAudioParameter& parameterOf(PluginProcessor& p, const juce::String& id) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  if (parameter == nullptr) throw std::runtime_error(("no parameter " + id).toStdString());
  return *parameter;
}

void setPlain(PluginProcessor& p, const juce::String& id, float plain) {
  auto& parameter = parameterOf(p, id);
  parameter.setValueNotifyingHost(parameter.convertTo0to1(plain));
}

float plainOf(PluginProcessor& p, const juce::String& id) {
  return p.getValueTreeState().getRawParameterValue(id)->load();
}

enum class Way { Lane, Control, Neither };

struct Rendered {
  std::vector<float> left, right;
  float control = 0.0f, twin = 0.0f;  // plain values after the render
};

Rendered render(const params::Parameter& row, const Settings& context, Change change, Way way) {
  auto p = std::make_unique<PluginProcessor>();
  p->setPlayConfigDetails(0, 2, kRate, kBlock);
  p->prepareToPlay(kRate, kBlock);
  for (const auto& [id, value] : context) setPlain(*p, id, value);
  setPlain(*p, row.id, change.from);
  setPlain(*p, "Keyb ModWheel", 1.0f);  // the lane alone, not mixed with the control
  if (way == Way::Lane) {
    juce::XmlElement document("QuorvexParameters");
    juce::StringArray steps;
    for (int i = 0; i < 256; ++i) steps.add(juce::String::formatted("%.9g", static_cast<double>(change.to)));
    document.setAttribute(AutomationManager::attributeNameFor(row.id), steps.joinIntoString(", "));
    p->automationManager.loadAutomationsFromPreset(&document);
  }

  Rendered out;
  juce::AudioBuffer<float> buffer(2, kBlock);
  for (int b = 0; b < kKeysDown + kHeldBlocks + kTailBlocks; ++b) {
    juce::MidiBuffer midi;
    if (b == kLeadBlocks) {
      // The lane plays from this block's automation stage on; the control
      // moves just before the same block.
      setPlain(*p, "Global Autom Active", 1.0f);
      if (way == Way::Control) setPlain(*p, row.id, change.to);
    }
    if (b == kKeysDown)
      for (int note : kChord) midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
    if (b == kKeysDown + kHeldBlocks)
      for (int note : kChord) midi.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    p->processBlock(buffer, midi);
    out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
    out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);
  }
  out.control = plainOf(*p, row.id);
  out.twin = plainOf(*p, juce::String("Aut-") + row.id);
  return out;
}

float largestDifference(const Rendered& a, const Rendered& b) {
  float d = 0.0f;
  for (size_t i = 0; i < a.left.size(); ++i)
    d = std::max({d, std::abs(a.left[i] - b.left[i]), std::abs(a.right[i] - b.right[i])});
  return d;
}

TEST(LaneTargets, EveryLaneIsHeardAsItsControlWouldBe) {
  int rows = 0;
  for (const auto& row : params::kFixedParameters) {
    if (!row.hasTwin) continue;
    ++rows;
    const auto context = contextFor(row);
    for (const auto& setting : context) ASSERT_NE(setting.first, juce::String(row.id)) << "a context sets its own row";

    Change change{};
    {
      PluginProcessor probe;
      change = changeFor(row, parameterOf(probe, row.id));
    }
    ASSERT_NE(change.from, change.to) << row.id;

    const auto lane = render(row, context, change, Way::Lane);
    const auto control = render(row, context, change, Way::Control);
    const auto neither = render(row, context, change, Way::Neither);

    EXPECT_FLOAT_EQ(lane.control, change.from) << row.id << ": the lane moved its control";
    EXPECT_NEAR(lane.twin, change.to, 1e-4f * (row.end - row.start)) << row.id << ": the twin does not carry the lane";
    EXPECT_EQ(largestDifference(lane, control), 0.0f)
        << row.id << ": a lane playing " << change.to << " is not heard as the control set to it";
    if (row.target == params::Target::None)
      EXPECT_EQ(largestDifference(control, neither), 0.0f) << row.id << " has no sound of its own";
    else
      EXPECT_GT(largestDifference(control, neither), 1e-5f) << row.id << " from " << change.from << " to "
                                                            << change.to << " is not heard in this test";
  }
  EXPECT_EQ(rows, params::kNumTwins);
}

}  // namespace
