#include "zbue/fuse/stop_request.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "libpal/tframe/app_info.h"

namespace {

std::atomic<bool> window_open;
/// The process that made `wake_fd`. A fork, such as a daemon, shares the descriptor with its parent, and so makes its
/// own: each process wakes only at its own stop.
std::atomic<pid_t> wake_owner;
/// Never closed by the process that made it, so that a handler never writes to a descriptor that has come to mean
/// something else.
std::atomic<int> wake_fd{-1};

void wake() {
  const uint64_t one = 1;
  // The descriptor is published before its owner.
  if (wake_owner == getpid()) static_cast<void>(!write(wake_fd, &one, sizeof one));
}

}  // namespace

myfuse_stop_window::myfuse_stop_window() {
  myfuse_stop_fd();
  window_open = true;
}

myfuse_stop_window::~myfuse_stop_window() { window_open = false; }

bool myfuse_request_stop() {
  if (!window_open) return false;
  g_app.stop_flag = true;
  wake();
  return true;
}

bool myfuse_stop_requested() { return g_app.stop_flag; }

int myfuse_stop_fd() {
  if (wake_owner == getpid()) return wake_fd;
  // No handler of this process writes to the one that it inherited.
  if (const int inherited = wake_fd.exchange(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); inherited >= 0) close(inherited);
  wake_owner = getpid();
  // A stop that came meanwhile found no descriptor of this process.
  if (myfuse_stop_requested()) wake();
  return wake_fd;
}
