// The on-screen keyboard and its strip: computer keys, labels, plain and MPE
// pointer play as (position, pointer index), the MIDI it queues, resets, the
// rings, host notes from the audio thread, and the strip's wheels, range
// sliders and octave buttons.

#include "GuiTestSupport.h"

#include <set>
#include <thread>

#include "ProcessorInternals.h"
#include "audio/AllocationProbe.h"
#include "panels/lower/KeyboardComponent.h"

using guitest::OpenEditor;

namespace {

// One note-on or note-off as the keyboard state reported it, with the velocity scaled back to
// whole MIDI steps by NoteRecorder.
struct NoteEvent {
  bool on;
  int channel, note, velocity;
};

// Records what the keyboard plays into the processor's keyboard state.
struct NoteRecorder : juce::MidiKeyboardState::Listener {
  // Registers on construction and unregisters in its destructor, so it must not outlive the state;
  // each test holds it as a local, which is destroyed before the fixture's editor.
  juce::MidiKeyboardState& state;
  std::vector<NoteEvent> events;
  explicit NoteRecorder(juce::MidiKeyboardState& s) : state(s) { state.addListener(this); }
  ~NoteRecorder() override { state.removeListener(this); }
  void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float v) override {
    // The state passes velocity as 0..1; rounding v * 127 turns 1.0 into 127 and the softest press
    // into 1, so tests compare whole MIDI velocities.
    events.push_back({true, channel, note, juce::roundToInt(v * 127.0f)});
  }
  void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float v) override {
    events.push_back({false, channel, note, juce::roundToInt(v * 127.0f)});
  }
  // Counts note-ons of one note over the whole recording, on any channel; a drag after a reset
  // must leave this at 1.
  int onsOf(int note) const {
    int n = 0;
    for (const auto& e : events) n += e.on && e.note == note ? 1 : 0;
    return n;
  }
};

// What the keyboard queued into the MIDI collector since the last call.
std::vector<std::vector<int>> drainCollector(PluginProcessor& p) {
  juce::MidiBuffer buffer;
  // A block length of 1 << 20 samples reaches past anything queued, so one call empties the
  // collector and the next call sees only what came after.
  internals(p).midiCollector.removeNextBlockOfMessages(buffer, 1 << 20);
  std::vector<std::vector<int>> messages;
  for (const auto m : buffer) {
    std::vector<int> bytes;
    // Each message is kept as its raw bytes, status first, so tests compare whole messages such as
    // {0xD0, 0x40}.
    for (int i = 0; i < m.numBytes; ++i) bytes.push_back(m.data[i]);
    messages.push_back(bytes);
  }
  return messages;
}

struct KeyboardFixture : ::testing::Test {
  OpenEditor e;
  CustomJuceMidiKeyboard* kb = nullptr;
  // Shows the editor and waits for it to settle, takes the keyboard out of the editor that e owns,
  // and resets the collector at 48000 Hz so queued messages get timestamps at a known rate.
  void SetUp() override {
    // Shown, as a host shows it: the plain keyboard plays only where it is
    // the component under the pointer.
    e->setVisible(true);
    e.settle();
    kb = &e->keyboard->keyboard;
    internals(*e.processor).midiCollector.reset(48000.0);
  }
  // Switches the mode through the parameter, waits for the editor to take it up, and stops the
  // test at once if the keyboard did not follow.
  void mpe(bool on) {
    e.set("MPE Keys", on ? 1.0f : 0.0f);
    e.settle(60);
    ASSERT_EQ(kb->isMpeMode(), on);
  }
  // heightFraction runs from 0 at the key's top edge to 1 at its bottom; in plain mode the press
  // height sets the velocity.
  juce::Point<float> centreOf(int note, float heightFraction = 0.5f) const {
    const auto r = kb->keyRect(note);
    return {r.getCentreX(), r.getY() + heightFraction * r.getHeight()};
  }
};

using KeyboardPlay = KeyboardFixture;

