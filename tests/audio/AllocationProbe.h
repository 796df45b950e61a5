#pragma once

// Counts heap allocations, frees and mutex locks made by one thread. The
// hooks in AllocationProbe.cpp replace malloc and friends, free, operator new
// and delete and pthread_mutex_lock for the whole test binary, but only count
// on a thread that has switched counting on with a Scope.

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEX_ALLOC_PROBE 0
#else
#define QUORVEX_ALLOC_PROBE 1
#endif

namespace probe {

constexpr int kMaxLocks = 2048;
extern thread_local bool counting;
extern thread_local int allocations;
extern thread_local int frees;
extern thread_local pthread_mutex_t* locks[kMaxLocks];
extern thread_local int lockCount;
extern thread_local int lockCalls;

struct Scope {
  Scope() {
    allocations = 0;
    frees = 0;
    lockCount = 0;
    lockCalls = 0;
    counting = true;
  }
  ~Scope() { counting = false; }
};

}  // namespace probe
