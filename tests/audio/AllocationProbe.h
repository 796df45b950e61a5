#pragma once

// Counts heap allocations, frees and mutex locks made by one thread. The
// hooks in AllocationProbe.cpp replace malloc and friends, free, operator new
// and delete and pthread_mutex_lock for the whole test binary, but only count
// on a thread that has switched counting on with a Scope.

#include <pthread.h>

// The sanitizers own malloc: the hooks stand aside (GCC and clang say so
// differently).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVEX_ALLOC_PROBE 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVEX_ALLOC_PROBE 0
#endif
#endif
#ifndef QUORVEX_ALLOC_PROBE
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

// Locks a measured scope may take: the ones seen while a calibration ran in
// a scope of its own (the framework's locks that are allowed there).
struct AllowedLocks {
  pthread_mutex_t* locks[kMaxLocks];
  int count = 0;

  template <class Calibration>
  void collect(Calibration&& calibration) {
    Scope s;
    calibration();
    for (int i = 0; i < lockCount && count < kMaxLocks; ++i) locks[count++] = probe::locks[i];
  }

  // Locks the probe saw in the last measured scope that are not allowed.
  int foreign() const {
    int n = 0;
    for (int i = 0; i < lockCount; ++i) {
      bool ok = false;
      for (int j = 0; j < count; ++j) ok = ok || locks[j] == probe::locks[i];
      n += ok ? 0 : 1;
    }
    return n;
  }
};

// What the measured scopes of a test saw, added up.
struct Tally {
  int allocations = 0;
  int frees = 0;
  int foreignLocks = 0;

  void add(const AllowedLocks& allowed) {
    allocations += probe::allocations;
    frees += probe::frees;
    foreignLocks += allowed.foreign();
  }
};

}  // namespace probe