TEST_F(KeyboardPlay, ComputerKeysPlaySeventyTwoToEightyEightWithoutModifiers) {
  NoteRecorder notes(e.processor->getKeyboardState());
  std::set<int> held;
  juce::ModifierKeys modifiers;
  // Both hooks replace the keyboard's look at the real keys, so held and modifiers alone decide
  // what is down.
  kb->keyIsDown = [&](int code) { return held.count(code) > 0; };
  kb->modifiersNow = [&] { return modifiers; };
  // Seventeen keys, i from 0 to 16, so the notes run from 72 to 88 in the order of this string.
  const juce::String keys = "awsedftgyhujkolp;";
  for (int i = 0; i < keys.length(); ++i) {
    SCOPED_TRACE(juce::String::charToString(keys[i]));
    const int code = static_cast<int>(keys[i]);
    EXPECT_TRUE(kb->keyPressed(juce::KeyPress(code)));
    EXPECT_TRUE(kb->keyPressed(juce::KeyPress(static_cast<int>(juce::CharacterFunctions::toUpperCase(keys[i])))));
    // Lower and upper case letters are claimed; the same letter with shift is left to others.
    EXPECT_FALSE(kb->keyPressed(juce::KeyPress(code, juce::ModifierKeys::shiftModifier, 0)));
    notes.events.clear();
    held = {code};
    // Notes start and stop only through keyStateChanged, which reads the held set: a press then a
    // release gives exactly one on and one off, on channel 1.
    EXPECT_TRUE(kb->keyStateChanged(true));
    held.clear();
    EXPECT_TRUE(kb->keyStateChanged(false));
    ASSERT_EQ(notes.events.size(), 2u);
    EXPECT_TRUE(notes.events[0].on);
    EXPECT_EQ(notes.events[0].note, 72 + i);
    EXPECT_EQ(notes.events[0].channel, 1);
    EXPECT_EQ(notes.events[0].velocity, 127);
    EXPECT_FALSE(notes.events[1].on);
    EXPECT_EQ(notes.events[1].velocity, 0);
  }
  // A modifier held with the key plays nothing; pressed while the key is
  // down, it stops the note.
  notes.events.clear();
  held = {'a'};
  modifiers = juce::ModifierKeys(juce::ModifierKeys::ctrlModifier);
  // Ctrl held when 'a' goes down plays nothing and the call reports false; the next call without
  // modifiers starts the note, and alt arriving while 'a' is still held ends it, so the two events
  // are the on and then the off.
  EXPECT_FALSE(kb->keyStateChanged(true));
  modifiers = {};
  EXPECT_TRUE(kb->keyStateChanged(true));
  modifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
  EXPECT_TRUE(kb->keyStateChanged(true));
  ASSERT_EQ(notes.events.size(), 2u);
  EXPECT_FALSE(notes.events[1].on);
}

TEST_F(KeyboardPlay, OnlyTheCKeysCarryLabels) {
  // Note 24 is C0, so each C carries its octave counted from 24 (60 gives C3); the black key 61
  // and the white keys 62 and 71 stay blank.
  const std::pair<int, const char*> cases[] = {{24, "C0"}, {48, "C2"}, {60, "C3"}, {96, "C6"}, {61, ""}, {62, ""}, {71, ""}};
  for (const auto& [note, text] : cases) EXPECT_EQ(kb->getWhiteNoteText(note), text) << note;
}

TEST_F(KeyboardPlay, PlainPressVelocityFollowsTheHeightAndNeverSilencesTheTopEdge) {
  NoteRecorder notes(e.processor->getKeyboardState());
  // Height 0 is the top edge, where velocity taken from the height alone would be 0; it must come
  // out as 1. At 0.98 of the height it reaches at least 122.
  kb->pointerDown(centreOf(62, 0.0f), 0);
  kb->pointerUp(centreOf(62, 0.0f), 0);
  kb->pointerDown(centreOf(64, 0.98f), 0);
  kb->pointerUp(centreOf(64, 0.98f), 0);
  ASSERT_EQ(notes.events.size(), 4u);
  EXPECT_EQ(notes.events[0].note, 62);
  EXPECT_EQ(notes.events[0].velocity, 1) << "the top edge plays the softest note, not a note-on of 0";
  EXPECT_GE(notes.events[2].velocity, 122);
}

TEST_F(KeyboardPlay, PlainDragSlidesFromKeyToKeyAndOffTheKeysKeepsTheNote) {
  NoteRecorder notes(e.processor->getKeyboardState());
  kb->pointerDown(centreOf(60, 0.9f), 0);
  // Sliding onto 62 stops 60 and then starts 62, giving on 60, off 60, on 62; leaving the keys for
  // (-50, -50) adds no event, so 62 holds until the pointer lifts.
  kb->pointerDrag(centreOf(62, 0.9f), 0);
  kb->pointerDrag({-50.0f, -50.0f}, 0);
  ASSERT_EQ(notes.events.size(), 3u);
  EXPECT_TRUE(notes.events[1].on == false && notes.events[1].note == 60);
  EXPECT_TRUE(notes.events[2].on && notes.events[2].note == 62);
  kb->pointerUp(centreOf(62, 0.9f), 0);
  EXPECT_FALSE(notes.events.back().on);
}

