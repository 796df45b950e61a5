#pragma once

#include <cstddef>
#include <cstdint>

namespace dsplib {

// Bump allocator over a caller-owned arena. Every engine of a voice carves its
// buffers from the start of the same arena, so buffers of different engines
// overlap on purpose: only the engine that plays may touch them.
class BufferAllocator {
 public:
  BufferAllocator() = default;
  BufferAllocator(void* memory, size_t size) { Init(memory, size); }

  void Init(void* memory, size_t size) {
    start_ = static_cast<uint8_t*>(memory);
    next_ = start_;
    total_ = size;
    free_ = size;
  }

  void Reset() {
    next_ = start_;
    free_ = total_;
  }

  // Unpadded, unaligned bump; requests are whole elements of T. Returns null
  // and leaves the allocator unchanged when the request does not fit.
  template <typename T>
  T* Allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes > free_ || next_ == nullptr) return nullptr;
    T* result = reinterpret_cast<T*>(next_);
    next_ += bytes;
    free_ -= bytes;
    return result;
  }

  size_t free() const { return free_; }
  size_t size() const { return total_; }
  size_t used() const { return total_ - free_; }

 private:
  uint8_t* next_ = nullptr;
  uint8_t* start_ = nullptr;
  size_t free_ = 0;
  size_t total_ = 0;
};

}  // namespace dsplib
