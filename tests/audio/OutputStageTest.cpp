// The voice filters and the output stage inside the processor: every setting
// reaches its effect, closed mixes leave the sound alone, lanes are heard,
// the limiter holds full scale, and a mono output gets gain and limiter.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "AudioTestRig.h"
#include "ProcessorInternals.h"

namespace {

using Settings = std::vector<std::pair<const char*, float>>;

constexpr double kRate = 48000.0;
constexpr int kBlock = 480;

void setPlain(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

struct Output {
  std::vector<float> left, right;
};

// A rig whose voices play sines (or another probe signal) at the notes given.
struct Player {
  audiotest::ProcessorRig rig{kRate, kBlock};
  PluginProcessor& p = *rig.processor;

  explicit Player(const Settings& settings,
                  audiotest::ProbeEngine::Signal signal = audiotest::ProbeEngine::Signal::Sine,
                  float level = 0.5f) {
    for (auto& engine : rig.engines) {
      engine->signal = signal;
      engine->amplitude = level;
    }
    for (const auto& [id, value] : settings) setPlain(p, id, value);
  }

  Output play(const std::vector<int>& notes, int blocks, int channels = 2) {
    Output out;
    juce::AudioBuffer<float> buffer(channels, kBlock);
    for (int b = 0; b < blocks; ++b) {
      juce::MidiBuffer midi;
      if (b == 0)
        for (int note : notes) midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)110), 0);
      p.processBlock(buffer, midi);
      out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kBlock);
      if (channels > 1)
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kBlock);
    }
    return out;
  }
};

float largestDifference(const Output& a, const Output& b) {
  float d = 0.0f;
  for (size_t i = 0; i < a.left.size(); ++i) d = std::max(d, std::abs(a.left[i] - b.left[i]));
  for (size_t i = 0; i < a.right.size(); ++i) d = std::max(d, std::abs(a.right[i] - b.right[i]));
  return d;
}

float peak(const Output& x) {
  float m = 0.0f;
  for (const auto* channel : {&x.left, &x.right})
    for (float v : *channel) m = std::max(m, std::abs(v));
  return m;
}

// RMS of the left channel from `from` on.
double rms(const std::vector<float>& x, size_t from) {
  double e = 0.0;
  for (size_t i = from; i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(x.size() - from));
}

const std::vector<int> kChord = {48, 55, 64, 71};
constexpr int kBlocks = 40;  // 0.4 s, long enough for the first echoes

Output render(const Settings& settings) { return Player(settings).play(kChord, kBlocks); }