TEST_F(KeyboardPlay, MpePressQueuesCentreBendPressureAndTimbreThenPlaysFullVelocity) {
  mpe(true);
  kb->setLowestVisibleKey(48);
  NoteRecorder notes(e.processor->getKeyboardState());
  drainCollector(*e.processor);
  kb->pointerDown(centreOf(60), 0);
  const auto queued = drainCollector(*e.processor);
  // In order: a pitch bend of 0x00 | (0x40 << 7) = 8192, channel pressure 0x40, then a controller
  // message with value 0x3F; each status byte carries channel 1 in its low nibble.
  const std::vector<std::vector<int>> expected{{0xE0, 0x00, 0x40}, {0xD0, 0x40}, {0xB0, 0x4A, 0x3F}};
  EXPECT_EQ(queued, expected);
  ASSERT_EQ(notes.events.size(), 1u);
  EXPECT_EQ(notes.events[0].note, 60);
  EXPECT_EQ(notes.events[0].channel, 1);
  EXPECT_EQ(notes.events[0].velocity, 127);
  // The release sends only the note-off.
  kb->pointerUp(centreOf(60), 0);
  // A release queues no bend, pressure or controller reset, only the note-off into the keyboard
  // state.
  EXPECT_TRUE(drainCollector(*e.processor).empty());
  ASSERT_EQ(notes.events.size(), 2u);
  EXPECT_FALSE(notes.events[1].on);
}

TEST_F(KeyboardPlay, MpeDragBendsOneKeyPerSemitoneOverFortyEight) {
  mpe(true);
  struct Case {
    int lowest, start;
    float keys;
    int bend;
  };
  // Bend is 8192 plus 8192 for every 48 keys dragged, held within 0..16383: 12 keys give 8192 +
  // 2048 = 10240, 24 give 12288, half a key gives 8192 + 85.3, rounded to 8277, 48 or 60 keys stop
  // at 16383, and 48 keys left from note 72 reach 0.
  const Case cases[] = {{48, 48, 12.0f, 10240}, {48, 48, 24.0f, 12288}, {48, 48, 0.5f, 8277},
                        {48, 48, 48.0f, 16383}, {48, 48, 60.0f, 16383}, {72, 72, -48.0f, 0},
                        {48, 48, 0.0f, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    kb->setLowestVisibleKey(c.lowest);
    ASSERT_EQ(kb->getLowestVisibleKey(), c.lowest);
    const auto at = centreOf(c.start);
    kb->pointerDown(at, 0);
    // Drains the press's own three messages, so only the drag's bend, controller and pressure
    // remain.
    drainCollector(*e.processor);
    // mpeKeyWidth is one semitone in MPE mode, so c.keys is the drag in semitones.
    kb->pointerDrag({at.x + c.keys * kb->mpeKeyWidth(), at.y}, 0);
    const auto queued = drainCollector(*e.processor);
    ASSERT_EQ(queued.size(), 3u);
    ASSERT_EQ(queued[0].size(), 3u);
    EXPECT_EQ(queued[0][0], 0xE0);
    // The two data bytes hold 7 bits each, low byte first, and join into the 14-bit bend.
    EXPECT_EQ(queued[0][1] | (queued[0][2] << 7), c.bend);
    EXPECT_EQ(queued[1][0], 0xB0);
    EXPECT_EQ(queued[2], (std::vector<int>{0xD0, 0x40}));
    kb->pointerUp(at, 0);
    drainCollector(*e.processor);
  }
}

TEST_F(KeyboardPlay, EachPointerPlaysOnItsOwnChannel) {
  mpe(true);
  kb->setLowestVisibleKey(48);
  NoteRecorder notes(e.processor->getKeyboardState());
  // Pointer index p plays on channel p + 1, capped at 16: pointers 15, 20 and 40 all land on
  // channel 16.
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {15, 16}, {20, 16}, {40, 16}};
  int note = 50;
  for (const auto& [pointer, channel] : cases) {
    SCOPED_TRACE(pointer);
    drainCollector(*e.processor);
    kb->pointerDown(centreOf(note), pointer);
    const auto queued = drainCollector(*e.processor);
    ASSERT_EQ(queued.size(), 3u);
    // The low nibble of each status byte is the channel minus one, for all three queued messages.
    for (const auto& m : queued) EXPECT_EQ(m[0] & 0x0F, channel - 1);
    ASSERT_FALSE(notes.events.empty());
    EXPECT_EQ(notes.events.back().channel, channel);
    EXPECT_EQ(notes.events.back().note, note);
    ++note;
  }
  // Pointer 40 is past the 32 prepared entries: the arrays grew first.
  EXPECT_GE(kb->downNotes.size(), 41);
  // The five presses played notes 50 to 54 in turn, so pointer 40's slot holds 54.
  EXPECT_EQ(kb->downNotes[40], 54);
}

