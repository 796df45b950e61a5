/*
 * Tests the processor's MIDI entry, its voice allocation and the render driver around the voices,
 * using a test rig and `internals(p)` to read and set the processor's private state. Most tests
 * send single messages with `rig.send` and then inspect note memory (`heldNotes`,
 * `releasedHeldNotes`, `noteChannels`) or per-voice state. The render tests pass MIDI inside host
 * blocks of many sizes. They check that output is produced in internal blocks of 12 samples: in
 * place when the host block is a multiple of 12, and exactly 12 samples late otherwise.
 */
#include <gtest/gtest.h>

#include <random>

#include "AudioTestRig.h"
#include "ProcessorInternals.h"

namespace {

using audiotest::ProcessorRig;
using juce::MidiMessage;

// ---- note memory and hold, seen through the MIDI entry ----

TEST(ProcessorMidi, HoldKeepsReleasedNotesUntilPressedAgain) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  // With hold on, releasing a key keeps it in `heldNotes` and also records it in
  // `releasedHeldNotes`, so both lists hold 60 and 64 after the two note-offs.
  internals(p).processHoldNoteValueChange(true);
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
  rig.send(MidiMessage::noteOn(1, 64, (juce::uint8)100));
  rig.send(MidiMessage::noteOff(1, 60));
  rig.send(MidiMessage::noteOff(1, 64));
  EXPECT_TRUE(internals(p).heldNotes.checkIfNoteIsContained(60));
  EXPECT_TRUE(internals(p).heldNotes.checkIfNoteIsContained(64));
  EXPECT_TRUE(internals(p).releasedHeldNotes.checkIfNoteIsContained(60));
  EXPECT_TRUE(internals(p).releasedHeldNotes.checkIfNoteIsContained(64));

  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));  // pressing C again lets it go
  // The second press of 60 removes it from both lists, while 64 stays held and released.
  EXPECT_FALSE(internals(p).heldNotes.checkIfNoteIsContained(60));
  EXPECT_FALSE(internals(p).releasedHeldNotes.checkIfNoteIsContained(60));
  EXPECT_TRUE(internals(p).heldNotes.checkIfNoteIsContained(64));
}

TEST(ProcessorMidi, SwitchingHoldOffDropsOnlyReleasedNotes) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  internals(p).processHoldNoteValueChange(true);
  for (int n : {60, 64, 67}) rig.send(MidiMessage::noteOn(1, n, (juce::uint8)100));
  rig.send(MidiMessage::noteOff(1, 64));
  // Turning hold off drops only the notes whose keys are already up (64) and keeps the keys still
  // down (60 and 67), leaving `releasedHeldNotes` empty.
  internals(p).processHoldNoteValueChange(false);
  EXPECT_FALSE(internals(p).noteHoldOn.load());
  EXPECT_TRUE(internals(p).heldNotes.checkIfNoteIsContained(60));
  EXPECT_FALSE(internals(p).heldNotes.checkIfNoteIsContained(64));
  EXPECT_TRUE(internals(p).heldNotes.checkIfNoteIsContained(67));
  EXPECT_TRUE(internals(p).releasedHeldNotes.noActiveNotes());
}

TEST(ProcessorMidi, VelocityZeroNoteOnIsANoteOff) {
  ProcessorRig rig;
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
  // A note-on with velocity 0 counts as a note-off, and the channel remembered for note 60 stays
  // 1.
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)0));
  EXPECT_TRUE(internals(*rig.processor).heldNotes.noActiveNotes());
  EXPECT_EQ(internals(*rig.processor).noteChannels[60], 1);
}

TEST(ProcessorMidi, PreparationForgetsNotes) {
  ProcessorRig rig;
  rig.send(MidiMessage::noteOn(3, 60, (juce::uint8)100));
  // Note 62 goes in through the keyboard state rather than through MIDI, so `prepareToPlay` must
  // clear both the note memory and the keyboard state.
  rig.processor->getKeyboardState().noteOn(1, 62, 1.0f);
  rig.processor->prepareToPlay(48000.0, 480);
  EXPECT_TRUE(internals(*rig.processor).heldNotes.noActiveNotes());
  EXPECT_FALSE(rig.processor->getKeyboardState().isNoteOn(1, 62));
}

