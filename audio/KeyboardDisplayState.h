#pragma once

#include <array>
#include <atomic>

namespace tevra {

// What the on-screen keyboard shows of the render: the notes the note memory
// holds, the channel each note last started on and every channel's smoothed
// expression. Only the render writes it, once per block (a note's channel
// as the note starts); the message thread reads it without a lock. Every
// value is whole on its own; a reader may mix two successive blocks, which
// misplaces a key or a ring for one frame.
struct KeyboardDisplayState {
  static constexpr int kNumSlots = 32;
  static constexpr int kNumChannels = 16;

  std::array<std::atomic<int>, kNumSlots> heldNotes{};       // -1 = empty slot
  std::array<std::atomic<int>, 128> noteChannels{};          // 1..16, anything else = none
  std::array<std::atomic<float>, kNumChannels> pitchBend{};  // -1..1 over the 48-semitone range
  std::array<std::atomic<float>, kNumChannels> pressure{};   // -1..1
  std::array<std::atomic<float>, kNumChannels> timbre{};     // -1..1

  KeyboardDisplayState() noexcept {
    for (auto& n : heldNotes) n.store(-1, std::memory_order_relaxed);
    for (auto& c : noteChannels) c.store(-1, std::memory_order_relaxed);
  }
};

}  // namespace tevra
