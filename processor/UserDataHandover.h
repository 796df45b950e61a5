#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

// Hands a 4096-byte user-data block from the message (or restoring) thread to the
// render without ever rewriting bytes the render may be reading.
//
// Two buffers and one atomic: the writer fills a buffer the reader is not using and
// publishes its index; the reader takes the index at a block boundary and from then
// on reads only that buffer (an engine may keep the pointer it was given). A write
// while an earlier one is still untaken withdraws it and reuses its buffer.
// Writers are serialised among themselves by a mutex; the reader takes no lock.
class UserDataHandover {
 public:
  static constexpr int kBlockSize = 4096;
  using Block = std::array<uint8_t, kBlockSize>;

  struct Slot {
    Block data{};
    bool hasData = false;
  };

  // Writer side (never the audio thread).
  void publish(const Block& data, bool hasData) {
    const std::lock_guard<std::mutex> guard(writerMutex);
    const int withdrawn = pending.exchange(kNone, std::memory_order_acq_rel);
    // Untaken: the reader still uses the other buffer, so the withdrawn one is free.
    // Taken (or nothing pending): the reader is on lastPublished, so use the other.
    const int target = withdrawn != kNone ? withdrawn : 1 - lastPublished;
    slots[static_cast<size_t>(target)].data = data;
    slots[static_cast<size_t>(target)].hasData = hasData;
    lastPublished = target;
    pending.store(target, std::memory_order_release);
  }

  // Reader side (the render, at a block boundary). Returns the newly published slot,
  // or null when nothing new arrived; the slot stays valid and unchanged until the
  // next successful take.
  const Slot* take() noexcept {
    const int index = pending.exchange(kNone, std::memory_order_acq_rel);
    if (index == kNone) return nullptr;
    front = index;
    return &slots[static_cast<size_t>(index)];
  }

  // The slot the reader took last (an empty slot before the first take). Reader only.
  const Slot& current() const noexcept { return slots[static_cast<size_t>(front)]; }

  bool isPending() const noexcept { return pending.load(std::memory_order_acquire) != kNone; }

 private:
  static constexpr int kNone = -1;

  std::array<Slot, 2> slots{};
  std::atomic<int> pending{kNone};
  int front = 0;          // reader's buffer
  int lastPublished = 0;  // writer's view; guarded by writerMutex
  std::mutex writerMutex;
};
