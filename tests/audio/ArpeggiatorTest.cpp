// The arpeggiator on its own: the order of every mode with octaves and rests,
// the bounded note search, and its timing, free and on the host's grid.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/Arpeggiator.h"

namespace {

constexpr int C = 60, E = 64, G = 67;
constexpr int kRest = -1;

// Plays steps until at least `entries` notes are listed (kRest for a rest;
// a chord as its notes, then 0).
std::vector<int> play(Arpeggiator& arp, NoteMemory& held, size_t entries) {
  std::vector<int> out;
  while (out.size() < entries) {
    const auto step = arp.nextStep(held);
    switch (step.kind) {
      case Arpeggiator::Step::Rest: out.push_back(kRest); break;
      case Arpeggiator::Step::Note: out.push_back(step.note); break;
      case Arpeggiator::Step::ChordNotes:
        for (int k = 0; k < step.chordCount; ++k) out.push_back(step.chord[k]);
        out.push_back(0);
        break;
      default: out.push_back(-99); break;
    }
  }
  return out;
}

std::string text(const std::vector<int>& notes) {
  std::string s;
  for (int n : notes) s += std::to_string(n) + " ";
  return s;
}

TEST(Arpeggiator, OrderOfEveryModeWithOctavesAndRests) {
  struct Case {
    const char* name;
    int mode;
    int octaves;
    int skip;
    std::vector<int> held;  // in the order the keys went down
    std::vector<int> expected;
  };
  const int C1 = C + 12, E1 = E + 12, G1 = G + 12;
  const Case cases[] = {
      {"up", Arpeggiator::Up, 0, 0, {E, C, G}, {C, E, G, C, E, G}},
      {"down", Arpeggiator::Down, 0, 0, {C, E, G}, {G, E, C, G, E, C}},
      {"up/down+", Arpeggiator::UpDownPlus, 0, 0, {C, E, G}, {C, E, G, G, E, C, C, E, G}},
      {"up/down-", Arpeggiator::UpDownMinus, 0, 0, {C, E, G}, {C, E, G, E, C, E, G}},
      {"up/down- with one note", Arpeggiator::UpDownMinus, 0, 0, {E}, {E, E, E, E}},
      {"played keeps the key order", Arpeggiator::Played, 0, 0, {G, C, E}, {G, C, E, G, C, E}},
      {"up over two octaves", Arpeggiator::Up, 1, 0, {C, E, G}, {C, E, G, C1, E1, G1, C, E, G}},
      {"down over two octaves", Arpeggiator::Down, 1, 0, {C, E, G}, {G, E, C, G1, E1, C1, G}},
      {"up/down+ over two octaves", Arpeggiator::UpDownPlus, 1, 0, {C, E, G},
       {C, E, G, G, E, C, C1, E1, G1, G1, E1, C1, C, E}},
      {"up/down- over two octaves", Arpeggiator::UpDownMinus, 1, 0, {C, E, G}, {C, E, G, E, C, E1, G1, E1, C1, E}},
      {"up, skip 2: two notes, a rest that holds the pattern", Arpeggiator::Up, 0, 2, {C, E, G},
       {C, E, kRest, G, C, kRest, E, G}},
      {"down, skip 1", Arpeggiator::Down, 0, 1, {C, E, G}, {G, kRest, E, kRest, C, kRest, G}},
      {"chord over two octaves", Arpeggiator::Chord, 1, 0, {C, E, G},
       {C, E, G, 0, C1, E1, G1, 0, C, E, G, 0}},
      {"chord, skip 1", Arpeggiator::Chord, 0, 1, {G, C}, {G, C, 0, kRest, G, C, 0}},
  };
  for (const auto& c : cases) {
    Arpeggiator arp;
    NoteMemory held;
    for (int n : c.held) held.addNote(n, 90);
    arp.setMode(c.mode);
    arp.setOctaves(c.octaves);
    arp.setSkip(c.skip);
    EXPECT_EQ(text(play(arp, held, c.expected.size())), text(c.expected)) << c.name;
  }
}

// Random mode: a random start, then up through the slots until an empty one
// asks for a new random place; octaves drawn per note.
TEST(Arpeggiator, RandomWalksUpTheSlotsFromRandomStarts) {
  Arpeggiator arp(7u);
  NoteMemory held;
  const int notes[] = {C, E, G};
  for (int n : notes) held.addNote(n, 90);
  arp.setMode(Arpeggiator::Random);
  arp.setOctaves(2);
  int previousSlot = -1;
  int followed = 0, restarted = 0, octaveUsed[3] = {};
  for (int i = 0; i < 600; ++i) {
    const auto step = arp.nextStep(held);
    ASSERT_EQ(step.kind, Arpeggiator::Step::Note);
    const int octave = (step.note - step.channelNote) / 12;
    ASSERT_TRUE(octave >= 0 && octave <= 2) << step.note;
    ++octaveUsed[octave];
    int slot = -1;
    for (int s = 0; s < 3; ++s) slot = notes[s] == step.channelNote ? s : slot;
    ASSERT_GE(slot, 0) << step.channelNote;
    if (previousSlot >= 0 && previousSlot < 2) {
      EXPECT_EQ(slot, previousSlot + 1) << "step " << i;
      ++followed;
    } else {
      ++restarted;
    }
    previousSlot = slot;
  }
  EXPECT_GT(followed, 100);
  EXPECT_GT(restarted, 100);
  for (int count : octaveUsed) EXPECT_GT(count, 100);

  // Another instance with the same seed plays the same; its own generator
  // is untouched by the first one's draws.
  Arpeggiator a(11u), b(11u);
  NoteMemory ha, hb;
  for (int n : notes) {
    ha.addNote(n, 90);
    hb.addNote(n, 90);
  }
  a.setMode(Arpeggiator::Random);
  b.setMode(Arpeggiator::Random);
  const auto first = play(a, ha, 50);
  Arpeggiator noise(99u);
  play(noise, ha, 50);
  EXPECT_EQ(play(b, hb, 50), first);
}

// A step must never search forever: not with an empty pattern while notes
// are held (the memory's change went unseen), nor in up/down- when the
// pattern has one note but the memory more.
TEST(Arpeggiator, NoteSearchIsBounded) {
  for (int mode = Arpeggiator::Up; mode < Arpeggiator::Chord; ++mode) {
    Arpeggiator arp;
    arp.setMode(mode);
    NoteMemory none;
    EXPECT_EQ(arp.nextStep(none).kind, Arpeggiator::Step::Nothing) << "mode " << mode;
    NoteMemory held;
    held.addNote(E, 90);
    held.addNote(G, 90);
    held.changed = false;
    const auto step = arp.nextStep(held);
    ASSERT_EQ(step.kind, Arpeggiator::Step::Note) << "mode " << mode;
    EXPECT_TRUE(step.channelNote == E || step.channelNote == G) << "mode " << mode;
  }

  Arpeggiator arp;
  arp.setMode(Arpeggiator::UpDownMinus);
  NoteMemory held;
  held.addNote(C, 90);
  EXPECT_EQ(arp.nextStep(held).note, C);
  held.addNote(E, 90);
  held.changed = false;
  EXPECT_EQ(arp.nextStep(held).note, C);
}

// Finds the internal blocks in which a step is due, free-running.
std::vector<int> dueSamples(Arpeggiator& arp, int samples, const Arpeggiator::HostTiming& host = {}) {
  std::vector<int> due;
  for (int s = 0; s + 12 <= samples; s += 12)
    if (arp.stepDue(host)) due.push_back(s);
  return due;
}

TEST(Arpeggiator, FreeRunningStepLengths) {
  struct Case {
    float rateFactor;  // 1 = 1/32 .. 8 = 1/4
    float tempo;
    float sampleRate;
    int expected;  // samples between steps
  };
  const Case cases[] = {
      {2.0f, 120.0f, 48000.0f, 6000},  {1.0f, 120.0f, 48000.0f, 3000},  {4.0f, 120.0f, 48000.0f, 12000},
      {8.0f, 120.0f, 48000.0f, 24000}, {2.0f, 90.0f, 48000.0f, 8000},   {2.0f, 150.0f, 48000.0f, 4800},
      {2.0f, 120.0f, 96000.0f, 12000}, {2.0f, 120.0f, 44100.0f, 5512},
  };
  for (const auto& c : cases) {
    Arpeggiator arp;
    arp.setSampleRate(c.sampleRate);
    arp.setTempo(c.tempo);
    arp.setRateFactor(c.rateFactor);
    NoteMemory held;
    held.addNote(C, 100);
    arp.armFirstStep(held);  // the first note sounds at once
    const auto due = dueSamples(arp, 6 * c.expected);
    ASSERT_EQ(due.size(), 7u) << c.rateFactor << " at " << c.tempo;
    EXPECT_EQ(due[0], 0);
    // Steps fall on whole internal blocks; the remainder carries over, so
    // they keep the exact length on average. The count starts with the block
    // that played the first note.
    const int slack = c.expected % 12 == 0 ? 0 : 12;
    EXPECT_NEAR(due[1], c.expected - 12, slack);
    for (size_t i = 2; i < due.size(); ++i)
      EXPECT_NEAR(due[i] - due[i - 1], c.expected, slack) << c.rateFactor << " at " << c.tempo << ", step " << i;
    EXPECT_NEAR(due[6] - due[1], 5 * c.expected, 12);
  }
}

// A playing host: steps fall on its grid of 1/16 notes, follow its tempo,
// and wait when it loops back.
TEST(Arpeggiator, HostSyncedStepsFollowTheHostsGridAndTempo) {
  constexpr double kRate = 48000.0;
  constexpr int kHostBlock = 480;
  Arpeggiator arp;
  arp.setSampleRate(static_cast<float>(kRate));
  arp.setRateFactor(2.0f);

  double ppq = 0.1;
  double bpm = 120.0;
  int sample = 0;
  std::vector<double> stepBeats;   // grid position of each step
  std::vector<int> stepSamples;
  auto runHostBlocks = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      const Arpeggiator::HostTiming host{true, ppq, bpm};
      const double beatsPerSample = bpm / (60.0 * kRate);
      for (int i = 0; i < kHostBlock; i += 12) {
        if (arp.stepDue(host)) {
          stepSamples.push_back(sample + i);
          stepBeats.push_back(ppq + i * beatsPerSample);
        }
      }
      ppq += kHostBlock * beatsPerSample;
      sample += kHostBlock;
    }
  };

  runHostBlocks(200);  // 2 s at 120 BPM: 4 beats
  ASSERT_EQ(stepSamples.size(), 16u);
  // The first step at beat 0.25, 0.15 beats (3600 samples) in; 6000 samples apart.
  EXPECT_NEAR(stepSamples[0], 3600, 12);
  for (size_t i = 1; i < stepSamples.size(); ++i) {
    EXPECT_NEAR(stepSamples[i] - stepSamples[i - 1], 6000, 12) << i;
    EXPECT_NEAR(stepBeats[i], 0.25 * static_cast<double>(i + 1), 12.0 / 24000.0) << i;
  }

  // The host speeds up to 150 BPM: 4800 samples per step.
  stepSamples.clear();
  bpm = 150.0;
  runHostBlocks(100);
  ASSERT_GE(stepSamples.size(), 9u);
  for (size_t i = 1; i < stepSamples.size(); ++i) EXPECT_NEAR(stepSamples[i] - stepSamples[i - 1], 4800, 12) << i;

  // The host jitters back a little, to just before the step it has played:
  // no step until it passes that one again.
  stepBeats.clear();
  while (stepBeats.empty()) runHostBlocks(1);
  const double lastStepBeat = stepBeats.back();
  ASSERT_LT(ppq - lastStepBeat, 0.03);
  stepBeats.clear();
  ppq -= 0.05;  // a fifth of a step
  ASSERT_LT(ppq, lastStepBeat);
  runHostBlocks(20);  // 20 x 480 samples = 0.5 beats at 150 BPM
  ASSERT_FALSE(stepBeats.empty());
  EXPECT_NEAR(stepBeats.front(), lastStepBeat + 0.25, 1e-3);

  // A loop back to a whole beat: the grid starts again there, at once.
  ppq = std::floor(ppq) - 1.0;
  const double loopStart = ppq;
  stepBeats.clear();
  runHostBlocks(50);  // 1.25 beats
  ASSERT_GE(stepBeats.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(stepBeats[i], loopStart + 0.25 * static_cast<double>(i), 1e-3) << i;

  // A first note while the host plays sounds at once, off the grid.
  Arpeggiator fresh;
  fresh.setSampleRate(static_cast<float>(kRate));
  NoteMemory held;
  held.addNote(C, 100);
  fresh.armFirstStep(held);
  EXPECT_TRUE(fresh.stepDue({true, 7.13, 120.0}));
}

