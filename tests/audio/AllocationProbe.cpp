// The hooks behind AllocationProbe.h.

#include "AllocationProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace probe {

// These counters are per thread. Only a thread that has set counting tallies its own allocations,
// frees and locks, so other threads' work never enters its figures.
thread_local bool counting = false;
thread_local int allocations = 0;
thread_local int frees = 0;
// Holds the distinct mutexes locked while counting, up to kMaxLocks. lockCalls counts every lock
// call, repeats included.
thread_local pthread_mutex_t* locks[kMaxLocks];
thread_local int lockCount = 0;
thread_local int lockCalls = 0;

// Counts the call every time, but stores a mutex only the first time it is seen and only while
// room remains. Past kMaxLocks, new mutexes raise lockCalls without being stored.
inline void noteLock(pthread_mutex_t* m) {
  ++lockCalls;
  for (int i = 0; i < lockCount; ++i)
    if (locks[i] == m) return;
  if (lockCount < kMaxLocks) locks[lockCount++] = m;
}

}  // namespace probe

#if QUORVEX_ALLOC_PROBE

extern "C" {
// The C library's underlying allocators. The hooks forward to these rather than to malloc and its
// kin, which would lead back into the hooks.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace probe {

using MutexLock = int (*)(pthread_mutex_t*);

// The C library's own lock, looked up on first use. glibc's dlsym takes its
// internal locks without going through the exported symbol, so the lookup
// does not come back into the hook.
std::atomic<MutexLock> realLock{nullptr};

// With relaxed ordering, threads racing on first use each look up the symbol and store the address
// they found.
inline MutexLock realMutexLock() {
  MutexLock lock = realLock.load(std::memory_order_relaxed);
  if (lock == nullptr) {
    lock = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
    realLock.store(lock, std::memory_order_relaxed);
  }
  return lock;
}

}  // namespace probe

extern "C" {
// Each allocation entry point counts one allocation while counting is on, whatever the size, then
// forwards.
void* malloc(size_t size) {
  if (probe::counting) ++probe::allocations;
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  if (probe::counting) ++probe::allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  if (probe::counting) ++probe::allocations;
  return __libc_realloc(p, size);
}
void* memalign(size_t alignment, size_t size) {
  if (probe::counting) ++probe::allocations;
  return __libc_memalign(alignment, size);
}
// On failure it returns ENOMEM and leaves *out unchanged.
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (probe::counting) ++probe::allocations;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}
void* aligned_alloc(size_t alignment, size_t size) {
  if (probe::counting) ++probe::allocations;
  return __libc_memalign(alignment, size);
}
// free(nullptr) is not counted, so frees are tallied only for real blocks.
void free(void* p) {
  if (probe::counting && p != nullptr) ++probe::frees;
  __libc_free(p);
}
// The lock is noted before the real lock is taken, so a call that blocks is still recorded.
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (probe::counting) probe::noteLock(m);
  return probe::realMutexLock()(m);
}
}

// A zero-size request still asks for one byte, so the call never hands back null for success. If
// allocation fails, it throws bad_alloc.
void* operator new(size_t size) {
  if (probe::counting) ++probe::allocations;
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The array forms delegate to the single forms, so each call is counted once.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (probe::counting) ++probe::allocations;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// Every delete goes through the hooked free, so it counts as a free.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

#endif