Settings plus(Settings base, const Settings& more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Each row opens the stage it needs, then changes one setting: the sound
// must change, so no setting is left unwired.
TEST(OutputStage, EverySettingReachesItsStage) {
  struct Row {
    Settings base;
    const char* id;
    float value;
  };
  const Settings lowPass = {{"Filter Freq", 0.25f}};
  const Settings distortion = {{"Dist Mix", 0.5f}};
  const Settings chorus = {{"FX Modulation Mix", 0.5f}};
  const Settings phaser = {{"FX Modulation Mix", 0.5f}, {"FX Modulation Select", 1.0f}};
  const Settings freeDelay = {{"Delay Mix", 0.5f}, {"Delay Synced", 0.0f}};
  const Settings syncedDelay = {{"Delay Mix", 0.5f}};
  const Settings reverb = {{"Reverb Mix", 0.5f}};
  const Settings hot = {{"Global Gain", 6.0f}};
  const Row rows[] = {
      {lowPass, "Filter On", 0.0f},
      {lowPass, "Filter Freq", 0.75f},
      {lowPass, "Filter Reso", 1.0f},
      {{}, "Dist Mix", 0.5f},
      {distortion, "Dist Input", 3.5f},
      {distortion, "Dist Strenght", 0.9f},
      {distortion, "Dist Model", 4.0f},
      {{}, "FX Modulation Mix", 0.5f},
      {chorus, "FX Modulation Select", 1.0f},
      {chorus, "Chorus Rate", 4.0f},
      {chorus, "Chorus Depth", 0.9f},
      {chorus, "Chorus Feedback", 0.8f},
      {phaser, "Phaser Rate", 5.0f},
      {phaser, "Phaser Depth", 0.9f},
      {phaser, "Phaser Frequency", 3000.0f},
      {phaser, "Phaser Feedback", 0.1f},
      {{}, "Delay Mix", 0.5f},
      {freeDelay, "Delay Time", 40.0f},
      {freeDelay, "Delay Feedback", 0.9f},
      {freeDelay, "Delay Spread", 0.2f},
      {freeDelay, "Delay Synced", 1.0f},
      {syncedDelay, "Delay SyncedTime", 2.0f},
      {{}, "Reverb Mix", 0.5f},
      {reverb, "Reverb Time", 0.2f},
      {reverb, "Reverb Damping", 0.1f},
      {reverb, "Reverb Diffusion", 0.1f},
      {{}, "Global Gain", -12.0f},
      {plus(hot, {{"Limiter On", 0.0f}}), "Limiter On", 1.0f},
  };
  for (const auto& row : rows) {
    const auto before = render(row.base);
    const auto after = render(plus(row.base, {{row.id, row.value}}));
    EXPECT_GT(largestDifference(before, after), 1e-4f) << row.id << " is not heard";
  }
}

// Closed mixes leave every effect out whatever its other settings, and with
// the limiter off and the gain at 0 dB the output is the voice mix itself.
TEST(OutputStage, ClosedMixesAndUnityGainLeaveTheVoiceMixAlone) {
  const Settings quietLimiter = {{"Limiter On", 0.0f}};
  const Settings busySettings = {
      {"Limiter On", 0.0f},       {"Dist Model", 3.0f},         {"Dist Strenght", 1.0f},
      {"Dist Input", 4.0f},       {"FX Modulation Select", 1.0f}, {"Chorus Rate", 5.0f},
      {"Phaser Frequency", 200.0f}, {"Delay Time", 20.0f},       {"Delay Synced", 0.0f},
      {"Delay Feedback", 0.95f},  {"Reverb Time", 1.0f},        {"Reverb Diffusion", 0.9f}};
  EXPECT_EQ(largestDifference(render(quietLimiter), render(busySettings)), 0.0f);

  // Blocks of 12 are written directly: each block is the mix just rendered.
  Player player(quietLimiter);
  auto& p = player.p;
  juce::AudioBuffer<float> buffer(2, 12);
  int compared = 0;
  for (int b = 0; b < 400; ++b) {
    juce::MidiBuffer midi;
    if (b == 0) midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    p.processBlock(buffer, midi);
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(buffer.getSample(0, i), internals(p).renderDriver.mixLeft[i] * tevra::RenderDriver::kOutputScale) << b;
      ASSERT_EQ(buffer.getSample(1, i), internals(p).renderDriver.mixRight[i] * tevra::RenderDriver::kOutputScale) << b;
      compared += buffer.getSample(0, i) != 0.0f;
    }
  }
  EXPECT_GT(compared, 1000);
}

TEST(OutputStage, LimiterHoldsFullScaleOnAHotPatch) {
  const std::vector<int> eight = {36, 43, 48, 55, 60, 64, 67, 72};
  auto hot = [&](float limiter) {
    return Player({{"Global Gain", 6.0f}, {"Limiter On", limiter}}, audiotest::ProbeEngine::Signal::Noise, 1.0f)
        .play(eight, 20);
  };
  EXPECT_GT(peak(hot(0.0f)), 2.0f) << "the patch should be hot";
  EXPECT_LE(peak(hot(1.0f)), 1.0f);
}

// A mono host: the effects stay out, the output gain and the limiter apply.
TEST(OutputStage, MonoOutputGetsGainAndLimiterButNoEffects) {
  const Settings plain = {{"Limiter On", 0.0f}};
  const auto unity = Player(plain).play(kChord, kBlocks, 1);
  const auto withEffects = Player(plus(plain, {{"Dist Mix", 0.7f},
                                                 {"FX Modulation Mix", 0.5f},
                                                 {"Delay Mix", 0.5f},
                                                 {"Reverb Mix", 0.5f}}))
                               .play(kChord, kBlocks, 1);
  EXPECT_EQ(largestDifference(unity, withEffects), 0.0f);

  // -60 dB is reached within the 20 ms ramp; after that it is exact.
  const auto quiet = Player(plus(plain, {{"Global Gain", -60.0f}})).play(kChord, kBlocks, 1);
  const size_t settled = 2 * kBlock;
  EXPECT_NEAR(rms(quiet.left, settled) / rms(unity.left, settled), 0.001, 1e-5);

  const auto limited =
      Player({{"Global Gain", 6.0f}}, audiotest::ProbeEngine::Signal::Noise, 1.0f).play({36, 48, 60, 72, 84}, 20, 1);
  EXPECT_LE(peak(limited), 1.0f);
}