TEST_F(KeyboardPlay, ResetStopsHeldNotesAndAPointerStillDownDoesNotRestart) {
  for (const bool mpeOn : {false, true}) {
    SCOPED_TRACE(mpeOn ? "MPE" : "plain");
    mpe(mpeOn);
    kb->setLowestVisibleKey(48);
    NoteRecorder notes(e.processor->getKeyboardState());
    // Pointer 1 is the second touch: channel 2 in MPE mode, while plain play keeps channel 1.
    kb->pointerDown(centreOf(60, 0.8f), 1);
    kb->resetAnyKeysInUse();
    ASSERT_EQ(notes.events.size(), 2u);
    EXPECT_FALSE(notes.events[1].on);
    EXPECT_EQ(notes.events[1].channel, mpeOn ? 2 : 1);
    drainCollector(*e.processor);
    // The reset dropped pointer 1's note, so moving over the same key must not play 60 again, and
    // in MPE mode must queue no bend or pressure.
    kb->pointerDrag(centreOf(60, 0.6f), 1);
    EXPECT_EQ(notes.onsOf(60), 1);
    if (mpeOn) {
      EXPECT_TRUE(drainCollector(*e.processor).empty()) << "a drag after a reset sends nothing";
    }
    kb->pointerUp(centreOf(60, 0.6f), 1);
  }
}

// In MPE mode every touch moves the channel the computer keys play on. A key
// held across a touch must still stop its note on the channel the note began
// on, whether its own release or a reset stops it. The render takes the
// notes between the steps; afterwards nothing sounds.
TEST_F(KeyboardPlay, ComputerKeyNoteHeldAcrossATouchStopsOnItsOwnChannel) {
  mpe(true);
  kb->setLowestVisibleKey(48);
  auto& p = *e.processor;
  // A 480-sample block at 48000 Hz is 10 ms, so render(50) covers half a second.
  p.prepareToPlay(48000.0, 480);
  juce::AudioBuffer<float> buffer(2, 480);
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      juce::MidiBuffer none;
      p.processBlock(buffer, none);
    }
  };
  std::set<int> held;
  kb->keyIsDown = [&](int code) { return held.count(code) > 0; };
  kb->modifiersNow = [] { return juce::ModifierKeys(); };
  struct Case {
    const char* name;
    bool reset;  // else the key's own release
  };
  for (const Case c : {Case{"key released", false}, Case{"reset while the key is held", true}}) {
    SCOPED_TRACE(c.name);
    NoteRecorder notes(p.getKeyboardState());
    kb->pointerDown(centreOf(60), 2);  // a touch on channel 3
    kb->pointerUp(centreOf(60), 2);
    // 'a' is the first computer key, note 72; it starts while the touch's channel 3 is current.
    held = {'a'};
    EXPECT_TRUE(kb->keyStateChanged(true));
    render(2);
    kb->pointerDown(centreOf(64), 0);  // the mouse: channel 1
    render(2);
    kb->pointerUp(centreOf(64), 0);
    render(2);
    if (c.reset) {
      kb->resetAnyKeysInUse();
      held.clear();
      // False here because no note is left for 'a' to stop after the reset.
      EXPECT_FALSE(kb->keyStateChanged(false)) << "the reset already stopped it";
    } else {
      held.clear();
      EXPECT_TRUE(kb->keyStateChanged(false));
    }
    render(50);  // half a second: past the release

    // Only note 72's events, as (on, channel) pairs: one on and one off, both on channel 3,
    // although the mouse touch moved the current channel to 1.
    std::vector<std::pair<bool, int>> note72;
    for (const auto& n : notes.events)
      if (n.note == 72) note72.emplace_back(n.on, n.channel);
    const std::vector<std::pair<bool, int>> expected{{true, 3}, {false, 3}};
    EXPECT_EQ(note72, expected);
    // The mask 0xFFFF covers all 16 channels.
    EXPECT_FALSE(p.getKeyboardState().isNoteOnForChannels(0xFFFF, 72));
    EXPECT_EQ(internals(p).heldNotes.countActiveNotes(), 0);
    // Every voice idle after the half-second render shows the off reached the synth, not only the
    // keyboard state.
    for (int v = 0; v < tevra::kNumVoices; ++v) EXPECT_TRUE(internals(p).voices[v].isIdle()) << "voice " << v;
  }
  p.releaseResources();
}

