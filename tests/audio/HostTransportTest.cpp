// The whole processor under a host's transport, block by block: the
// host-synced arpeggiator through loops, rewinds and stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "AudioTestRig.h"
#include "HostTransport.h"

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
      const int voice = p.activeVoices.last();
      const int note = voice >= 0 ? p.voices[voice].getNote() : -1;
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

}  // namespace
