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
    refused_ = 0;
  }

  void Reset() {
    next_ = start_;
    free_ = total_;
  }

  // Unpadded, unaligned bump; requests are whole elements of T. Returns null
  // and leaves the allocator unchanged (but for the count of refusals) when
  // the request does not fit.
  template <typename T>
  T* Allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes > free_ || next_ == nullptr) {
      ++refused_;
      return nullptr;
    }
    T* result = reinterpret_cast<T*>(next_);
    next_ += bytes;
    free_ -= bytes;
    return result;
  }

  size_t free() const { return free_; }
  size_t size() const { return total_; }
  size_t used() const { return total_ - free_; }
  // Requests answered with null since Init (Reset keeps the count): an
  // engine that got every buffer it asked for leaves this at 0.
  size_t refused() const { return refused_; }

 private:
  uint8_t* next_ = nullptr;
  uint8_t* start_ = nullptr;
  size_t free_ = 0;
  size_t total_ = 0;
  size_t refused_ = 0;
};

}  // namespace dsplib
