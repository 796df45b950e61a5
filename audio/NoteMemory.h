#pragma once

#include <atomic>

// Fixed-size memory of held notes with their velocities. Slot order matters:
// the arpeggiator plays the slots in order and mono mode falls back to the
// note of the highest occupied slot.
class NoteMemory {
 public:
  static constexpr int kNumSlots = 32;

  NoteMemory();

  void addNote(int note, int velocity);
  void removeNote(int note);

  bool noActiveNotes() const;
  bool checkIfNoteIsContained(int note) const;
  int getLastActiveNote() const;
  int getNoteVelocity(int note) const;
  int countActiveNotes() const;

  // All slots and velocities empty, cursor 0; `changed` is left alone. The
  // slots are written as whole atomic words because a parameter thread may
  // clear the memory while the render reads it.
  void clear();

  int noteAt(int slot) const { return load(notes[slot]); }
  int velocityAt(int slot) const { return load(velocities[slot]); }

  std::atomic<int> notes[kNumSlots];
  std::atomic<int> velocities[kNumSlots];
  // Also written whole by the parameter thread's clear (relaxed atomics).
  std::atomic<int> cursor{0};
  std::atomic<bool> changed{false};

 private:
  static int load(const std::atomic<int>& a) { return a.load(std::memory_order_relaxed); }
  static void store(std::atomic<int>& a, int v) { a.store(v, std::memory_order_relaxed); }
};
