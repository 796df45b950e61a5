#include "Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// A search passes every slot at most twice (once each way in the up/down
// modes); random mode gives up drawing long after any held note would have
// come up, then looks slot by slot.
constexpr int kMaxSteppedSearch = 3 * Arpeggiator::kPatternSize;
constexpr int kMaxRandomDraws = 1024;

// Host positions carry rounding noise: a grid step this close (in steps)
// to where rendering reached counts as not yet passed.
constexpr double kGridTolerance = 1e-7;

// A host block that starts less than this far (in steps) before where the
// last one ended is jitter, not a loop or a rewind.
constexpr double kJitterInSteps = 0.5;

bool isUpDown(int mode) { return mode == Arpeggiator::UpDownPlus || mode == Arpeggiator::UpDownMinus; }

}  // namespace

void Arpeggiator::setMode(int newMode) noexcept {
  const int m = newMode < Up ? Up : (newMode > Chord ? Chord : newMode);
  if (mode.exchange(m, std::memory_order_relaxed) != m) rebuildPending.store(true, std::memory_order_relaxed);
}

void Arpeggiator::clearPattern() noexcept { std::fill(std::begin(pattern), std::end(pattern), -1); }

void Arpeggiator::armFirstStep(const NoteMemory& held) noexcept {
  if (held.countActiveNotes() != 1) return;
  sampleCounter = 0;
  startPending = true;
  lastPosition = -1;
}

void Arpeggiator::rewind() noexcept {
  position = 0;
  lastPosition = -1;
  octave = 0;
  ascending = true;
}

int Arpeggiator::stepLengthInSamples() const noexcept {
  const float bpm = tempo > 0.0f ? tempo : 120.0f;
  const float length = sampleRate * (60.0f / bpm) * rateFactor.load(std::memory_order_relaxed) * 0.125f;
  // A wild host tempo must neither divide by zero below nor overflow here.
  if (!(length >= 1.0f)) return 1;
  return length < 1.0e9f ? static_cast<int>(length) : 1000000000;
}

bool Arpeggiator::stepDue(const HostTiming& host) noexcept {
  bool due = false;
  if (host.synced && host.bpm > 0.0 && sampleRate > 0.0f) {
    const double beatsPerSample = host.bpm / (60.0 * static_cast<double>(sampleRate));
    const double stepsPerBeat = 8.0 / static_cast<double>(rateFactor.load(std::memory_order_relaxed));
    const double p = host.position;
    if (!hostSynced) {
      // The transport starts (or starts again after a stop): the grid starts
      // where the host stands, wherever the last run left it.
      restartGrid(p, stepsPerBeat);
    } else if (p != lastHostPosition) {
      // A new host block: everything before where the last one ended has
      // been rendered.
      const double reached = lastHostPosition + samplesSinceHostPosition * lastBeatsPerSample;
      if (p < reached - kJitterInSteps / stepsPerBeat) {
        // A loop or a rewind: the grid starts again at the new position. A
        // step in the last internal block before the jump (a loop's end,
        // played up to 12 samples early) stands for one on the new position:
        // two at once would flam.
        const double lastBlockStart = reached - kBlockSize * lastBeatsPerSample;
        const bool endStepPlayed = stepPosition > lastBlockStart - kGridTolerance / stepsPerBeat;
        restartGrid(p, stepsPerBeat);
        if (endStepPlayed) renderedPosition = p + 2.0 * kGridTolerance / stepsPerBeat;
      } else {
        // A host that jitters back a little waits until it gets where it was;
        // one that skips ahead has passed what it skipped.
        renderedPosition = std::max({renderedPosition, reached, p});
        lastHostPosition = p;
        samplesSinceHostPosition = 0;
      }
    }
    hostSynced = true;
    lastBeatsPerSample = beatsPerSample;
    // The grid step after the last one played, but not one the blocks before
    // have already passed. A grid step exactly where the last host block
    // ended is still due: that block's last internal block ended just before it.
    double next = (std::floor(stepPosition * stepsPerBeat) + 1.0) / stepsPerBeat;
    const double firstUnrendered = std::ceil(renderedPosition * stepsPerBeat - kGridTolerance) / stepsPerBeat;
    if (firstUnrendered > next) next = firstUnrendered;
    const double offset = (next - p) / beatsPerSample;  // samples from the host block's start
    const double c = samplesSinceHostPosition;
    if (c <= offset && offset < c + kBlockSize) {
      due = true;
      stepPosition = next;
    } else if (startPending) {
      due = true;
      stepPosition = p + c * beatsPerSample;
    }
    samplesSinceHostPosition += kBlockSize;
    startPending = false;
  } else {
    hostSynced = false;
    const int length = stepLengthInSamples();
    sampleCounter += kBlockSize;
    due = sampleCounter >= length || startPending;
    sampleCounter %= length;
    startPending = false;
  }
  return due;
}

