#pragma once

#include <atomic>
#include <cstdint>

namespace tevra {

// Voices in the order they were last started, oldest first. Shared by the
// voice allocation (which appends) and the amplitude envelopes (which remove
// their own voice when they fall idle). Entries and count are atomics so that
// nobody ever waits; a removal is a sequence of single atomic steps.
struct ActiveVoiceList {
  static constexpr int kCapacity = 8;

  std::atomic<int32_t> entries[kCapacity] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}};
  std::atomic<int32_t> count{0};

  int32_t size() const {
    const int32_t n = count.load();
    return n < 0 ? 0 : (n > kCapacity ? kCapacity : n);
  }

  int32_t at(int index) const { return entries[index].load(); }

  int32_t first() const { return size() > 0 ? entries[0].load() : -1; }
  int32_t last() const {
    const int32_t n = size();
    return n > 0 ? entries[n - 1].load() : -1;
  }

  bool contains(int32_t voice) const {
    const int32_t n = size();
    for (int i = 0; i < n; ++i)
      if (entries[i].load() == voice) return true;
    return false;
  }

  // Appends when there is room; a full list is left as it is.
  void append(int32_t voice) {
    const int32_t n = size();
    if (n >= kCapacity) return;
    entries[n].exchange(voice);
    count.fetch_add(1);
  }

  // Closes the gap behind the removed voice; a voice not in the list changes
  // nothing.
  void remove(int32_t voice) {
    if (voice < 0) return;
    const int32_t n = size();
    for (int i = 0; i < n; ++i) {
      if (entries[i].load() != voice) continue;
      for (int j = i + 1; j < kCapacity; ++j) entries[j - 1].exchange(entries[j].load());
      entries[kCapacity - 1].exchange(-1);
      count.fetch_sub(1);
      return;
    }
  }

  void clear() {
    for (auto& e : entries) e.exchange(-1);
    count.exchange(0);
  }
};

}  // namespace tevra
