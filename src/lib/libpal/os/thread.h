// Threads, their names in the log, ids and sleeps.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "libpal/os/mutex.h"

/// The kernel's id of the calling thread.
pid_t os_gettid();
pid_t os_getpid();
void os_yield();

/// A signal that is handled cuts a sleep short. For the last two, -1 sleeps for ever.
void os_usleep(uint32_t us);
void os_sleep_ms(int64_t ms);
void os_sleep(int seconds);

/// The start-up hook of this module, which needs no preparation.
inline void os_thread_env_init() {}

/// Belongs to the starter, who gives it up with os_thread_detach or os_thread_close. One thread uses it at a time.
struct os_thread;
using os_thread_fn = int (*)(void* arg);

inline constexpr size_t OS_THREAD_DEFAULT_STACK_SIZE = 0x40000;

/// A `stack_size` of 0 takes ZB_THREAD_STACK_SIZE from the environment, else the default. A failure answers null and
/// has been logged. `tag` is accepted and not acted on.
[[nodiscard]] os_thread* os_thread_init2(const char* name, os_thread_fn func, void* arg, size_t stack_size,
                                         const void* tag);
[[nodiscard]] os_thread* os_thread_init(const char* name, os_thread_fn func, void* arg, size_t stack_size);

/// Answers 0 once the thread has ended, with its value in `*result` when that is given; OS_WAIT_TIMED_OUT; or -1 when
/// it cannot be joined. A time-out of -1 never passes. The handle stays valid.
int os_thread_wait(os_thread* thread, int timeout_ms, int* result);
/// Gives the handle up. Answers 0 when the thread had ended, and -1 when it still runs.
int os_thread_detach(os_thread* thread);
/// The thread ends at its next cancellation point, without running the destructors of its locals: code that holds a
/// lock across such a point must keep an os_cancel_guard.
int os_thread_cancel(os_thread* thread);
/// Waits, cancels a thread that has not ended in time, and gives the handle up. Answers as os_thread_wait.
int os_thread_close(os_thread* thread, int timeout_ms, int* result);
/// Ends the calling thread, without running the destructors of its locals.
[[noreturn]] void os_thread_exit(int value);

/// Holds a cancellation of the calling thread back until the end of its scope.
class os_cancel_guard {
 public:
  os_cancel_guard() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &saved_); }
  os_cancel_guard(const os_cancel_guard&) = delete;
  os_cancel_guard& operator=(const os_cancel_guard&) = delete;
  ~os_cancel_guard() { pthread_setcancelstate(saved_, nullptr); }

 private:
  int saved_ = PTHREAD_CANCEL_ENABLE;
};

/// Holds any text of os_thread_name_get.
inline constexpr size_t OS_THREAD_NAME_TEXT_SIZE = 96;

/// Names the calling thread, adding four hexadecimal digits. Answers -1 without the registry or without memory.
int os_thread_name_set(const char* name);
/// The caller's name and id, as in "check_3fa0_812", or the id alone. Answers `buf`. It allocates nothing and never
/// blocks for long, so that a signal handler can log.
char* os_thread_name_get(char* buf, size_t len);
int os_thread_name_del();

/// Builds the registry, also one that os_thread_name_exit ended; it is otherwise built on first use. For start-up.
/// Answers 0, or -1 without memory.
int os_thread_name_init();
/// Makes the registry unavailable until the next os_thread_name_init. Other threads may still be logging.
void os_thread_name_exit();