// Playback writes a lane into its twin and dispatches it; the sound follows
// the lane while the control keeps its own value, for the output gain, the
// mixes and the delay's settings alike.
TEST(OutputStage, LanesPlayingBackAreHeard) {
  struct Row {
    Settings base;
    const char* id;
    float laneValue;
  };
  const Row rows[] = {
      {{}, "Global Gain", -60.0f},
      {{}, "Dist Mix", 0.8f},
      {{}, "FX Modulation Mix", 0.6f},
      {{}, "Delay Mix", 0.5f},
      {{}, "Reverb Mix", 0.6f},
      {{{"Delay Mix", 0.5f}, {"Delay Synced", 0.0f}}, "Delay Time", 30.0f},
      {{{"Filter Freq", 0.25f}, {"Filter On", 0.0f}}, "Filter On", 1.0f},  // a lane of zeros is no lane
  };
  for (const auto& row : rows) {
    auto withLane = [&](bool lane) {
      Player player(row.base);
      auto& p = player.p;
      if (lane) {
        auto document = p.createStateDocument();
        juce::StringArray steps;
        for (int i = 0; i < 256; ++i) steps.add(juce::String(row.laneValue));
        document->setAttribute(AutomationManager::attributeNameFor(row.id), steps.joinIntoString(", "));
        EXPECT_TRUE(p.applyStateDocument(*document));
      }
      setPlain(p, "Keyb ModWheel", 1.0f);
      setPlain(p, "Global Autom Active", 1.0f);
      return player.play(kChord, kBlocks);
    };
    const auto without = withLane(false);
    const auto with = withLane(true);
    EXPECT_GT(largestDifference(without, with), 1e-4f) << "a lane on " << row.id << " is not heard";
    if (juce::String(row.id) == "Global Gain") {
      EXPECT_LT(rms(with.left, 4 * kBlock), 0.01 * rms(without.left, 4 * kBlock));
    }
  }
}

// A state file may hold lane steps far outside a parameter's range; played
// back they must stay as harmless as the range's own ends.
TEST(OutputStage, LaneValuesBeyondTheRangePlayAsItsEnds) {
  struct Row {
    const char* id;
    float laneValue, rangeEnd;
  };
  const Row rows[] = {{"Global Gain", 1.0e30f, 6.0f},  {"Global Gain", -1.0e30f, -60.0f},
                      {"Reverb Mix", 1.0e30f, 1.0f},   {"Delay Feedback", 1.0e30f, 0.95f},
                      {"Dist Input", -1.0e30f, 1.0f},  {"Filter Reso", 1.0e30f, 5.0f}};
  const Settings open = {{"Limiter On", 0.0f}, {"Reverb Mix", 0.3f}, {"Delay Mix", 0.3f}, {"Dist Mix", 0.5f}};
  for (const auto& row : rows) {
    auto withLaneOf = [&](float value) {
      Player player(open);
      auto& p = player.p;
      auto document = p.createStateDocument();
      juce::StringArray steps;
      for (int i = 0; i < 256; ++i) steps.add(juce::String(value));
      document->setAttribute(AutomationManager::attributeNameFor(row.id), steps.joinIntoString(", "));
      EXPECT_TRUE(p.applyStateDocument(*document));
      setPlain(p, "Keyb ModWheel", 1.0f);
      setPlain(p, "Global Autom Active", 1.0f);
      return player.play(kChord, kBlocks);
    };
    const auto beyond = withLaneOf(row.laneValue);
    const auto atEnd = withLaneOf(row.rangeEnd);
    EXPECT_EQ(largestDifference(beyond, atEnd), 0.0f) << row.id << " = " << row.laneValue;
    EXPECT_TRUE(std::isfinite(peak(beyond))) << row.id;
  }
}

TEST(OutputStage, DelayFollowsTheHostTempoOrTheStandaloneOne) {
  struct Head : juce::AudioPlayHead {
    juce::Optional<PositionInfo> getPosition() const override {
      PositionInfo info;
      info.setBpm(90.0);
      return info;
    }
  } head;
  Player player({{"Global Standalone BPM", 75.0f}});
  player.play({}, 1);
  EXPECT_FLOAT_EQ(internals(player.p).effects.delay.getTempo(), 75.0f);
  player.p.setPlayHead(&head);
  player.play({}, 1);
  EXPECT_FLOAT_EQ(internals(player.p).effects.delay.getTempo(), 90.0f);
  player.p.setPlayHead(nullptr);
}

// "Filter Freq" 0.25 is a low-pass at about 632 Hz, 0.75 a high-pass there.
TEST(OutputStage, VoiceFilterCutsOnTheSideItsPositionChooses) {
  struct Row {
    float position;
    int note;  // far on the cut side of 632 Hz
  };
  for (const auto& row : {Row{0.25f, 96}, Row{0.75f, 33}}) {
    const auto open = Player({{"Filter On", 0.0f}}).play({row.note}, 20);
    const auto filtered = Player({{"Filter Freq", row.position}}).play({row.note}, 20);
    const size_t settled = 5 * kBlock;
    EXPECT_LT(rms(filtered.left, settled), 0.2 * rms(open.left, settled)) << row.position;
    EXPECT_GT(rms(filtered.left, settled), 0.0) << row.position;
  }
}

}  // namespace