TEST(ProcessorMidi, ArpeggiatorOffAfterTheLastKeyGoesUp) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  internals(p).arpOn = true;
  juce::MidiBuffer on;
  on.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
  rig.render(48, on);
  EXPECT_FALSE(internals(p).heldNotes.noActiveNotes());
  juce::MidiBuffer off;
  // With the arpeggiator on, releasing the last key at offset 3 must leave both note lists empty,
  // so no arpeggio keeps running on a remembered note.
  off.addEvent(MidiMessage::noteOff(1, 60), 3);
  rig.render(48, off);
  EXPECT_TRUE(internals(p).heldNotes.noActiveNotes());
  EXPECT_TRUE(internals(p).releasedHeldNotes.noActiveNotes());
}

TEST(ProcessorMidi, EmptyOrOddHostBlocksAreSafe) {
  // Channel counts 0 to 3 cover a host block with no outputs, mono, stereo and more than two
  // channels.
  for (int channels : {0, 1, 2, 3}) {
    ProcessorRig rig;
    juce::MidiBuffer midi;
    midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
    // The note-on at 4000 lies past the end of a zero-length block, yet the test expects it to be
    // applied, so note 62 is held.
    midi.addEvent(MidiMessage::noteOn(1, 62, (juce::uint8)100), 4000);
    rig.render(0, midi, channels);
    EXPECT_TRUE(internals(*rig.processor).heldNotes.checkIfNoteIsContained(62)) << channels;
    // The test expects a 7-sample block with these channel counts not to mark the block size as
    // changed.
    rig.render(7, {}, channels);
    EXPECT_TRUE(internals(*rig.processor).renderDriver.blockSizeChanged == false) << channels;
  }
}


// ---- voice allocation ----

TEST(ProcessorVoices, PolyAllocationReusesSameNoteThenIdleThenOldest) {
  ProcessorRig rig(48000.0, 512, 1.0f);  // long release: released voices stay active
  auto& p = *rig.processor;
  // Eight notes on an empty processor fill the eight voices in order, so voice v plays 60 + v.
  for (int i = 0; i < 8; ++i) rig.send(MidiMessage::noteOn(1, 60 + i, (juce::uint8)100));
  for (int v = 0; v < 8; ++v) EXPECT_EQ(internals(p).voices[v].getNote(), 60 + v) << "first idle voice " << v;

  rig.send(MidiMessage::noteOn(1, 80, (juce::uint8)100));  // ninth: the oldest voice
  EXPECT_EQ(internals(p).voices[0].getNote(), 80);
  // `activeVoices` runs from oldest to newest, and the stolen voice 0 moves to the end.
  EXPECT_EQ(internals(p).activeVoices.last(), 0);

  rig.send(MidiMessage::noteOn(2, 62, (juce::uint8)100));  // same note: same voice, now newest
  EXPECT_EQ(internals(p).voices[2].getNote(), 62);
  EXPECT_EQ(internals(p).activeVoices.last(), 2);
  EXPECT_EQ(internals(p).voiceChannels[2], 2);
  // Order before the send: 1,2,3,4,5,6,7,0. After voice 2 moves to the back: 1,3,4,5,6,7,0,2.
  // Eight voices remain and the oldest is 1.
  EXPECT_EQ(internals(p).activeVoices.size(), 8);
  EXPECT_EQ(internals(p).activeVoices.first(), 1);
}

TEST(ProcessorVoices, MonoLegatoReturnsToTheHeldNote) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  // In mono mode a second note retunes voice 0 instead of taking another voice.
  internals(p).polyMode = false;
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
  rig.send(MidiMessage::noteOn(1, 64, (juce::uint8)100));
  EXPECT_EQ(internals(p).voices[0].getNote(), 64);
  // Releasing 64 returns voice 0 to 60, which is still held, with its key down.
  rig.send(MidiMessage::noteOff(1, 64));
  EXPECT_EQ(internals(p).voices[0].getNote(), 60);
  EXPECT_TRUE(internals(p).voices[0].isKeyDown());
  rig.send(MidiMessage::noteOff(1, 60));
  EXPECT_FALSE(internals(p).voices[0].isKeyDown());
  for (int v = 1; v < 8; ++v) EXPECT_TRUE(internals(p).voices[v].isIdle()) << v;
}

