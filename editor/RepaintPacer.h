#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>

// Paces the repaints of everything inside one component (the editor) so that
// painting never takes the whole message thread.
//
// In a plug-in on Linux the host runs JUCE's message queue on its own thread
// until the queue is empty, and the window repaints from a timer at the
// display's rate. When a repaint takes longer than a frame (a storm of
// automation redrawing the whole window, a slow machine, an instrumented
// build), the next frame is due before the queue empties, and the host never
// gets its thread back. So the repaints the component and its children ask
// for are held here and handed to the window at a frame, and only once the
// window has rested as long as the last paint took: painting takes at most
// half of the thread, and the host gets its turns in between. A frame paints
// at most about 12 ms' worth of pixels (at what the last large paints cost),
// so a whole large window changing at once is painted in bands over a few
// frames. A paint that takes less than a frame is never held back.
//
// Message thread only. Installed on construction, removed on destruction;
// the component must outlive the pacer.
class RepaintPacer {
 public:
  explicit RepaintPacer(juce::Component& content);
  ~RepaintPacer();

  // Hands everything held to the window now, whatever the pace.
  void release();
  bool isHolding() const noexcept { return heldCount > 0; }

  // Frames handed over and paints of the content so far (tests read them).
  uint64_t framesReleased() const noexcept { return frames; }
  uint64_t paintsDone() const noexcept { return paints; }
  double lastPaintMs() const noexcept { return lastPaintCost; }

 private:
  class Gate;
  friend class Gate;

  void hold(juce::Rectangle<int> area);
  void onFrame();
  // Hands over the oldest areas held, about `pixels` of them (all: < 0).
  void releaseWithin(double pixels);
  void painted(double startMs, double endMs);

  juce::Component& content;
  Gate* gate = nullptr;  // owned by the component
  // What waits for the next frame: a few areas, kept without allocating
  // (the keyboard repaints from a timer that must not); past that, one
  // rectangle around them all.
  std::array<juce::Rectangle<int>, 16> held;
  size_t heldCount = 0;
  bool passing = false;
  double restUntil = 0.0, lastPaintCost = 0.0;
  double pixelCostMs = 0.0;   // what a pixel of the content costs to paint
  double releasedArea = 0.0;  // handed over since the last paint
  uint64_t frames = 0, paints = 0;
  juce::VBlankAttachment frame;

  JUCE_DECLARE_NON_COPYABLE(RepaintPacer)
};
