// The hooks behind AllocationProbe.h.

#include "AllocationProbe.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace probe {

thread_local bool counting = false;
thread_local int allocations = 0;
thread_local pthread_mutex_t* locks[kMaxLocks];
thread_local int lockCount = 0;
thread_local int lockCalls = 0;

inline void noteLock(pthread_mutex_t* m) {
  ++lockCalls;
  for (int i = 0; i < lockCount; ++i)
    if (locks[i] == m) return;
  if (lockCount < kMaxLocks) locks[lockCount++] = m;
}

}  // namespace probe

#if QUORVEX_ALLOC_PROBE

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
// glibc's own entry, kept as a compatibility symbol; binding to it avoids
// looking the real function up at run time from inside the hook.
int quorvex_real_mutex_lock(pthread_mutex_t*);
__asm__(".symver quorvex_real_mutex_lock, __pthread_mutex_lock@GLIBC_2.2.5");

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
int pthread_mutex_lock(pthread_mutex_t* m) {
  if (probe::counting) probe::noteLock(m);
  return quorvex_real_mutex_lock(m);
}
}

void* operator new(size_t size) {
  if (probe::counting) ++probe::allocations;
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  if (probe::counting) ++probe::allocations;
  return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

#endif
