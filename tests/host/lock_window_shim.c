/* A preload library for diagnosis by hand, never linked into a test: it only
   waits, where a preemption on a single core would make a thread wait, so
   that a window of a few instructions in JUCE 7.0.5's message-manager lock
   is hit in the first round instead of once in some thousands of rounds.

   MessageManager::Lock::tryAcquire posts a BlockingMessage and waits for the
   message thread to say that it holds the loop. The message thread sets the
   lock's abortWait flag and then signals its lockedEvent; a locking thread
   that finds the flag already set does not wait, takes the lock, does its
   work, unlocks and returns, and its MessageManagerLock (the Lock and its
   WaitableEvent, on that thread's stack) is gone while the message thread is
   still about to lock that event's std::mutex. JUCE's VST3 hosting takes such
   a lock on the validator's own thread for every getText and getValueForText.

   SHIM_POST_US: a thread other than the main one sleeps this long after it
   writes one byte (JUCE posting to a message queue's socket).
   SHIM_LOCK_US: the main thread sleeps this long before it locks a plain
   (non-recursive) mutex that lies on the stack of the thread that posted last.
   SIGABRT and SIGSEGV print a backtrace.

     gcc -O2 -shared -fPIC tests/host/lock_window_shim.c -o /tmp/lock_window_shim.so -ldl
     SHIM_POST_US=1000 SHIM_LOCK_US=3000 LD_PRELOAD=/tmp/lock_window_shim.so \
       taskset -c 0 scripts/xvfb-run.sh .../quorvex_host_tests --gtest_filter=HostValidatorRounds.*
*/
#define _GNU_SOURCE
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

static int isMainThread(void) { return syscall(SYS_gettid) == getpid(); }

static int envMicroseconds(const char* name) {
  const char* value = getenv(name);
  return value != NULL ? atoi(value) : 0;
}

static char* volatile lastPosterStack;

ssize_t write(int fd, const void* buffer, size_t size) {
  static ssize_t (*realWrite)(int, const void*, size_t);
  if (realWrite == NULL) realWrite = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
  const ssize_t written = realWrite(fd, buffer, size);
  const int pause = envMicroseconds("SHIM_POST_US");
  if (size == 1 && pause > 0 && !isMainThread()) {
    char here;
    lastPosterStack = &here;
    usleep((useconds_t)pause);
  }
  return written;
}

int pthread_mutex_lock(pthread_mutex_t* mutex) {
  static int (*realLock)(pthread_mutex_t*);
  if (realLock == NULL) realLock = (int (*)(pthread_mutex_t*))dlsym(RTLD_NEXT, "pthread_mutex_lock");
  const int pause = envMicroseconds("SHIM_LOCK_US");
  char* stack = lastPosterStack;
  if (pause > 0 && stack != NULL && isMainThread() && mutex->__data.__kind == 0 &&
      (char*)mutex > stack - 65536 && (char*)mutex < stack + 65536)
    usleep((useconds_t)pause);
  return realLock(mutex);
}

static void printBacktrace(int signalNumber) {
  void* frames[48];
  const int count = backtrace(frames, 48);
  fprintf(stderr, "lock_window_shim: signal %d on the %s thread\n", signalNumber, isMainThread() ? "main" : "other");
  backtrace_symbols_fd(frames, count, 2);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

__attribute__((constructor)) static void installHandlers(void) {
  signal(SIGABRT, printBacktrace);
  signal(SIGSEGV, printBacktrace);
}
