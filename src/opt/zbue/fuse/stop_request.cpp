#include "zbue/fuse/stop_request.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<bool> window_open;
std::atomic<bool> stop_requested;
/// Never closed, so that a handler never writes to a descriptor that has come to mean something else.
std::atomic<int> wake_fd{-1};

}  // namespace

myfuse_stop_window::myfuse_stop_window() {
  static const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wake_fd = fd;
  window_open = true;
}

myfuse_stop_window::~myfuse_stop_window() { window_open = false; }

bool myfuse_request_stop() {
  if (!window_open) return false;
  stop_requested = true;
  const uint64_t one = 1;
  if (const int fd = wake_fd; fd >= 0) static_cast<void>(!write(fd, &one, sizeof one));
  return true;
}

bool myfuse_stop_requested() { return stop_requested; }

int myfuse_stop_fd() { return wake_fd; }
