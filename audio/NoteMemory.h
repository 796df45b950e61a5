#pragma once

// Fixed-size memory of held notes with their velocities. Slot order matters:
// the arpeggiator plays the slots in order and mono mode falls back to the
// note of the highest occupied slot. Only the audio thread touches it; other
// threads ask the processor, which applies their request at a block start.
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

  // All slots and velocities empty, cursor 0; `changed` is left alone.
  void clear();

  int noteAt(int slot) const { return notes[slot]; }
  int velocityAt(int slot) const { return velocities[slot]; }

  int notes[kNumSlots];
  int velocities[kNumSlots];
  int cursor = 0;
  bool changed = false;
};
