#pragma once

#include <atomic>

namespace tevra {

// What the user interface shows of a voice. Only the voice's render writes
// it, once per block; other threads read it without a lock. Each field is
// whole on its own, but a reader may see fields of two successive blocks.
struct VoiceDisplayState {
  std::atomic<float> note{0.0f};  // final note mapped from -119..120 to 0..1
  std::atomic<float> timbre{0.0f};
  std::atomic<float> harmonics{0.0f};
  std::atomic<float> morph{0.0f};
  std::atomic<bool> active{false};

  void publish(float newNote, float newTimbre, float newHarmonics, float newMorph, bool isActive) noexcept {
    note.store(newNote, std::memory_order_relaxed);
    timbre.store(newTimbre, std::memory_order_relaxed);
    harmonics.store(newHarmonics, std::memory_order_relaxed);
    morph.store(newMorph, std::memory_order_relaxed);
    active.store(isActive, std::memory_order_relaxed);
  }
};

}  // namespace tevra