TEST_F(KeyboardPlay, MpeKeysChangedReleasesOnTheOldChannelsBeforeSwitching) {
  mpe(true);
  kb->setLowestVisibleKey(48);
  NoteRecorder notes(e.processor->getKeyboardState());
  kb->pointerDown(centreOf(60), 3);
  // From another thread: the mailbox carries it to the message thread.
  std::thread host([&] { e.set("MPE Keys", 0.0f); });
  host.join();
  // Just after the host thread returns, the mode has not changed yet; it changes only once the
  // message thread is pumped.
  EXPECT_TRUE(kb->isMpeMode());
  ASSERT_TRUE(guitest::pumpUntil([&] { return !kb->isMpeMode(); }));
  ASSERT_EQ(notes.events.size(), 2u);
  EXPECT_FALSE(notes.events[1].on);
  // Pointer 3 played on channel 4, and its note is released there before the keyboard leaves MPE
  // mode.
  EXPECT_EQ(notes.events[1].channel, 4);
  kb->pointerUp(centreOf(60), 3);
}

TEST_F(KeyboardPlay, HostNotesFromTheAudioThreadLightTheirKeysWithinOneTick) {
  auto& p = *e.processor;
  p.prepareToPlay(48000.0, 480);
  // One processBlock on a separate thread stands in for the host's audio callback, carrying a
  // note-on for 64 at velocity 100.
  std::thread audio([&] {
    juce::AudioBuffer<float> buffer(2, 480);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(100)), 0);
    p.processBlock(buffer, midi);
  });
  audio.join();
  // The callback marks the key and raises repaintPending at once; a 70 ms pump lets the timer take
  // the flag while the key stays drawn down.
  EXPECT_TRUE(kb->isDrawnDown(64)) << "the callback set the note at once";
  EXPECT_TRUE(kb->repaintPending.load());
  guitest::pump(70);
  EXPECT_FALSE(kb->repaintPending.load()) << "the timer took the flag";
  EXPECT_TRUE(kb->isDrawnDown(64)) << "the note memory holds it";
  p.releaseResources();
}

TEST_F(KeyboardPlay, NoteCallbacksNeitherAllocateNorLockInEitherMode) {
#if !QUORVEX_ALLOC_PROBE
  GTEST_SKIP() << "allocation probe is off under sanitizers";
#else
  for (const bool mpeOn : {false, true}) {
    mpe(mpeOn);
    int allocations = 0, locks = 0;
    std::thread audio([&] {
      probe::Scope scope;
      // Sixty notes, 30 to 89, spread over channels 1 to 16 by note % 16, each turned on and off
      // while the probe counts allocations and lock calls on this thread.
      for (int note = 30; note < 90; ++note) {
        kb->handleNoteOn(&e.processor->getKeyboardState(), 1 + note % 16, note, 0.8f);
        kb->handleNoteOff(&e.processor->getKeyboardState(), 1 + note % 16, note, 0.0f);
      }
      allocations = probe::allocations;
      locks = probe::lockCalls;
    });
    audio.join();
    EXPECT_EQ(allocations, 0) << (mpeOn ? "MPE" : "plain");
    EXPECT_EQ(locks, 0) << (mpeOn ? "MPE" : "plain");
  }
  // And the timer's rebuild of the held set allocates nothing either.
  probe::Scope scope;
  // Runs the timer's rebuild directly on the test thread, inside a fresh probe scope of its own.
  kb->timerCallback();
  EXPECT_EQ(probe::allocations, 0);
#endif
}

