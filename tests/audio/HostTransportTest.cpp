// The whole processor under a host's transport, block by block: the
// host-synced arpeggiator through loops, rewinds and stops, and the
// automation lanes stopping with the host.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AudioTestRig.h"
#include "HostTransport.h"
#include "ProcessorInternals.h"

namespace {

using quorvextest::HostTransport;

constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kHostBlock = 512;  // not a divisor of a beat: the loop's end cuts a block
constexpr int kChord[] = {60, 64, 67};

void setPlain(PluginProcessor& p, const char* id, float plain) {
  auto* parameter = p.getValueTreeState().getParameter(id);
  ASSERT_NE(parameter, nullptr) << id;
  parameter->setValueNotifyingHost(parameter->convertTo0to1(plain));
}

constexpr int kPulse = 6000;  // samples per 1/16 note at 120 BPM and 48 kHz

// A step heard: the host's position (quarter notes) at the start of the host
// block that started its note, and the samples rendered before that block
// since the run began.
struct Step {
  double ppq;
  juce::int64 at;
};

struct HostedArpeggio {
  audiotest::ProcessorRig rig{kRate, kHostBlock};
  PluginProcessor& p = *rig.processor;
  HostTransport host{kRate, kBpm};
  int lastVoice = -1, lastNote = -1;

  HostedArpeggio() {
    setPlain(p, "Arpeggiator", 1.0f);  // 1/16 notes, up
    p.setPlayHead(&host);
  }
  ~HostedArpeggio() { p.setPlayHead(nullptr); }

  // Renders `beats` of time in the host's blocks and lists the steps heard.
  // The chord goes down in the first block when asked to.
  std::vector<Step> run(double beats, bool pressChord = false) {
    std::vector<Step> steps;
    const auto total = host.toSamples(beats);
    for (juce::int64 done = 0; done < total;) {
      const int n = host.nextBlock(static_cast<int>(std::min<juce::int64>(kHostBlock, total - done)));
      juce::MidiBuffer midi;
      if (pressChord)
        for (int note : kChord) midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)90), 0);
      pressChord = false;
      const double at = host.ppq();
      rig.render(n, midi);
      // Each step starts the next note of the chord on another voice.
      const int voice = internals(p).activeVoices.last();
      const int note = voice >= 0 ? internals(p).voices[voice].getNote() : -1;
      if (note >= 0 && (voice != lastVoice || note != lastNote)) steps.push_back({at, done});
      lastVoice = voice;
      lastNote = note;
      host.advance(n);
      done += n;
    }
    return steps;
  }
};

std::string listed(const std::vector<Step>& steps) {
  std::string s;
  for (const auto& step : steps) s += " " + std::to_string(step.ppq) + "@" + std::to_string(step.at);
  return s;
}

// A steady 1/16 pulse through the whole run, each step in the host block
// that holds its grid position (or, up to 12 samples early, just before it):
// no gap, no double. `atOnce`: the first step in the run's first block.
void expectPulse(const std::vector<Step>& steps, double beats, bool atOnce, const char* what) {
  const double blockBeats = kHostBlock / (kRate * 60.0 / kBpm);
  const auto total = static_cast<juce::int64>(beats * kRate * 60.0 / kBpm);
  ASSERT_FALSE(steps.empty()) << what;
  if (atOnce) {
    EXPECT_EQ(steps.front().at, 0) << what << ":" << listed(steps);
  }
  EXPECT_LE(steps.front().at, kPulse + kHostBlock) << what << ":" << listed(steps);
  for (size_t i = 1; i < steps.size(); ++i) {
    const auto apart = steps[i].at - steps[i - 1].at;
    EXPECT_GT(apart, kPulse - kHostBlock) << what << ", step " << i << ":" << listed(steps);
    EXPECT_LT(apart, kPulse + kHostBlock) << what << ", step " << i << ":" << listed(steps);
  }
  EXPECT_GT(steps.back().at, total - kPulse - kHostBlock) << what << ":" << listed(steps);
  for (const auto& step : steps) {
    const double grid = std::ceil(step.ppq * 4.0 - 1e-9) / 4.0;
    EXPECT_LT(grid - step.ppq, blockBeats) << what << ": off the grid at " << step.ppq;
  }
}

