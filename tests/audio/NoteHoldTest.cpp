// Note hold switched off, and the note memories' single writer: whatever
// thread switches hold, the render alone changes the memories, at the start
// of its next block.

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "AudioTestRig.h"
#include "ProcessorInternals.h"

namespace {

using juce::MidiMessage;
using audiotest::ProcessorRig;

constexpr double kRate = 48000.0;
constexpr float kRelease = 0.05f;  // seconds; runs out well within kSettle
constexpr int kSettle = 9600;      // samples

void setHold(PluginProcessor& p, bool on) {
  auto* hold = p.parameters.getParameter("Keyb Note Hold");
  hold->setValueNotifyingHost(on ? 1.0f : 0.0f);
}

std::set<int> notesIn(const NoteMemory& m) {
  std::set<int> notes;
  for (int slot = 0; slot < NoteMemory::kNumSlots; ++slot)
    if (m.noteAt(slot) != -1) notes.insert(m.noteAt(slot));
  return notes;
}

// A note sounds when some voice plays it with its key down.
bool sounding(PluginProcessor& p, int note) {
  for (const auto& voice : internals(p).voices)
    if (voice.getNote() == note && voice.isActive() && voice.isKeyDown()) return true;
  return false;
}

bool silent(PluginProcessor& p, int note) {
  for (const auto& voice : internals(p).voices)
    if (voice.getNote() == note && voice.isActive()) return false;
  return true;
}

// Hold on, play C, E and G, let E go, switch hold off: E stops, C and G play
// on while their keys are down.
TEST(NoteHold, SwitchingOffReleasesOnlyTheNotesWhoseKeysAreUp) {
  ProcessorRig rig(kRate, 512, kRelease);
  auto& p = *rig.processor;
  setHold(p, true);
  rig.render(12);
  ASSERT_TRUE(internals(p).noteHoldOn.load());

  juce::MidiBuffer play;
  for (int n : {60, 64, 67}) play.addEvent(MidiMessage::noteOn(1, n, (juce::uint8)100), 0);
  play.addEvent(MidiMessage::noteOff(1, 64), 100);
  rig.render(480, play);
  EXPECT_TRUE(sounding(p, 64)) << "held while hold is on";

  setHold(p, false);
  rig.render(kSettle);
  EXPECT_FALSE(internals(p).noteHoldOn.load());
  EXPECT_TRUE(silent(p, 64));
  EXPECT_TRUE(sounding(p, 60));
  EXPECT_TRUE(sounding(p, 67));
  EXPECT_EQ(notesIn(internals(p).heldNotes), (std::set<int>{60, 67}));
  EXPECT_TRUE(internals(p).releasedHeldNotes.noActiveNotes());

  // The keys that stayed down still end their notes.
  juce::MidiBuffer up;
  up.addEvent(MidiMessage::noteOff(1, 60), 0);
  up.addEvent(MidiMessage::noteOff(1, 67), 0);
  rig.render(kSettle, up);
  EXPECT_TRUE(silent(p, 60));
  EXPECT_TRUE(silent(p, 67));
  EXPECT_TRUE(internals(p).heldNotes.noActiveNotes());
}

// The request may land anywhere among the MIDI events the render is working
// through; it takes effect at the next block start. For every place it can
// land, and every place the block can end, the memories come out the same:
// what is held is exactly the keys that are down, nothing is left released.
TEST(NoteHold, SwitchingOffAnywhereAmongNotesLosesNoneAndStrandsNone) {
  struct Event {
    int note;
    bool on;
  };
  const std::vector<Event> script = {{60, true}, {64, true},  {60, false}, {67, true},
                                     {64, false}, {72, true}, {67, false}};
  const std::set<int> down = {72};
  const std::set<int> up = {60, 64, 67};
  const auto n = script.size();

  for (size_t request = 0; request <= n; ++request)
    for (size_t blockEnd = request; blockEnd <= n; ++blockEnd) {
      SCOPED_TRACE("request after event " + std::to_string(request) + ", block ends after " +
                   std::to_string(blockEnd));
      ProcessorRig rig(kRate, 512, kRelease);
      auto& p = *rig.processor;
      internals(p).processHoldNoteValueChange(true);
      auto send = [&](size_t i) {
        const auto& e = script[i];
        rig.send(e.on ? MidiMessage::noteOn(1, e.note, (juce::uint8)100) : MidiMessage::noteOff(1, e.note));
      };
      for (size_t i = 0; i < request; ++i) send(i);
      internals(p).requestHoldNoteChange(false);  // as the parameter thread would, mid-block
      for (size_t i = request; i < blockEnd; ++i) send(i);
      EXPECT_TRUE(internals(p).noteHoldOn.load()) << "nothing changes before the next block";
      rig.render(12);  // next block: the request applies first
      for (size_t i = blockEnd; i < n; ++i) send(i);
      rig.render(kSettle);

      EXPECT_FALSE(internals(p).noteHoldOn.load());
      EXPECT_EQ(notesIn(internals(p).heldNotes), down);
      EXPECT_TRUE(internals(p).releasedHeldNotes.noActiveNotes());
      for (int note : down) EXPECT_TRUE(sounding(p, note)) << note;
      for (int note : up) EXPECT_TRUE(silent(p, note)) << note;
    }
}

// The same with real threads: a host thread flips "Keyb Note Hold" as fast as
// it can while the render plays notes. At every block boundary each key that
// is down is held; once every key is up and hold is off, nothing is held and
// no voice sounds.
TEST(NoteHold, HoldFlippedFromAnotherThreadDuringPlayKeepsTheMemoriesWhole) {
  ProcessorRig rig(kRate, 512, kRelease);
  auto& p = *rig.processor;
  std::atomic<bool> stop{false};
  std::thread host([&] {
    bool on = false;
    while (!stop.load()) {
      on = !on;
      setHold(p, on);
    }
  });

  // 24 distinct notes, each down for three blocks: at most four keys down and
  // never more notes than the memory has slots.
  constexpr int kNotes = 24;
  std::set<int> keysDown;
  for (int block = 0; block < kNotes + 4; ++block) {
    juce::MidiBuffer midi;
    if (block < kNotes) {
      midi.addEvent(MidiMessage::noteOn(1, 40 + block, (juce::uint8)100), (block * 7) % 64);
      keysDown.insert(40 + block);
    }
    if (block >= 3 && block - 3 < kNotes) {
      midi.addEvent(MidiMessage::noteOff(1, 40 + block - 3), (block * 11) % 64);
      keysDown.erase(40 + block - 3);
    }
    rig.render(64, midi);
    const auto held = notesIn(internals(p).heldNotes);
    for (int note : keysDown) EXPECT_EQ(held.count(note), 1u) << "lost " << note << " in block " << block;
  }
  stop = true;
  host.join();

  setHold(p, false);
  rig.render(kSettle);
  EXPECT_TRUE(internals(p).heldNotes.noActiveNotes()) << "stranded notes";
  EXPECT_TRUE(internals(p).releasedHeldNotes.noActiveNotes());
  for (int v = 0; v < tevra::kNumVoices; ++v) EXPECT_TRUE(internals(p).voices[v].isIdle()) << "voice " << v;
}

}  // namespace
