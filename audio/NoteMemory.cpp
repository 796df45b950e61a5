/*
 * Holds the held notes in kNumSlots slots, with -1 marking an empty slot and a cursor where the
 * next add starts its search. addNote fills the first free slot from the cursor and advances it;
 * removeNote empties every matching slot and steps the cursor back once per match.
 */
#include "NoteMemory.h"

NoteMemory::NoteMemory() { clear(); }

void NoteMemory::addNote(int note, int velocity) {
  // The search starts at the cursor and wraps, so a note is only dropped when
  // every slot is taken.
  for (int k = 0; k < kNumSlots; ++k) {
    const int slot = (cursor + k) % kNumSlots;
    if (notes[slot] == -1) {
      notes[slot] = note;
      velocities[slot] = velocity;
      changed = true;
      break;
    }
  }
  // The cursor advances even when every slot was full and the note was dropped.
  cursor = (cursor + 1) % kNumSlots;
}

void NoteMemory::removeNote(int note) {
  if (noActiveNotes()) {
    cursor = 0;
    return;
  }
  for (int slot = 0; slot < kNumSlots; ++slot) {
    if (notes[slot] == note) {
      notes[slot] = -1;
      changed = true;
      // Wraps backwards, so a cursor of 0 becomes 31.
      cursor = (cursor + kNumSlots - 1) % kNumSlots;
    }
  }
}

bool NoteMemory::noActiveNotes() const {
  for (const int n : notes)
    if (n != -1) return false;
  return true;
}

bool NoteMemory::checkIfNoteIsContained(int note) const {
  for (const int n : notes)
    if (n == note) return true;
  return false;
}

int NoteMemory::getLastActiveNote() const {
  for (int slot = kNumSlots - 1; slot >= 0; --slot)
    if (notes[slot] != -1) return notes[slot];
  return -1;
}

int NoteMemory::getNoteVelocity(int note) const {
  for (int slot = 0; slot < kNumSlots; ++slot)
    if (notes[slot] == note) return velocities[slot];
  // An absent note gives velocity 0.
  return 0;
}

int NoteMemory::countActiveNotes() const {
  int count = 0;
  for (const int n : notes)
    if (n != -1) ++count;
  return count;
}

void NoteMemory::clear() {
  cursor = 0;
  for (int i = 0; i < kNumSlots; ++i) {
    notes[i] = -1;
    velocities[i] = -1;
  }
}