TEST(ProcessorVoices, MonoNoteOffLooksAtThePlayingVoiceNotVoiceZero) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));  // voice 0
  rig.send(MidiMessage::noteOn(1, 64, (juce::uint8)100));  // voice 1
  // Switching to mono keeps the newest voice; voice 0 still remembers 60.
  internals(p).voices[0].noteOff(false);
  internals(p).polyMode = false;
  ASSERT_EQ(internals(p).activeVoices.last(), 1);
  rig.send(MidiMessage::noteOff(1, 64));
  EXPECT_EQ(internals(p).voices[1].getNote(), 60);
  EXPECT_TRUE(internals(p).voices[1].isKeyDown()) << "the held C must keep sounding";
}

TEST(ProcessorVoices, PitchBendRangeReachesTheEngine) {
  struct Case {
    float bend;
    int up, down;
    float semitones;
  };
  // Worked cases: a bend of 4096 with an upward range of 7 gives 4096/8192 × 7 = 3.5 semitones. A
  // bend of -8192 with a downward range of 12 gives -12, and a bend of 8191 gives 2 × 8191/8192.
  for (const Case& c : {Case{8191, 2, 2, 2.0f * 8191 / 8192}, Case{-8192, 2, 12, -12.0f}, Case{0, 12, 12, 0.0f},
                        Case{4096, 7, 0, 3.5f}}) {
    ProcessorRig rig;
    auto& p = *rig.processor;
    internals(p).pitchBendValue = c.bend;
    internals(p).pitchBendRangeUp = c.up;
    internals(p).pitchBendRangeDown = c.down;
    internals(p).processPitchBend();
    rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
    rig.render(24);
    // The only note takes voice 0, so engine 0 carries its pitch.
    EXPECT_NEAR(rig.engines[0]->last.pitch, 60.0f + c.semitones, 1e-4f) << c.bend;
  }
}

TEST(ProcessorVoices, HoldReleasesOnlyThePressedAgainNote) {
  ProcessorRig rig;
  auto& p = *rig.processor;
  internals(p).processHoldNoteValueChange(true);
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
  rig.send(MidiMessage::noteOn(1, 64, (juce::uint8)100));
  rig.send(MidiMessage::noteOff(1, 60));
  rig.send(MidiMessage::noteOff(1, 64));
  // Under hold, the voices of released keys stay key-down.
  EXPECT_TRUE(internals(p).voices[0].isKeyDown());
  EXPECT_TRUE(internals(p).voices[1].isKeyDown());
  rig.send(MidiMessage::noteOn(1, 60, (juce::uint8)100));
  // Pressing 60 again releases voice 0 only.
  EXPECT_FALSE(internals(p).voices[0].isKeyDown());
  EXPECT_TRUE(internals(p).voices[1].isKeyDown());
}

// ---- the render driver around the voices ----

TEST(ProcessorRender, NoteOnSoundsInTheInternalBlockThatHoldsIt) {
  for (int k : {0, 5, 11, 12, 13, 30, 47}) {
    ProcessorRig rig;
    rig.render(48);
    juce::MidiBuffer midi;
    midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), k);
    const auto out = rig.render(48, midi);
    // After a 48-sample block the driver renders in place, and a note at offset k sounds from the
    // start of its 12-sample block. For example, k = 13 starts at 12 and k = 47 starts at 36.
    EXPECT_EQ(audiotest::firstNonZero(out), 12 * (k / 12)) << "offset " << k;
  }
}

