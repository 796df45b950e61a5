#pragma once

// Plays the held notes one after another (or all at once in chord mode),
// 1/32 to 1/4 notes apart, over one to nine octaves, at velocity 100. Steps
// fall on the host's grid while its transport plays and reports a position
// and tempo (a transport start, a loop or a rewind starts the grid again where
// the host stands); otherwise the arpeggiator counts samples at the current
// tempo.
//
// The arpeggiator decides when a step is due and which notes it plays; the
// processor starts and releases the voices (see PluginProcessor's step).

#include <atomic>
#include <cstdint>
#include <random>

#include "NoteMemory.h"

class Arpeggiator {
 public:
  static constexpr int kPatternSize = NoteMemory::kNumSlots;
  static constexpr int kVelocity = 100;
  static constexpr int kBlockSize = 12;
  static constexpr int kMaxChordNotes = 8;

  enum Mode : int { Up = 0, Down, UpDownPlus, UpDownMinus, Played, Random, Chord };

  // The host's transport for one host block.
  struct HostTiming {
    bool synced = false;  // playing, with a position and a tempo above 0
    double position = 0.0;  // quarter notes at the start of the host block
    double bpm = 0.0;
  };

  // What one step does.
  struct Step {
    enum Kind { Nothing, Rest, Note, ChordNotes } kind = Nothing;
    bool chordMode = false;   // a rest in chord mode releases every voice
    int note = -1;            // Note: the note to play, octave included
    int channelNote = -1;     // Note: the held note whose MIDI channel it takes
    int chord[kMaxChordNotes] = {};  // ChordNotes: voice k plays chord[k]
    int chordCount = 0;
  };

  explicit Arpeggiator(uint32_t seed = 1u) : random(seed) { clearPattern(); }

  // ---- parameter dispatch (any thread) ----
  void setRateFactor(float factor) noexcept { rateFactor.store(factor, std::memory_order_relaxed); }
  void setOctaves(int count) noexcept { octaves.store(count, std::memory_order_relaxed); }
  void setSkip(int count) noexcept { skip.store(static_cast<uint8_t>(count), std::memory_order_relaxed); }
  // A new mode rebuilds the pattern at the next step.
  void setMode(int newMode) noexcept;
  void resetSkipCounter() noexcept { skipCounter.exchange(0); }

  // ---- render (audio thread, or while no render runs) ----
  void setSampleRate(float rate) noexcept { sampleRate = rate; }
  void setTempo(float bpm) noexcept { tempo = bpm; }
  // The random mode's generator is this instance's own.
  void seed(uint32_t value) noexcept { random.seed(value); }

  // After a note-on: the first note into an empty memory restarts the timing,
  // so it sounds in the block that handled it.
  void armFirstStep(const NoteMemory& held) noexcept;
  // Once per internal block of 12 samples.
  bool stepDue(const HostTiming& host) noexcept;
  // The step's notes, when a step is due and notes are held.
  Step nextStep(NoteMemory& held) noexcept;
  // All keys up: the pattern starts again from its beginning.
  void rewind() noexcept;


 private:
  // Free-running step length at the current tempo and rate.
  int stepLengthInSamples() const noexcept;
  // Host-synced: the next step is the first grid step from hostPosition on.
  void restartGrid(double hostPosition, double stepsPerBeat) noexcept;
  void clearPattern() noexcept;
  void rebuildPattern(const NoteMemory& held, int currentMode) noexcept;
  void advance(int currentMode, int octaveCount) noexcept;
  bool findNote(int currentMode, int octaveCount, int heldCount) noexcept;
  Step chordStep(const NoteMemory& held, int octaveCount) noexcept;
  int randomValue() noexcept { return static_cast<int>(random() & 0x7fffffffu); }

  // Written by the dispatch.
  std::atomic<float> rateFactor{2.0f};  // 2^index of "Arp Rate": 1 (1/32) .. 8 (1/4)
  std::atomic<int> octaves{0};
  std::atomic<int> mode{Up};
  std::atomic<bool> rebuildPending{false};
  std::atomic<uint8_t> skip{0};
  std::atomic<uint8_t> skipCounter{0};

  // The render's own.
  double stepPosition = 0.0;      // host-synced: quarter notes of the last step
  double renderedPosition = 0.0;  // host-synced: where the last host block ended
  int sampleCounter = 0;
  bool startPending = false;
  double lastHostPosition = -1.0;
  bool hostSynced = false;  // the previous internal block followed the host
  double lastBeatsPerSample = 0.0;  // the host's tempo in that block
  int samplesSinceHostPosition = 0;
  float sampleRate = 44100.0f;
  float tempo = 120.0f;
  int pattern[kPatternSize];
  int position = 0;
  bool ascending = true;
  int lastPosition = 0;
  int octave = 0;
  std::minstd_rand random;
};