TEST_F(KeyboardPlay, RingsFollowTouchesAndHeldMpeNotes) {
  mpe(true);
  kb->setLowestVisibleKey(48);
  auto& display = internals(*e.processor).keyboardDisplay;
  // The ring is centred on the pointer with radius 38: (100, 40) gives bounds at 62, 2, 76 by 76,
  // and the drag to (130, 50) moves them by 30 and 10.
  kb->pointerDown({100.0f, 40.0f}, 0);
  kb->timerCallback();
  EXPECT_TRUE(kb->touchCircles[0]->isVisible());
  EXPECT_EQ(kb->touchCircles[0]->getBounds(), juce::Rectangle<int>(62, 2, 76, 76));
  kb->pointerDrag({130.0f, 50.0f}, 0);
  kb->timerCallback();
  EXPECT_EQ(kb->touchCircles[0]->getBounds(), juce::Rectangle<int>(92, 12, 76, 76));
  kb->pointerUp({130.0f, 50.0f}, 0);
  kb->timerCallback();
  EXPECT_FALSE(kb->touchCircles[0]->isVisible());

  // A host note on channel 3, no bend, timbre or pressure: on its key, half
  // way up, radius 28.5. Full upward bend moves it 48 keys to the right.
  const int note = 55;
  // Channel 3's state lives at index 2 of the display's per-channel arrays.
  display.noteChannels[note].store(3);
  display.pitchBend[2].store(0.0f);
  display.timbre[2].store(0.0f);
  display.pressure[2].store(0.0f);
  e.processor->getKeyboardState().noteOn(3, note, 1.0f);
  kb->timerCallback();
  const float k = kb->mpeKeyWidth();
  // The key's centre: one pixel of margin plus (55 - 48 + 0.5) keys of width k; at zero pressure
  // the radius is 28.5, and pressure -1 shrinks it to 0.45 * 38 = 17.1.
  const float x = 1.0f + (static_cast<float>(note - 48) + 0.5f) * k;
  const float y = static_cast<float>(kb->getHeight()) / 2.0f;
  EXPECT_EQ(kb->circleStates[0].radius, 28.5f);
  EXPECT_EQ(kb->touchCircles[0]->getBounds(),
            juce::Rectangle<int>(juce::roundToInt(x - 28.5f), juce::roundToInt(y - 28.5f), 57, 57));
  display.pitchBend[2].store(1.0f);
  display.pressure[2].store(-1.0f);
  kb->timerCallback();
  // A full bend of 1.0 moves the ring 48 key widths to the right of that centre.
  EXPECT_FLOAT_EQ(kb->circleStates[0].x, x + 48.0f * k);
  EXPECT_FLOAT_EQ(kb->circleStates[0].radius, 0.45f * 38.0f);
  // A channel no state describes: the centre of its piano key.
  display.noteChannels[note].store(0);
  // Channel 0 is set for the note, so the ring falls back to the piano key's own centre.
  kb->timerCallback();
  EXPECT_EQ(kb->circleStates[0].x, kb->getRectangleForKey(note).getCentreX());
  e.processor->getKeyboardState().noteOff(3, note, 0.0f);

  // Nine touches: eight rings, the lowest pointer indices, no note rings.
  e.processor->getKeyboardState().noteOn(3, note, 1.0f);
  // Nine pointers at x = 20, 50, ..., 260; eight rings show, each of radius 38, and ring 7 sits on
  // pointer 7 at x = 230, so pointer 8 and the held host note get none.
  for (int i = 0; i < 9; ++i) kb->pointerDown({20.0f + 30.0f * static_cast<float>(i), 60.0f}, i);
  kb->timerCallback();
  int shown = 0;
  for (const auto& ring : kb->touchCircles) shown += ring->isVisible() ? 1 : 0;
  EXPECT_EQ(shown, 8);
  for (const auto& state : kb->circleStates) EXPECT_EQ(state.radius, 38.0f);
  EXPECT_EQ(kb->circleStates[7].x, 20.0f + 30.0f * 7.0f);
  // Plain mode hides them all at the next tick.
  mpe(false);
  kb->timerCallback();
  for (const auto& ring : kb->touchCircles) EXPECT_FALSE(ring->isVisible());
  for (int i = 0; i < 9; ++i) kb->pointerUp({20.0f + 30.0f * static_cast<float>(i), 60.0f}, i);
  e.processor->getKeyboardState().noteOff(3, note, 0.0f);
}