void Arpeggiator::restartGrid(double hostPosition, double stepsPerBeat) noexcept {
  // The next step is the first grid step at or after the position.
  stepPosition = hostPosition - 1.0 / stepsPerBeat;
  renderedPosition = hostPosition;
  lastHostPosition = hostPosition;
  samplesSinceHostPosition = 0;
}

void Arpeggiator::rebuildPattern(const NoteMemory& held, int currentMode) noexcept {
  std::copy(std::begin(held.notes), std::end(held.notes), std::begin(pattern));
  // Sorting all 32 slots puts the empty ones (-1) first going up, last going down.
  if (currentMode == Up || isUpDown(currentMode))
    std::sort(std::begin(pattern), std::end(pattern));
  else if (currentMode == Down)
    std::sort(std::begin(pattern), std::end(pattern), std::greater<int>());
}

void Arpeggiator::advance(int currentMode, int octaveCount) noexcept {
  const int step = isUpDown(currentMode) && !ascending ? kPatternSize - 1 : 1;
  position = (position + step) % kPatternSize;
  if (position != 0) return;
  ascending = !ascending;
  // The up/down modes climb an octave each time they turn upward at the bottom.
  if (!isUpDown(currentMode) || ascending) octave = (octave + 1) % (octaveCount + 1);
}

bool Arpeggiator::findNote(int currentMode, int octaveCount, int heldCount) noexcept {
  auto blocked = [&] {
    return pattern[position] == -1 ||
           (currentMode == UpDownMinus && position == lastPosition && heldCount > 1);
  };
  const int limit = currentMode == Random ? kMaxRandomDraws : kMaxSteppedSearch;
  for (int tries = 0; blocked() && tries < limit; ++tries) {
    if (currentMode == Random)
      position = randomValue() & (kPatternSize - 1);
    else
      advance(currentMode, octaveCount);
  }
  if (pattern[position] != -1) return true;
  for (int k = 1; k < kPatternSize; ++k) {
    const int candidate = (position + k) % kPatternSize;
    if (pattern[candidate] != -1) {
      position = candidate;
      return true;
    }
  }
  return false;
}

Arpeggiator::Step Arpeggiator::chordStep(const NoteMemory& held, int octaveCount) noexcept {
  Step step;
  step.kind = Step::ChordNotes;
  step.chordMode = true;
  for (int i = 0; i < kPatternSize; ++i) pattern[i] = held.notes[i] == -1 ? -1 : held.notes[i] + 12 * octave;
  octave = (octave + 1) % (octaveCount + 1);
  for (int i = 0; i < kPatternSize && step.chordCount < kMaxChordNotes; ++i)
    if (pattern[i] != -1) step.chord[step.chordCount++] = pattern[i];
  return step;
}

Arpeggiator::Step Arpeggiator::nextStep(NoteMemory& held) noexcept {
  const int currentMode = mode.load(std::memory_order_relaxed);
  const int octaveCount = std::clamp(octaves.load(std::memory_order_relaxed), 0, 8);
  const int skipCount = skip.load(std::memory_order_relaxed);

  Step step;
  step.chordMode = currentMode == Chord;
  if (skipCount > 0 && skipCounter.load() >= skipCount) {
    // A rest: the pattern does not move on.
    step.kind = Step::Rest;
    skipCounter.exchange(0);
    return step;
  }

  if (currentMode == Chord) {
    step = chordStep(held, octaveCount);
  } else {
    const bool rebuild = rebuildPending.exchange(false, std::memory_order_relaxed);
    if (held.changed || rebuild) {
      held.changed = false;
      rebuildPattern(held, currentMode);
    }
    const int heldCount = held.countActiveNotes();
    if (!findNote(currentMode, octaveCount, heldCount)) {
      // Notes are held but the pattern has none of them: take them again
      // rather than search an empty pattern.
      rebuildPattern(held, currentMode);
      if (!findNote(currentMode, octaveCount, heldCount)) return step;
    }
    const int o = currentMode == Random ? randomValue() % (octaveCount + 1) : octave;
    step.kind = Step::Note;
    step.note = pattern[position] + 12 * o;
    step.channelNote = pattern[position];
    lastPosition = position;
    advance(currentMode, octaveCount);
  }

  if (skipCount > 0) skipCounter.fetch_add(1);
  return step;
}