// Hosts whose blocks (whole internal blocks here) start exactly on grid
// steps: every grid step plays once, whether it falls inside a host block or
// on its first sample, from the one where the transport starts.
TEST(Arpeggiator, HostSyncedStepsOnHostBlockBoundariesAreNotDropped) {
  constexpr double kRate = 48000.0;
  struct Case {
    double bpm;
    int hostBlock;
    float rateFactor;
  };
  const Case cases[] = {{120.0, 480, 4.0f}, {120.0, 480, 2.0f}, {120.0, 504, 8.0f}, {150.0, 480, 2.0f},
                        {120.0, 1200, 2.0f}, {90.0, 600, 1.0f},  {120.0, 96, 1.0f}};
  for (const auto& c : cases) {
    Arpeggiator arp;
    arp.setSampleRate(static_cast<float>(kRate));
    arp.setRateFactor(c.rateFactor);
    const double stepsPerBeat = 8.0 / c.rateFactor;
    const double beatsPerSample = c.bpm / (60.0 * kRate);
    const int total = 4 * static_cast<int>(kRate) / c.hostBlock * c.hostBlock;
    std::vector<double> beats;
    for (int start = 0; start < total; start += c.hostBlock) {
      // As hosts do: the position from the sample count.
      const Arpeggiator::HostTiming host{true, static_cast<double>(start) * beatsPerSample, c.bpm};
      for (int i = 0; i + 12 <= c.hostBlock; i += 12)
        if (arp.stepDue(host)) beats.push_back((static_cast<double>(start) + i) * beatsPerSample);
    }
    // Every grid step from the start to before the end; one exactly at the
    // end may come in the last internal block, as any step comes up to 12
    // samples early.
    const double end = static_cast<double>(total) * beatsPerSample;
    const auto expected = static_cast<size_t>(std::ceil(end * stepsPerBeat));
    ASSERT_GE(beats.size(), expected) << c.bpm << " BPM, blocks of " << c.hostBlock << ", factor " << c.rateFactor;
    ASSERT_LE(beats.size(), expected + 1) << c.bpm << " BPM, blocks of " << c.hostBlock;
    for (size_t k = 0; k < beats.size(); ++k)
      EXPECT_NEAR(beats[k], static_cast<double>(k) / stepsPerBeat, 12.5 * beatsPerSample)
          << c.bpm << " BPM, blocks of " << c.hostBlock << ", step " << k;
  }
}

}  // namespace