TEST_F(KeyboardPlay, MpeWidthComesAndGoesWithTheMode) {
  const float plain = kb->getKeyWidth();
  // MPE mode shows seven keys across the width less two pixels.
  const float wide = (static_cast<float>(kb->getWidth()) - 2.0f) / 7.0f;
  ASSERT_NE(plain, wide);
  mpe(true);
  EXPECT_FLOAT_EQ(kb->getKeyWidth(), wide);
  // savedKeyWidth keeps the plain width for the way back to plain mode.
  EXPECT_FLOAT_EQ(kb->savedKeyWidth, plain);
  // The mode it already has: the plain width to come back to stays.
  kb->setMpeMode(true);
  EXPECT_FLOAT_EQ(kb->getKeyWidth(), wide);
  EXPECT_FLOAT_EQ(kb->savedKeyWidth, plain);
  mpe(false);
  EXPECT_FLOAT_EQ(kb->getKeyWidth(), plain);
  // Plain mode again: a width set meanwhile is not replaced by the saved one.
  kb->setKeyWidth(plain + 3.0f);
  kb->setMpeMode(false);
  EXPECT_FLOAT_EQ(kb->getKeyWidth(), plain + 3.0f);
  kb->setKeyWidth(plain);
}

// ---------------------------------------------------------------------------
// The strip

using KeyboardStrip = KeyboardFixture;

TEST_F(KeyboardStrip, PitchWheelSpringsBackFromTheRelease) {
  auto& strip = *e->keyboard;
  auto& wheel = *strip.pitchWheel;
  // Each tick keeps about 0.6 of the bend: 8192 * 0.6 = 4915, 4915 * 0.6 = 2949, and so on down to
  // 0, where the timer stops; with sign -1 the same steps run from -8192.
  const std::vector<int> fromTop{4915, 2949, 1769, 1061, 637, 382, 229, 137, 82, 49, 29, 17, 10, 6, 4, 2, 1, 0};
  for (const int sign : {1, -1}) {
    wheel.setValue(8192.0 * sign, juce::sendNotificationSync);
    strip.sliderDragEnded(&wheel);
    EXPECT_TRUE(strip.isSpringingBack);
    std::vector<int> seen;
    // The cap of 30 ends the loop should the timer never stop.
    while (strip.isTimerRunning() && seen.size() < 30) {
      strip.timerCallback();
      seen.push_back(juce::roundToInt(wheel.getValue()));
    }
    std::vector<int> expected;
    for (const int v : fromTop) expected.push_back(v * sign);
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(strip.isSpringingBack);
  }
  // From 1, 0 or -1 the first tick lands on 0 and stops the timer.
  for (const double start : {1.0, 0.0, -1.0}) {
    wheel.setValue(start, juce::sendNotificationSync);
    strip.sliderDragEnded(&wheel);
    strip.timerCallback();
    EXPECT_EQ(wheel.getValue(), 0.0);
    EXPECT_FALSE(strip.isTimerRunning());
  }
}

TEST_F(KeyboardStrip, ModWheelAtZeroWarnsOnceWhileNothingIsRecorded) {
  guitest::DialogRecorder dialogs;
  auto& strip = *e->keyboard;
  auto& wheel = *strip.modWheel;
  // A drag ending just above zero shows nothing; two drag ends at 0 show one dialog between them,
  // so the warning is not repeated.
  wheel.setValue(0.001, juce::sendNotificationSync);
  strip.sliderDragEnded(&wheel);
  EXPECT_TRUE(dialogs.shown.empty());
  wheel.setValue(0.0, juce::sendNotificationSync);
  strip.sliderDragEnded(&wheel);
  strip.sliderDragEnded(&wheel);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Mod Error");
  EXPECT_EQ(dialogs.shown[0].message, "You have to record some Modulation, before the Modwheel can have any effect.");
}

TEST_F(KeyboardStrip, OctaveButtonsStopAtTheRangeInBothModes) {
  auto& strip = *e->keyboard;
  EXPECT_EQ(kb->getLowestVisibleKey(), 48) << "the posted click after the first layout's 36";
  strip.moveOctave(true);
  // Up from 48 stops at 50, not 60, and a second press stays there; down from 36 reaches 24, the
  // floor.
  EXPECT_EQ(kb->getLowestVisibleKey(), 50) << "note 96 stays at the right edge";
  strip.moveOctave(true);
  EXPECT_EQ(kb->getLowestVisibleKey(), 50);
  kb->setLowestVisibleKey(36);
  strip.moveOctave(false);
  EXPECT_EQ(kb->getLowestVisibleKey(), 24);
  strip.moveOctave(false);
  EXPECT_EQ(kb->getLowestVisibleKey(), 24);
  // The user's octave survives a new layout and the editor showing again.
  e->setSize(1126, 790);
  e->setVisible(false);
  e->setVisible(true);
  EXPECT_EQ(kb->getLowestVisibleKey(), 24);

  mpe(true);
  // In MPE mode the top is 72: up from 60 reaches it and a further press stays.
  kb->setLowestVisibleKey(60);
  strip.moveOctave(true);
  EXPECT_EQ(kb->getLowestVisibleKey(), 72);
  strip.moveOctave(true);
  EXPECT_EQ(kb->getLowestVisibleKey(), 72);
}

