// The mutex, and an event that resets itself.
#pragma once

#include <pthread.h>

#include "libpal/basic/owner.h"

/// Not recursive. Works with std::lock_guard, and is ready for use as a member or as a constinit global.
struct os_mutex {
  constexpr os_mutex() = default;
  os_mutex(const os_mutex&) = delete;
  os_mutex& operator=(const os_mutex&) = delete;

  void lock() { pthread_mutex_lock(&native); }
  bool try_lock() { return pthread_mutex_trylock(&native) == 0; }
  void unlock() { pthread_mutex_unlock(&native); }

  pthread_mutex_t native = PTHREAD_MUTEX_INITIALIZER;
};

[[nodiscard]] os_mutex* os_mutex_new();
void os_mutex_free(os_mutex* mutex);
using os_mutex_ptr = pl_owner<os_mutex, os_mutex_free>;

/// For a mutex in storage that the caller manages. Both answer 0.
int os_mutex_init(os_mutex* mutex);
int os_mutex_destroy(os_mutex* mutex);

bool os_mutex_lock(os_mutex* mutex);
bool os_mutex_unlock(os_mutex* mutex);
[[nodiscard]] bool os_mutex_trylock(os_mutex* mutex);

/// The library-wide mutex, which exists from pl_init to pl_exit.
os_mutex* os_global_mutex_init();
void os_global_mutex_exit();

/// What a timed wait answers when its time-out passes first.
inline constexpr int OS_WAIT_TIMED_OUT = -2;

/// An event for one consumer. A signal that finds no waiter stays pending until the next wait takes it.
struct pcond;

[[nodiscard]] pcond* pcond_init();
void pcond_exit(pcond* event);
using pcond_ptr = pl_owner<pcond, pcond_exit>;

void pcond_signal(pcond* event);
void pcond_reset(pcond* event);
/// Answers 0, OS_WAIT_TIMED_OUT, or -1 when the wait itself fails. A time-out of -1 never passes.
int pcond_wait(pcond* event, int timeout_ms);
