/*
 * Wraps the pthread mutex and builds an event from a mutex, a condition and a flag. pcond_signal
 * sets the flag and wakes a waiter; pcond_wait takes the flag and clears it, so several signals
 * before a wait count as one.
 */
#include "libpal/os/mutex.h"

#include <mutex>

#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/time.h"

struct pcond {
  pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
  os_mutex mutex;
  // Read and written only with `mutex` held.
  bool signalled = false;
};

namespace {

os_mutex* global_mutex = nullptr;

/// Answers 0 once it has taken a signal, else the error of the wait. The caller holds the mutex.
int take_signal(pcond* event, const timespec& deadline) {
  // Checked before the first wait, so a pending signal is taken even if the deadline has passed.
  // The loop absorbs spurious wake-ups, and the fixed deadline keeps them from lengthening the
  // wait.
  while (!event->signalled) {
    if (const int error = pthread_cond_timedwait(&event->cond, &event->mutex.native, &deadline)) return error;
  }
  event->signalled = false;
  return 0;
}

void unlock_event(void* event) { static_cast<pcond*>(event)->mutex.unlock(); }

}  // namespace

os_mutex* os_mutex_new() { return os_new<os_mutex>(); }

void os_mutex_free(os_mutex* mutex) {
  if (mutex != nullptr) os_mutex_destroy(mutex);
  os_delete(mutex);
}

int os_mutex_init(os_mutex* mutex) {
  pthread_mutex_init(&mutex->native, nullptr);
  return 0;
}

int os_mutex_destroy(os_mutex* mutex) {
  pthread_mutex_destroy(&mutex->native);
  return 0;
}

bool os_mutex_lock(os_mutex* mutex) { return pthread_mutex_lock(&mutex->native) == 0; }

bool os_mutex_unlock(os_mutex* mutex) { return pthread_mutex_unlock(&mutex->native) == 0; }

bool os_mutex_trylock(os_mutex* mutex) { return mutex->try_lock(); }

// A repeated call answers the same mutex. No lock guards the pointer, so threads must not race
// here.
os_mutex* os_global_mutex_init() {
  if (global_mutex == nullptr) global_mutex = os_mutex_new();
  return global_mutex;
}

void os_global_mutex_exit() { os_mutex_free(std::exchange(global_mutex, nullptr)); }

pcond* pcond_init() { return os_new<pcond>(); }

// No thread may still be waiting on the event.
void pcond_exit(pcond* event) {
  if (event == nullptr) return;
  pthread_cond_destroy(&event->cond);
  os_mutex_destroy(&event->mutex);
  os_delete(event);
}

void pcond_signal(pcond* event) {
  const std::lock_guard lock{event->mutex};
  event->signalled = true;
  pthread_cond_signal(&event->cond);
}

void pcond_reset(pcond* event) {
  const std::lock_guard lock{event->mutex};
  event->signalled = false;
}

int pcond_wait(pcond* event, int timeout_ms) {
  timespec deadline{};
  os_time_deadline(&deadline, timeout_ms);
  int error = 0;
  event->mutex.lock();
  // A waiter that is cancelled gets the mutex back first, and a lock guard would not release it.
  pthread_cleanup_push(unlock_event, event);
  error = take_signal(event, deadline);
  // The 1 runs the handler on the normal path as well, which unlocks the mutex.
  pthread_cleanup_pop(1);

  if (error == 0) return 0;
  if (error == ETIMEDOUT) return OS_WAIT_TIMED_OUT;
  PL_LOG(LOG2_ERR, "pthread_cond_timedwait error ret=%d", error);
  return -1;
}