// The window grows and shrinks across the four sizes; the keyboard keeps the
// octave the user chose. Growing from 1126 to 2252 once fell back to note 24:
// the keyboard got its new width before its new key width and, between the
// two, every key fitted.
TEST_F(KeyboardStrip, TheOctaveSurvivesEveryResize) {
  struct Size {
    int w, h;
  };
  // Sizes jump both ways, including straight from small to the largest and back, each from the
  // same starting octave.
  const Size tour[] = {{2252, 1580}, {765, 537}, {2252, 1580}, {1294, 908}, {765, 537}, {1126, 790}, {2252, 1580}};
  for (const int lowest : {24, 36, 48}) {
    e->setSize(1126, 790);
    kb->setLowestVisibleKey(lowest);
    ASSERT_EQ(kb->getLowestVisibleKey(), lowest);
    for (const auto& size : tour) {
      e->setSize(size.w, size.h);
      e.settle(20);
      // At every size the 28 white keys span 0.86 of the window's width, within 1 percent.
      EXPECT_EQ(kb->getLowestVisibleKey(), lowest) << "from " << lowest << " at " << size.w << "x" << size.h;
      // 28 white keys across the keyboard at every size.
      EXPECT_NEAR(kb->getKeyWidth() * 28.0f, 0.86f * static_cast<float>(size.w), 0.01f * static_cast<float>(size.w));
    }
  }
}

TEST_F(KeyboardStrip, RangeLabelsShowSignedSemitones) {
  auto& strip = *e->keyboard;
  // The up label is signed "+N", the down label "-N", and 0 stays unsigned on both.
  const std::tuple<float, const char*, const char*> cases[] = {{0.0f, "0", "0"}, {2.0f, "+2", "-2"}, {12.0f, "+12", "-12"}};
  for (const auto& [value, up, down] : cases) {
    e.set("Keyb PitchBend Range Up", value);
    e.set("Keyb PitchBend Range Down", value);
    e.settle(40);
    EXPECT_EQ(strip.pitchUpLabel->getText(), up);
    EXPECT_EQ(strip.pitchDownLabel->getText(), down);
  }
}

TEST_F(KeyboardStrip, ShortStripHidesTheWheelsAndMovesTheOctaveButtons) {
  auto& strip = *e->keyboard;
  const int w = strip.getWidth();
  // At 99 pixels the wheels and range button hide, the labels and slider fade to alpha 0, and the
  // octave down button moves to x 0.02w, y 33, 0.05w wide, 31 high; at 100 all return and the
  // button sits at y 80.
  strip.setSize(w, 99);
  EXPECT_FALSE(strip.pitchWheel->isVisible());
  EXPECT_FALSE(strip.modWheel->isVisible());
  EXPECT_FALSE(strip.pitchRangeButton->isVisible());
  EXPECT_EQ(strip.pitchLabel->getAlpha(), 0.0f);
  EXPECT_EQ(strip.pitchUpSlider.getAlpha(), 0.0f);
  EXPECT_EQ(strip.octaveDownButton->getBounds(),
            juce::Rectangle<int>(static_cast<int>(0.02f * static_cast<float>(w)), 33, static_cast<int>(0.05f * static_cast<float>(w)), 31));
  strip.setSize(w, 100);
  EXPECT_TRUE(strip.pitchWheel->isVisible());
  EXPECT_TRUE(strip.modWheel->isVisible());
  EXPECT_TRUE(strip.pitchRangeButton->isVisible());
  EXPECT_EQ(strip.pitchLabel->getAlpha(), 1.0f);
  EXPECT_EQ(strip.octaveDownButton->getY(), 80);

  // The range toggle swaps the wheel for the sliders, and a layout keeps it.
  strip.pitchRangeButton->setToggleState(true, juce::dontSendNotification);
  // The toggle was set without notification, so the click handler is called by hand; the resize to
  // 120 must keep the sliders showing in place of the wheel.
  strip.buttonClicked(strip.pitchRangeButton.get());
  strip.setSize(w, 120);
  EXPECT_FALSE(strip.pitchWheel->isVisible());
  EXPECT_TRUE(strip.pitchUpSlider.isVisible());
  EXPECT_TRUE(strip.pitchDownLabel->isVisible());
}

}  // namespace
