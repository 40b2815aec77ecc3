#include "libpal/os/thread.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <limits>

#include "libpal/basic/assert.h"
#include "libpal/basic/log.h"
#include "libpal/memory/alloc.h"
#include "libpal/os/panic.h"
#include "libpal/os/time.h"
#include "libpal/string/bounded.h"
#include "libpal/utils/size_text.h"

struct os_thread {
  char name[256];
  os_thread_fn func;
  void* arg;
  pthread_t thread;
  bool joinable;                ///< Only the starter uses this.
  std::atomic<unsigned> state;  ///< The thread sets EXITED and the starter DETACHED; the second frees the handle.
};

namespace {

constexpr unsigned EXITED = 0x1;
constexpr unsigned DETACHED = 0x2;

constexpr int WAIT_POLL_MS = 1;

/// Lets go of the handle for one side, and answers whether that freed it.
bool let_go(os_thread* thread, unsigned side) {
  if (thread->state.fetch_or(side) == 0) return false;
  os_delete(thread);
  return true;
}

void* exit_value(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

void mark_end(void* handle) {
  os_thread_name_del();
  let_go(static_cast<os_thread*>(handle), EXITED);
}

void* run_thread(void* handle) {
  const auto* const thread = static_cast<os_thread*>(handle);
  os_thread_name_set(thread->name);
  // Thread-local, so that it is also given back by a thread that exits or is cancelled.
  thread_local const os_panic_stack spare_stack;

  int value = 0;
  // Unlike a destructor, a clean-up handler also runs for a thread that exits or is cancelled.
  pthread_cleanup_push(mark_end, handle);
  value = thread->func(thread->arg);
  pthread_cleanup_pop(1);
  return exit_value(value);
}

size_t default_stack_size() {
  const char* const text = std::getenv("ZB_THREAD_STACK_SIZE");
  if (text == nullptr) return OS_THREAD_DEFAULT_STACK_SIZE;
  const size_t size = std::min<uint64_t>(str_size_parse(text), SIZE_MAX);
  PL_LOG_AS("os_thread_init2", LOG2_VERB, "ZB_ENV_STACK_SIZE=%zu", size);
  return size != 0 ? size : OS_THREAD_DEFAULT_STACK_SIZE;
}

/// Answers 0 or an errno value.
int start_thread(os_thread* thread, size_t stack_size) {
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr)) return error;
  const scope_exit destroy_attr{[&attr] { pthread_attr_destroy(&attr); }};
  if (const int error = pthread_attr_setstacksize(&attr, std::max<size_t>(stack_size, PTHREAD_STACK_MIN))) return error;
  return pthread_create(&thread->thread, &attr, run_thread, thread);
}

void sleep_for(int64_t seconds, long nanoseconds) {
  const timespec span{.tv_sec = static_cast<time_t>(std::min<int64_t>(seconds, std::numeric_limits<time_t>::max())),
                      .tv_nsec = nanoseconds};
  clock_nanosleep(CLOCK_MONOTONIC, 0, &span, nullptr);
}

}  // namespace

pid_t os_gettid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

pid_t os_getpid() { return getpid(); }

void os_yield() { sched_yield(); }

void os_usleep(uint32_t us) { sleep_for(us / 1'000'000, us % 1'000'000 * 1000); }

void os_sleep_ms(int64_t ms) {
  if (ms == OS_WAIT_FOREVER) {
    for (;;) pause();
  }
  sleep_for(ms / 1000, ms % 1000 * 1'000'000);
}

void os_sleep(int seconds) { os_sleep_ms(seconds == OS_WAIT_FOREVER ? OS_WAIT_FOREVER : seconds * int64_t{1000}); }

os_thread* os_thread_init2(const char* name, os_thread_fn func, void* arg, size_t stack_size, const void* /*tag*/) {
  PL_ASSERT(name != nullptr, "name!=NULL");
  PL_ASSERT(func != nullptr, "func!=NULL");

  os_object<os_thread> thread = os_make<os_thread>();
  if (!thread) return nullptr;
  str_safecopy(thread->name, sizeof thread->name, name);
  thread->func = func;
  thread->arg = arg;
  thread->joinable = true;

  if (const int error = start_thread(thread.get(), stack_size != 0 ? stack_size : default_stack_size())) {
    errno = error;
    PL_LOG(LOG2_ERR | LOG2_F_ERRNO, "pthread_create name:%s error: ", name);
    return nullptr;
  }
  return thread.release();
}

os_thread* os_thread_init(const char* name, os_thread_fn func, void* arg, size_t stack_size) {
  return os_thread_init2(name, func, arg, stack_size, nullptr);
}

int os_thread_wait(os_thread* thread, int timeout_ms, int* result) {
  void* value = nullptr;
  if (thread->joinable) {
    // A timed join would follow the time of day, which jumps on a device without a clock battery.
    const os_deadline deadline{timeout_ms};
    while ((thread->state & EXITED) == 0) {
      if (deadline.expired()) return OS_WAIT_TIMED_OUT;
      os_sleep_ms(WAIT_POLL_MS);
    }
    thread->joinable = false;
    if (const int error = pthread_join(thread->thread, &value)) {
      PL_LOG(LOG2_WARN, "pthread_join ret=%d failed", error);
      pthread_detach(thread->thread);
      return -1;
    }
  }
  if (result != nullptr) *result = static_cast<int>(reinterpret_cast<intptr_t>(value));
  return 0;
}

int os_thread_detach(os_thread* thread) {
  if (thread->joinable) pthread_detach(thread->thread);
  return let_go(thread, DETACHED) ? 0 : -1;
}

int os_thread_cancel(os_thread* thread) {
  // The id of a joined thread may be another thread's by now.
  return thread->joinable && pthread_cancel(thread->thread) == 0 ? 0 : -1;
}

int os_thread_close(os_thread* thread, int timeout_ms, int* result) {
  const int waited = os_thread_wait(thread, timeout_ms, result);
  if (waited < 0) os_thread_cancel(thread);
  os_thread_detach(thread);
  return waited;
}

void os_thread_exit(int value) { pthread_exit(exit_value(value)); }