// Renders one note sequence with a given pattern of host block sizes.
std::vector<float> renderSequence(const std::vector<int>& sizes, int total) {
  // A maximum block of 4096 covers the largest pattern, and the 0.05 release lets notes decay
  // between events.
  ProcessorRig rig(48000.0, 4096, 0.05f);
  // Each pair is a sample time and a note, where a negative note means a note-off of that key.
  const std::pair<int, int> notes[] = {{5, 60}, {300, 64}, {301, 67}, {1000, -60}, {2500, -64}, {2600, 72}, {5000, -67}, {7000, -72}};
  std::vector<float> out;
  size_t next = 0;
  int t = 0;
  for (size_t b = 0; t < total; ++b) {
    // Sizes repeat in a cycle and the last block is cut to what remains of `total`. A size of 0
    // renders nothing and only moves on to the next size.
    const int n = std::min(sizes[b % sizes.size()], total - t);
    juce::MidiBuffer midi;
    // Events that fall in [t, t + n) go into this block at their offset from t.
    for (const auto& [time, note] : notes)
      if (time >= t && time < t + n)
        midi.addEvent(note > 0 ? MidiMessage::noteOn(1, note, (juce::uint8)90) : MidiMessage::noteOff(1, -note),
                      time - t);
    const auto block = rig.render(n, midi);
    out.insert(out.end(), block.begin(), block.end());
    t += n;
  }
  juce::ignoreUnused(next);
  return out;
}

TEST(ProcessorRender, BlockSizesGiveTheSameAudioTwelveSamplesLate) {
  const int total = 9600;
  // 12-sample blocks run in place, so this reference has no delay.
  const auto reference = renderSequence({12}, total);
  ASSERT_NE(audiotest::firstNonZero(reference), -1);
  std::mt19937 random(3);
  std::vector<int> randomSizes;
  // The fixed seed keeps the 200 sizes from 0 to 300, zero-length blocks included, the same on
  // every run.
  for (int i = 0; i < 200; ++i) randomSizes.push_back(std::uniform_int_distribution<int>(0, 300)(random));
  const std::vector<std::vector<int>> patterns = {{1}, {7}, {13}, {64}, {512}, {4096}, randomSizes};
  for (const auto& sizes : patterns) {
    const auto out = renderSequence(sizes, total);
    // Sizes that are not multiples of 12 are buffered: 12 silent samples, then sample i equals
    // reference sample i − 12.
    for (int i = 0; i < 12; ++i) ASSERT_EQ(out[static_cast<size_t>(i)], 0.0f);
    for (int i = 12; i < total; ++i)
      ASSERT_EQ(out[static_cast<size_t>(i)], reference[static_cast<size_t>(i - 12)])
          << "block size " << sizes[0] << " sample " << i;
  }
  // A multiple of 12 runs in place.
  EXPECT_EQ(renderSequence({48}, total), reference);
}

TEST(ProcessorRender, EverySampleRateGivesFiniteOutput) {
  for (double rate : {22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
    ProcessorRig rig(rate, 512, 0.2f);
    // All eight engines at full amplitude with eight notes at velocity 127 push the summed output
    // hard at every sample rate.
    for (int v = 0; v < 8; ++v) rig.engines[static_cast<size_t>(v)]->amplitude = 1.0f;
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i) midi.addEvent(MidiMessage::noteOn(1, 40 + 7 * i, (juce::uint8)127), i * 3);
    float peak = 0.0f;
    for (int b = 0; b < 40; ++b) {
      const auto out = rig.render(512, b == 0 ? midi : juce::MidiBuffer{});
      for (float x : out) {
        ASSERT_TRUE(std::isfinite(x)) << rate;
        peak = std::max(peak, std::abs(x));
      }
    }
    EXPECT_GT(peak, 0.0f) << rate;
  }
}

TEST(ProcessorRender, MonoOutputCarriesBothChannelsFolded) {
  ProcessorRig stereo, mono;
  juce::MidiBuffer midi;
  midi.addEvent(MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
  juce::AudioBuffer<float> s(2, 48), m(1, 48);
  // Each processor gets its own copy of the same MIDI, since `processBlock` takes the buffer by
  // reference.
  juce::MidiBuffer a(midi), b(midi);
  stereo.processor->processBlock(s, a);
  mono.processor->processBlock(m, b);
  // Each mono sample must be the mean of the stereo left and right samples, within 1e-6.
  for (int i = 0; i < 48; ++i)
    EXPECT_NEAR(m.getSample(0, i), 0.5f * (s.getSample(0, i) + s.getSample(1, i)), 1e-6f) << i;
}


}  // namespace