TEST(HostTransport, ArpeggioPlaysEveryPassOfAHostLoop) {
  HostedArpeggio a;
  a.host.loop(0.0, 4.0);
  a.host.playing = true;
  const auto steps = a.run(12.0, true);  // three passes
  expectPulse(steps, 12.0, true, "three passes of a one-bar loop");
  // Sixteen to a pass; the one on the loop's end may come in the last block.
  EXPECT_GE(steps.size(), 48u);
  EXPECT_LE(steps.size(), 49u);
}

TEST(HostTransport, ArpeggioStepsAtOnceAfterARewind) {
  HostedArpeggio a;
  a.host.playing = true;
  expectPulse(a.run(6.1, true), 6.1, true, "first run");

  // Back to beat 2 while playing: the grid starts again there at once.
  a.host.moveTo(2.0);
  expectPulse(a.run(2.1), 2.1, true, "after jumping back while playing");

  // Stop (the keys still held: the arpeggio runs on its own clock meanwhile),
  // rewind to 0 and play again.
  a.host.playing = false;
  a.run(1.0);
  a.host.moveTo(0.0);
  a.host.playing = true;
  expectPulse(a.run(4.1), 4.1, true, "after stop, rewind and play");

  // Ahead by a bar while playing: the grid goes on from there.
  a.host.moveTo(a.host.ppq() + 4.0);
  expectPulse(a.run(2.0), 2.0, false, "after jumping ahead");
}

// A lane on "Osc Timbre" that ramps over the bar: its twin follows it while
// the host plays; a host that stops stops the lane (the twin returns to the
// control's own value, the loop to its start, nothing is recorded) and one
// that plays again picks it up where it stands.
TEST(HostTransport, LanesRunOnlyWhileTheHostPlays) {
  audiotest::ProcessorRig rig{kRate, kHostBlock};
  auto& p = *rig.processor;
  HostTransport host{kRate, kBpm};
  p.setPlayHead(&host);

  juce::XmlElement document("QuorvexParameters");
  juce::StringArray steps;
  for (int i = 0; i < 256; ++i) steps.add(juce::String::formatted("%.3f", 0.1 + 0.8 * i / 256.0));
  document.setAttribute(AutomationManager::attributeNameFor("Osc Timbre"), steps.joinIntoString(", "));
  p.automationManager.loadAutomationsFromPreset(&document);
  setPlain(p, "Osc Timbre", 0.05f);
  setPlain(p, "Keyb ModWheel", 1.0f);
  setPlain(p, "Global Autom Active", 1.0f);
  auto twin = [&] { return p.getValueTreeState().getRawParameterValue("Aut-Osc Timbre")->load(); };
  auto voiceTimbre = [&] { return internals(p).voices[0].getParameter(tevra::VoiceParamId::Timbre); };
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      rig.render(480);
      host.advance(480);
    }
  };

  host.playing = true;
  render(100);  // a second: half the bar
  EXPECT_NEAR(twin(), 0.1f + 0.8f * 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(voiceTimbre(), twin()) << "the sound follows the lane";

  host.playing = false;
  render(2);
  EXPECT_FLOAT_EQ(twin(), 0.05f);
  EXPECT_FLOAT_EQ(voiceTimbre(), 0.05f);
  EXPECT_EQ(p.automationManager.currentStep, 0u);
  const auto& lane = p.automationManager.lanes[static_cast<size_t>(
      p.getValueTreeState().getParameter("Osc Timbre")->getParameterIndex())];
  auto& m = p.automationManager;
  m.recordArmed = true;
  m.startLaneRecording(p.getValueTreeState().getParameter("Osc Decay")->getParameterIndex(), "Osc Decay");
  render(100);
  EXPECT_FLOAT_EQ(twin(), 0.05f) << "a stopped host plays no lane";
  EXPECT_EQ(m.currentStep, 0u) << "a stopped host holds the loop at its start";
  EXPECT_EQ(m.lanes[static_cast<size_t>(p.getValueTreeState().getParameter("Osc Decay")->getParameterIndex())]
                .recordedSteps,
            0u)
      << "a stopped host records nothing";
  m.stopLaneRecording(p.getValueTreeState().getParameter("Osc Decay")->getParameterIndex());
  m.recordArmed = false;
  EXPECT_TRUE(lane.hasData);

  // Playing again from beat 1 (a quarter of the bar).
  host.moveTo(1.0);
  host.playing = true;
  render(2);
  EXPECT_NEAR(twin(), 0.1f + 0.8f * 0.25f, 0.02f);
  p.setPlayHead(nullptr);
}

}  // namespace
