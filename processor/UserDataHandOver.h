#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Carries the user data that the voices play from the threads that store it
// (imports, state and preset loads) to the render, without the render ever
// reading a block that is being rewritten. Three blocks: the writer fills its
// own, swaps it into the middle; the render swaps the middle into its own at
// a block boundary. Neither side waits. Writers other than the render must be
// serialised by the caller.
class UserDataHandOver {
 public:
  struct Block {
    std::array<uint8_t, 4096> bytes{};
    bool hasData = false;
  };
  // All four user-data fields: "FM_BANK_0", "FM_BANK_1", "FM_BANK_2", "WAVETABLE".
  struct Snapshot {
    std::array<Block, 4> fields{};
  };

  // Writer side: fill the snapshot returned by back(), then publish().
  Snapshot& back() noexcept { return blocks[static_cast<size_t>(backIndex)]; }
  void publish() noexcept {
    const int old = middle.exchange(backIndex | kFresh, std::memory_order_acq_rel);
    backIndex = old & kIndexMask;
  }

  // Render side: the newest published block, or null when nothing new came.
  const Snapshot* take() noexcept {
    if ((middle.load(std::memory_order_relaxed) & kFresh) == 0) return nullptr;
    const int old = middle.exchange(frontIndex, std::memory_order_acq_rel);
    frontIndex = old & kIndexMask;
    return &blocks[static_cast<size_t>(frontIndex)];
  }

 private:
  static constexpr int kFresh = 4;
  static constexpr int kIndexMask = 3;
  std::array<Snapshot, 3> blocks{};
  int backIndex = 0;
  int frontIndex = 1;
  std::atomic<int> middle{2};
};
