/*
 * Checks a fixed array of note slots filled at a moving cursor: the last active note comes from
 * the highest occupied slot, a note is stored while any slot is free and dropped once all 32 are
 * full, the cursor wraps and returns to 0 when the memory empties, and clear resets slots and
 * cursor but not the change flag.
 */
#include <gtest/gtest.h>

#include "NoteMemory.h"

namespace {

TEST(NoteMemory, LastActiveNoteFollowsTheHighestSlot) {
  NoteMemory m;
  EXPECT_EQ(m.getLastActiveNote(), -1);
  m.addNote(60, 100);  // slot 0
  m.addNote(64, 90);   // slot 1
  m.removeNote(60);
  EXPECT_EQ(m.getLastActiveNote(), 64);
  m.addNote(67, 80);
  EXPECT_EQ(m.getLastActiveNote(), 67);
  EXPECT_EQ(m.getNoteVelocity(64), 90);
  EXPECT_EQ(m.getNoteVelocity(61), 0);
  EXPECT_TRUE(m.checkIfNoteIsContained(67));
  EXPECT_FALSE(m.checkIfNoteIsContained(60));
  EXPECT_TRUE(m.changed);
}

TEST(NoteMemory, NoteIsKeptWhileAnySlotIsFree) {
  NoteMemory m;
  // 31 notes fill slots 0 to 30; once 3 is freed, note 100 takes slot 31 and note 101 the only
  // gap, slot 3, so all 32 slots are filled.
  for (int i = 0; i < 31; ++i) m.addNote(i, 1);
  m.removeNote(3);  // frees slot 3, cursor moves back to 30
  m.addNote(100, 2);  // slot 31
  m.addNote(101, 3);  // cursor 0: only slot 3 is free
  EXPECT_TRUE(m.checkIfNoteIsContained(100));
  EXPECT_TRUE(m.checkIfNoteIsContained(101));
  EXPECT_EQ(m.noteAt(3), 101);
  EXPECT_EQ(m.countActiveNotes(), 32);
  m.addNote(102, 4);  // full: dropped, cursor still moves
  EXPECT_FALSE(m.checkIfNoteIsContained(102));
  EXPECT_EQ(m.countActiveNotes(), 32);
}

TEST(NoteMemory, CursorWrapsAndReturnsToZeroWhenEmpty) {
  NoteMemory m;
  m.cursor = 31;
  m.addNote(50, 10);
  EXPECT_EQ(m.noteAt(31), 50);
  EXPECT_EQ(m.cursor, 0);
  m.removeNote(50);
  EXPECT_EQ(m.cursor, 31);
  m.removeNote(50);  // empty memory: cursor back to 0
  EXPECT_EQ(m.cursor, 0);
  EXPECT_TRUE(m.noActiveNotes());
}

TEST(NoteMemory, ClearEmptiesSlotsButLeavesTheChangeFlag) {
  NoteMemory m;
  m.addNote(60, 100);
  m.changed = false;
  m.addNote(62, 100);
  m.clear();
  EXPECT_TRUE(m.noActiveNotes());
  EXPECT_EQ(m.cursor, 0);
  EXPECT_EQ(m.velocityAt(0), -1);
  EXPECT_TRUE(m.changed);
}

}  // namespace
