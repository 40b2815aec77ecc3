#include "liblog/section.h"

#include <csignal>
#include <mutex>

namespace {

constinit std::mutex g_mutex;

/// Set before the lock is taken and cleared after it is released: a signal handler that runs between the two steps
/// must not wait for its own thread.
constinit thread_local volatile std::sig_atomic_t t_inside = 0;

}  // namespace

log_section::log_section() : nested_(t_inside != 0) {
  if (nested_) return;
  t_inside = 1;
  g_mutex.lock();
}

log_section::~log_section() {
  if (nested_) return;
  g_mutex.unlock();
  t_inside = 0;
}
