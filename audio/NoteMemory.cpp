#include "NoteMemory.h"

NoteMemory::NoteMemory() {
  for (int i = 0; i < kNumSlots; ++i) {
    store(notes[i], -1);
    store(velocities[i], -1);
  }
}

void NoteMemory::addNote(int note, int velocity) {
  // The search starts at the cursor and wraps, so a note is only dropped when
  // every slot is taken.
  for (int k = 0; k < kNumSlots; ++k) {
    const int slot = (cursor.load(std::memory_order_relaxed) + k) % kNumSlots;
    if (load(notes[slot]) == -1) {
      store(notes[slot], note);
      store(velocities[slot], velocity);
      changed.store(true, std::memory_order_relaxed);
      break;
    }
  }
  cursor.store((cursor.load(std::memory_order_relaxed) + 1) % kNumSlots, std::memory_order_relaxed);
}

void NoteMemory::removeNote(int note) {
  if (noActiveNotes()) {
    cursor.store(0, std::memory_order_relaxed);
    return;
  }
  for (int slot = 0; slot < kNumSlots; ++slot) {
    if (load(notes[slot]) == note) {
      store(notes[slot], -1);
      changed.store(true, std::memory_order_relaxed);
      cursor.store((cursor.load(std::memory_order_relaxed) + kNumSlots - 1) % kNumSlots,
                   std::memory_order_relaxed);
    }
  }
}

bool NoteMemory::noActiveNotes() const {
  for (const auto& n : notes)
    if (load(n) != -1) return false;
  return true;
}

bool NoteMemory::checkIfNoteIsContained(int note) const {
  for (const auto& n : notes)
    if (load(n) == note) return true;
  return false;
}

int NoteMemory::getLastActiveNote() const {
  for (int slot = kNumSlots - 1; slot >= 0; --slot) {
    const int n = load(notes[slot]);
    if (n != -1) return n;
  }
  return -1;
}

int NoteMemory::getNoteVelocity(int note) const {
  for (int slot = 0; slot < kNumSlots; ++slot)
    if (load(notes[slot]) == note) return load(velocities[slot]);
  return 0;
}

int NoteMemory::countActiveNotes() const {
  int count = 0;
  for (const auto& n : notes)
    if (load(n) != -1) ++count;
  return count;
}

void NoteMemory::clear() {
  cursor.store(0, std::memory_order_relaxed);
  for (int i = 0; i < kNumSlots; ++i) {
    notes[i].exchange(-1, std::memory_order_relaxed);
    velocities[i].exchange(-1, std::memory_order_relaxed);
  }
}
